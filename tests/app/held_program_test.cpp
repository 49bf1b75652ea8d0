// The real program against a virtual phone that the desktop's own MTP service holds: it must take
// the phone back by a reset and still receive the share waiting in the inbox, unasked.
#include "tests/app/waiting_share.h"
#include "tests/rig/virtual_phone.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace ferrily::test {
namespace {

// The share and the holding service are in place before the program starts, and the test never
// prompts it, so delivery can only come from what it does by itself at startup.
TEST(HeldProgram, TakesThePhoneFromTheDesktopServiceAndReceivesTheWaitingShare) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString received = home.filePath(QStringLiteral("Received"));
    for (const QString& folder :
         {received, home.filePath(QStringLiteral("config")), home.filePath(QStringLiteral("tmp")),
          home.filePath(QStringLiteral("runtime"))})
        ASSERT_TRUE(QDir().mkpath(folder));
    // Makes Received the user's download folder, where the test later looks for beach.jpg. The
    // file is found through the XDG_CONFIG_HOME set below.
    writeFile(home.filePath(QStringLiteral("config/user-dirs.dirs")),
              "XDG_DOWNLOAD_DIR=\"" + received.toUtf8() + "\"\n");
    // The XDG rules want the runtime folder open to its owner alone, mode 0700.
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QByteArray photo(70'001, 'p');
    const std::string key = "fedcba9876543210fedcba9876543210";

    rig::VirtualRig rig;
    rig::PhoneOptions options;
    const std::string request = addWaitingShare(options, key, photo, "beach.jpg");
    rig::VirtualPhone& phone = rig.plug(options);
    phone.hold("gvfsd-mtp");
    // Read before the program starts, since the check for a reset below compares the number then
    // with this one.
    const int before = phone.devnum();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A later insert replaces an earlier value, so the rig's variables win over the machine's, and
    // the private folders below win over both.
    for (const auto& [name, value] : rig.environment())
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_MEDIA_BACKEND"), QStringLiteral("gstreamer"));

    QProcess ferrily;
    ferrily.setProcessEnvironment(environment);
    ferrily.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ferrily.start(QStringLiteral(FERRILY_PROGRAM), {});
    ASSERT_TRUE(ferrily.waitForStarted());

    const QString delivered = QDir(received).filePath(QStringLiteral("beach.jpg"));
    const std::filesystem::path requestFile = phone.storage() / request;
    // Waits for both signs, because the file on this side and the answer in the phone's request
    // are separate writes. The rfind from position 0 is a prefix test: the request must begin with
    // "DONE ".
    EXPECT_TRUE(waitUntil(
        [&] {
            return QFile::exists(delivered) && readPhoneFile(requestFile).rfind("DONE ", 0) == 0;
        },
        90'000))
        << "state: " << ferrily.state();
    EXPECT_EQ(readFile(delivered), photo);
    EXPECT_NE(phone.devnum(), before) << "the phone was reset";
    EXPECT_TRUE(phone.holders().empty()) << "the service let go";

    bool finished = false;
    // Asks up to 15 times and waits 2 seconds after each, so a stubborn program costs at most 30
    // seconds.
    for (int attempt = 0; attempt < 15 && !finished; ++attempt) {
        ::kill(static_cast<pid_t>(ferrily.processId()), SIGTERM);
        finished = ferrily.waitForFinished(2000);
    }
    EXPECT_TRUE(finished);
    // A program that outlived every SIGTERM is killed and waited for, so it is gone before the rig
    // and the temporary home are torn down.
    if (ferrily.state() != QProcess::NotRunning) {
        ferrily.kill();
        ferrily.waitForFinished();
    }
}

} // namespace
} // namespace ferrily::test
