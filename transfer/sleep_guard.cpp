/*
 * Holds a logind inhibitor lock against idle and sleep for as long as the guard lives. The
 * constructor sends the request and returns at once; the reply, handled later by the event loop,
 * supplies the descriptor that the destructor closes. Without a bus or on an error reply the guard
 * simply holds nothing.
 */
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

SleepGuard::SleepGuard(const QString& why) {
    QDBusConnection connection = bus();
    if (!connection.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Ferrily") << why
         << QStringLiteral("block");
    pending_ = std::make_unique<QDBusPendingCallWatcher>(connection.asyncCall(call));
    // The watcher is also the connection's context object, so the lambda, which uses this, cannot
    // run once the watcher is destroyed.
    QObject::connect(pending_.get(), &QDBusPendingCallWatcher::finished, pending_.get(),
                     [this](QDBusPendingCallWatcher* watcher) {
                         // The duplicate is close-on-exec, because a copy inherited by a started
                         // program would keep the lock after the guard is gone.
                         const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
                         // The reply's descriptor closes with the reply; the lock needs its own.
                         if (!reply.isError() && reply.value().isValid())
                             fd_ = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
                     });
}

SleepGuard::~SleepGuard() {
    // The lock lasts as long as logind's descriptor stays open on this side.
    if (fd_ >= 0)
        ::close(fd_);
}

void SleepGuard::useBus(const QString& connectionName) {
    busName = connectionName;
}

} // namespace ferrily
