/*
 * Checks that one copy of the program holds a key: the first claim succeeds, a later one fails and
 * makes the first emit forward, and leftovers in the socket's place do not block a claim. The
 * claiming tests each use a fresh key, and later launches run on a thread of their own while the
 * main thread waits and lets the first copy answer.
 */
#include "app/services/single_instance.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace ferrily::test {
namespace {

QString freshKey() {
    return QStringLiteral("ferrily-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Must name the very file that a claim on this key uses. Otherwise the leftovers would be planted
// elsewhere and their tests would prove nothing.
QString socketPath(const QString& key) {
    return QDir(QDir::tempPath()).filePath(key);
}

// A socket file as a crashed copy leaves it: bound, then closed without being removed.
void leaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // Strictly less, to leave room for the closing zero, which the zeroed address already holds:
    // 108 bytes on Linux take a name of up to 107.
    ASSERT_LT(static_cast<size_t>(name.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));
}

TEST(SingleInstance, KeyNamesTheApplicationAndTheUserInTheUsersOwnFolder) {
    const QString key = SingleInstance::defaultKey();
    EXPECT_TRUE(key.endsWith(QStringLiteral("/org.ferrily.Ferrily-") + QString::number(::getuid())))
        << key.toStdString();
    EXPECT_TRUE(key.startsWith(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)))
        << key.toStdString();
}

TEST(SingleInstance, ALaterLaunchHandsOverAndLeaves) {
    const QString key = freshKey();
    SingleInstance first(key);
    ASSERT_TRUE(first.claim());
    int forwards = 0;
    QObject::connect(&first, &SingleInstance::forward, &first, [&forwards] { ++forwards; });

    // Starts as true, so the test passes only if the later launch really stored false.
    bool secondClaimed = true;
    std::thread later([&] {
        SingleInstance second(key);
        secondClaimed = second.claim();
    });
    EXPECT_TRUE(waitUntil([&] { return forwards == 1; }));
    // Joined before the result is read, since the thread writes it without a lock.
    later.join();
    EXPECT_FALSE(secondClaimed);
}

TEST(SingleInstance, AStaleSocketFromACrashDoesNotStopTheNextLaunch) {
    const QString key = freshKey();
    leaveStaleSocket(socketPath(key));
    SingleInstance next(key);
    EXPECT_TRUE(next.claim());

    // And it really serves: a launch after it hands over.
    int forwards = 0;
    QObject::connect(&next, &SingleInstance::forward, &next, [&forwards] { ++forwards; });
    bool laterClaimed = true;
    std::thread later([&] {
        SingleInstance another(key);
        laterClaimed = another.claim();
    });
    EXPECT_TRUE(waitUntil([&] { return forwards == 1; }));
    later.join();
    EXPECT_FALSE(laterClaimed);
}

TEST(SingleInstance, APlainFileInTheSocketsPlaceIsReplaced) {
    const QString key = freshKey();
    writeFile(socketPath(key), "left over");
    SingleInstance next(key);
    EXPECT_TRUE(next.claim());
}

TEST(SingleInstance, TheNextLaunchAfterAnOrderlyEndClaimsAgain) {
    const QString key = freshKey();
    {
        // The end of this block destroys the first copy, which must free the key for the next.
        SingleInstance first(key);
        ASSERT_TRUE(first.claim());
    }
    SingleInstance next(key);
    EXPECT_TRUE(next.claim());
}

} // namespace
} // namespace ferrily::test
