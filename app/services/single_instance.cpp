#include "app/services/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace ferrily {

namespace {

const QByteArray forwardMessage = QByteArrayLiteral("forward\n");

} // namespace

SingleInstance::SingleInstance(QString key, QObject* parent)
    : QObject(parent)
    , key_(std::move(key)) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::defaultKey() {
    const QString name = QStringLiteral("org.ferrily.Ferrily-") + QString::number(::getuid());
    // The user's private runtime folder: in the shared temporary folder another user could
    // take the name first and keep this user's Ferrily from starting.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

bool SingleInstance::claim() {
    // Two launches at once must not both find nobody and both listen; the lock file orders them
    // and is taken over when the process that held it is gone.
    const QString lockPath = QDir::isAbsolutePath(key_)
                                 ? key_ + QStringLiteral(".lock")
                                 : QDir(QDir::tempPath()).filePath(key_ + QStringLiteral(".lock"));
    QLockFile lock(lockPath);
    lock.setStaleLockTime(0);
    lock.tryLock(5000);

    if (askRunning())
        return false;
    // Nobody answered, so a socket file still there was left by a copy that crashed.
    QLocalServer::removeServer(key_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    return server_.listen(key_);
}

bool SingleInstance::askRunning() {
    QLocalSocket socket;
    socket.connectToServer(key_);
    if (!socket.waitForConnected(1000))
        return false;
    // Someone listens, so a copy runs even if it is too busy to answer: never start a second one
    // that would fight it for the phone.
    socket.write(forwardMessage);
    socket.waitForBytesWritten(1000);
    socket.waitForReadyRead(2000);
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            if (line == forwardMessage) {
                socket->write("ok\n");
                socket->flush();
                emit forward();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace ferrily
