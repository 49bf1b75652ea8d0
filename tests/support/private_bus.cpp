/*
 * Starts a private dbus-daemon on a socket in a temporary folder and opens two named Qt
 * connections to it. The constructor finds the program, starts it, reads its printed address and
 * connects; a step that fails leaves ready_ false instead of throwing. FakeLogind then registers
 * on the server connection and hands out pipe ends as locks, so the state of the pipe tells
 * whether a lock is held.
 */
#include "tests/support/private_bus.h"

#include <QStandardPaths>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ferrily::test {

namespace {

// Qt looks connections up by name across the process, so each bus takes its own number.
std::atomic<int> counter{0};

} // namespace

PrivateBus::PrivateBus() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty() || !dir_.isValid())
        return;
    // Without forking, the daemon stays our direct child, which the destructor can terminate. It
    // prints its address on descriptor 1, read below.
    daemon_.start(program,
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                   QStringLiteral("--address=unix:path=") + dir_.path() + QStringLiteral("/bus")});
    if (!daemon_.waitForStarted(5000))
        return;
    QByteArray address;
    while (!address.contains('\n') && daemon_.waitForReadyRead(5000))
        address += daemon_.readAllStandardOutput();
    address = address.trimmed();
    if (address.isEmpty())
        return;
    const int n = counter.fetch_add(1);
    server_ = QStringLiteral("ferrily-test-server-%1").arg(n);
    client_ = QStringLiteral("ferrily-test-client-%1").arg(n);
    const QString text = QString::fromUtf8(address);
    ready_ = QDBusConnection::connectToBus(text, server_).isConnected() &&
             QDBusConnection::connectToBus(text, client_).isConnected();
}

PrivateBus::~PrivateBus() {
    // The names are set just before connecting, so an empty one means there is nothing to
    // disconnect.
    if (!server_.isEmpty()) {
        QDBusConnection::disconnectFromBus(server_);
        QDBusConnection::disconnectFromBus(client_);
    }
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000))
            daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

FakeLogind::FakeLogind(const PrivateBus& bus) {
    if (!bus.ready())
        return;
    QDBusConnection connection(bus.server());
    // The object goes first, so a caller that sees the service name also finds the object.
    registered_ = connection.registerObject(QStringLiteral("/org/freedesktop/login1"), this,
                                            QDBusConnection::ExportAllSlots) &&
                  connection.registerService(QStringLiteral("org.freedesktop.login1"));
}

FakeLogind::~FakeLogind() {
    for (const int fd : ends_)
        ::close(fd);
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& what, const QString& who,
                                            const QString& why, const QString& mode) {
    calls.append({what, who, why, mode});
    int pipe[2];
    // Close-on-exec keeps child processes from inheriting the write end, which would make a
    // released lock look held.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {};
    ends_.push_back(pipe[0]);
    // The descriptor object keeps its own copy, so ours is closed at once.
    QDBusUnixFileDescriptor handed(pipe[1]);
    ::close(pipe[1]);
    return handed;
}

bool FakeLogind::holding() const {
    for (const int fd : ends_) {
        pollfd check{fd, POLLIN, 0};
        // Nothing is written to the pipe, so poll returns 0 while a write end is open. Once the
        // last one closes, it reports a hang-up, even though that was not asked for.
        if (::poll(&check, 1, 0) == 0)
            return true;
    }
    return false;
}

} // namespace ferrily::test
