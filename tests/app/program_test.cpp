// The real program against a virtual phone: it must find the phone, open it and receive the share
// waiting in the phone's inbox without being asked.
#include "tests/app/waiting_share.h"
#include "tests/rig/virtual_phone.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <csignal>

namespace ferrily::test {
namespace {

QByteArray photoBytes() {
    QByteArray bytes;
    // Large enough to take several bulk transfers, and not a multiple of the packet size.
    for (int i = 0; i < 300'000; ++i)
        bytes.append(static_cast<char>((i * 31 + i / 7) & 0xFF));
    return bytes;
}

// The program's surroundings in home: its settings, runtime and temporary folders, and a
// downloads folder "Received".
QProcessEnvironment programEnvironment(const QTemporaryDir& home, const rig::VirtualRig& rig) {
    for (const char* folder : {"Received", "config", "tmp", "runtime"})
        QDir().mkpath(home.filePath(QString::fromLatin1(folder)));
    writeFile(home.filePath(QStringLiteral("config/user-dirs.dirs")),
              "XDG_DOWNLOAD_DIR=\"" + home.filePath(QStringLiteral("Received")).toUtf8() + "\"\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : rig.environment())
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // Its own runtime folder for the single-instance socket, apart from any Ferrily running.
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_MEDIA_BACKEND"), QStringLiteral("gstreamer"));
    return environment;
}

TEST(Program, ConnectsByItselfAndReceivesTheWaitingShare) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString received = home.filePath(QStringLiteral("Received"));

    const QByteArray photo = photoBytes();
    const std::string key = "0123456789abcdef0123456789abcdef";

    rig::VirtualRig rig;
    rig::PhoneOptions options;
    const std::string request = addWaitingShare(options, key, photo, "holiday_photo.jpg");
    options.files["DCIM/Camera/IMG_0001.jpg"] = "not much of a photo";
    rig::VirtualPhone& phone = rig.plug(options);

    const QProcessEnvironment environment = programEnvironment(home, rig);
    ASSERT_TRUE(QDir(received).exists());

    // What a run killed mid-copy left behind goes when the program starts; a look-alike stays.
    const QString leftover = QDir(received).filePath(
        QStringLiteral(".ferrily-0A1B2C3D-0000-4000-8000-00000000ABCD.part"));
    const QString lookAlike = QDir(received).filePath(QStringLiteral(".ferrily-notes.part"));
    writeFile(leftover, "half a copy");
    writeFile(lookAlike, "the user's own");
    // File times count in whole seconds: the leftover must be older than the program.
    QThread::msleep(1100);

    // The package test runs the program as installed from the package instead of the build's.
    const QString program = qEnvironmentVariableIsSet("FERRILY_INSTALLED_PROGRAM")
                                ? qEnvironmentVariable("FERRILY_INSTALLED_PROGRAM")
                                : QStringLiteral(FERRILY_PROGRAM);
    QProcess ferrily;
    ferrily.setProcessEnvironment(environment);
    ferrily.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The usual umask, inherited by the program: the delivered copy must read as 0644.
    const mode_t mask = ::umask(022);
    ferrily.start(program, {});
    ::umask(mask);
    ASSERT_TRUE(ferrily.waitForStarted());

    const QString delivered = QDir(received).filePath(QStringLiteral("holiday_photo.jpg"));
    const std::filesystem::path requestFile = phone.storage() / request;
    const bool arrived = waitUntil(
        [&] {
            return QFile::exists(delivered) && readPhoneFile(requestFile).rfind("DONE ", 0) == 0;
        },
        90'000);
    EXPECT_TRUE(arrived) << "state: " << ferrily.state();

    EXPECT_EQ(readFile(delivered), photo);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(delivered).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u) << "the mode the umask gives a new file";
    EXPECT_EQ(readPhoneFile(requestFile), "DONE " + key);
    char mark[256];
    EXPECT_GT(::getxattr(QFile::encodeName(delivered).constData(), "user.com.apple.quarantine",
                         mark, sizeof(mark)),
              0)
        << "the delivered copy carries the quarantine mark";
    // Nothing half-written is left beside it, neither by this run nor by the killed one.
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_EQ(readFile(lookAlike), "the user's own");
    EXPECT_EQ(QDir(received).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << QDir(received)
               .entryList(QDir::Files | QDir::Hidden)
               .join(QLatin1Char(' '))
               .toStdString();

    // One termination request ends it, even while the delivery's run is still winding up.
    ::kill(static_cast<pid_t>(ferrily.processId()), SIGTERM);
    EXPECT_TRUE(ferrily.waitForFinished(30'000));
    EXPECT_EQ(ferrily.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ferrily.exitCode(), 0);

    const QSettings settings(home.filePath(QStringLiteral("config/Ferrily/Ferrily.ini")),
                             QSettings::IniFormat);
    EXPECT_TRUE(settings.value(QStringLiteral("receipts"))
                    .toStringList()
                    .contains(QString::fromStdString(key)));
    if (ferrily.state() != QProcess::NotRunning) {
        ferrily.kill();
        ferrily.waitForFinished();
    }
}

TEST(Program, ATerminationSignalDuringACopyQuitsOnceTheCopyEnds) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray photo = photoBytes();
    const std::string key = "fedcba9876543210fedcba9876543210";

    rig::VirtualRig rig;
    rig::PhoneOptions options;
    const std::string request = addWaitingShare(options, key, photo, "slow.jpg");
    // Some seconds for the share, so that the signal surely meets the copy.
    options.bytesPerSecond = 100'000;
    rig::VirtualPhone& phone = rig.plug(options);

    QProcess ferrily;
    ferrily.setProcessEnvironment(programEnvironment(home, rig));
    ferrily.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ferrily.start(QStringLiteral(FERRILY_PROGRAM), {});
    ASSERT_TRUE(ferrily.waitForStarted());

    const QDir received(home.filePath(QStringLiteral("Received")));
    const QString delivered = received.filePath(QStringLiteral("slow.jpg"));
    const bool copying = waitUntil(
        [&] {
            return !received
                        .entryList({QStringLiteral(".ferrily-*.part")}, QDir::Files | QDir::Hidden)
                        .isEmpty();
        },
        90'000);
    ASSERT_TRUE(copying) << "state: " << ferrily.state();
    EXPECT_FALSE(QFile::exists(delivered));

    // Nobody can answer an alert for a signal: the copy finishes, then the program ends.
    ::kill(static_cast<pid_t>(ferrily.processId()), SIGTERM);
    EXPECT_TRUE(ferrily.waitForFinished(60'000));
    EXPECT_EQ(ferrily.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ferrily.exitCode(), 0);
    EXPECT_EQ(readFile(delivered), photo);
    EXPECT_EQ(readPhoneFile(phone.storage() / request), "DONE " + key);
    if (ferrily.state() != QProcess::NotRunning) {
        ferrily.kill();
        ferrily.waitForFinished();
    }
}

} // namespace
} // namespace ferrily::test
