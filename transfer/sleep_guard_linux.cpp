#include "transfer/sleep_guard.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace ferrily {

namespace {

QString busName; // main thread only

QDBusConnection bus() {
    return busName.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection(busName);
}

} // namespace

struct SleepGuard::Lock {
    ~Lock() {
        // The lock lasts as long as logind's descriptor stays open on this side.
        if (fd >= 0)
            ::close(fd);
    }

    int fd = -1;
    // The answer arrives later, so that a slow logind never holds up the window.
    std::unique_ptr<QDBusPendingCallWatcher> pending;
};

SleepGuard::SleepGuard(const QString& why)
    : lock_(std::make_unique<Lock>()) {
    QDBusConnection connection = bus();
    if (!connection.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Ferrily") << why
         << QStringLiteral("block");
    Lock* lock = lock_.get();
    lock->pending = std::make_unique<QDBusPendingCallWatcher>(connection.asyncCall(call));
    QObject::connect(lock->pending.get(), &QDBusPendingCallWatcher::finished, lock->pending.get(),
                     [lock](QDBusPendingCallWatcher* watcher) {
                         const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
                         // The reply's descriptor closes with the reply; the lock needs its own.
                         if (!reply.isError() && reply.value().isValid())
                             lock->fd = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
                     });
}

SleepGuard::~SleepGuard() = default;

bool SleepGuard::held() const {
    return lock_->fd >= 0;
}

void SleepGuard::useBus(const QString& connectionName) {
    busName = connectionName;
}

} // namespace ferrily
