/*
 * Checks how an Android installer found in the resource folder reaches a fake phone: it is sent to
 * the Download folder, read back, compared, and the outcome reported. A test prepares the phone in
 * next, plugs it in, asks the receiving model to send, and lets the queued work settle. It then
 * compares the phone's contents and its send and receive counters with the notice, the stored
 * update status and the installerCopied flag. The last tests add marker files to the phone's inbox
 * and follow the version text derived from them.
 */
#include "phone/bundle.h"
#include "shares/installer.h"
#include "tests/support/model_fixture.h"

#include <QDir>
#include <QRandomGenerator>

using namespace ferrily;
using namespace ferrily::test;

namespace {

// The same name is spelled out in the verified notice and in the expected "Verified" status below,
// so a new version means changing them together.
const QString apk = QStringLiteral("Ferrily-Public-1.7.apk");
const QString verified = QStringLiteral(
    "Installer verified. On Android, tap Files → Downloads → Ferrily-Public-1.7.apk, approve, "
    "then open Ferrily.");
const QString mismatch =
    QStringLiteral("The installer did not match. Do not open it. Please retry.");
// Expected when a folder or a file of another size holds the name. A file of equal size gets the
// mismatch text instead, because only reading it back shows the difference.
const QString different =
    QStringLiteral("There is already a different Android installer with this name in Downloads.");

// The seed fixes the sequence, so equal arguments give equal bytes. Seeds 7 and 8 at one size give
// two files that only a comparison of contents can tell apart.
QByteArray someBytes(int size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

class InstallerTest : public ModelTest {
protected:
    InstallerTest()
        : scratch(folder(QStringLiteral("tmp")))
        , resources(folder(QStringLiteral("res"))) {
        // The scratch copy goes to the temporary folder; the test watches its own.
        oldTemp = qgetenv("TMPDIR");
        // The old value has to be read before this line, since the destructor restores it. On Unix
        // Qt takes its temporary folder from TMPDIR, which is what brings the read-back copy into
        // scratch.
        qputenv("TMPDIR", QFile::encodeName(scratch));
        Bundle::setResources(resources);
    }
    // Both settings belong to the whole process and would leak into later tests. An empty saved
    // value leads to removing the variable rather than setting it to an empty string.
    ~InstallerTest() override {
        Bundle::setResources({});
        if (oldTemp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp);
    }

    void shipInstaller() { writeFile(resources + QLatin1Char('/') + apk, installer); }
    // Gives nothing when the Download folder is missing, as well as when the folder lacks the
    // installer.
    std::optional<Item> onPhone() const {
        const std::optional<Item> download = phone->find(QStringLiteral("Download"));
        return download ? phone->find(apk, download->id) : std::nullopt;
    }
    // Hidden entries count too, so a hidden temporary file is noticed. Without NoDotAndDotDot the
    // entries "." and ".." would make an empty folder look used.
    bool scratchLeft() const {
        return !QDir(scratch).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Returns only after the work has settled. Tests that look at the state in between call
    // sendApp themselves.
    void send() {
        model().receiving().sendApp();
        settle();
    }

    // Must stay longer than 1000 bytes, because one failure case below changes the byte at index
    // 1000.
    const QByteArray installer = someBytes(300'000, 7);
    QString scratch;
    QString resources;
    QByteArray oldTemp;
};

} // namespace

TEST_F(InstallerTest, AMissingInstallerDoesNothing) {
    plugIn();
    // Opened first so that the test can see whether a refused send closes the preferences; a
    // successful start does close them.
    model().preferences().setOptions(true);
    model().receiving().sendApp();
    EXPECT_TRUE(model().runs().jobs().isEmpty());
    EXPECT_TRUE(model().preferences().options()) << "the preferences closed for nothing";
    settle();
    EXPECT_EQ(phone->sends(), 0);
    EXPECT_FALSE(settings.updateStatus().has_value());
    EXPECT_FALSE(Installer::find().has_value());
}

TEST_F(InstallerTest, NothingIsSentWithoutAPhone) {
    // With the installer in place, the absent phone is the only thing that can stop the send.
    shipInstaller();
    model().receiving().sendApp();
    EXPECT_TRUE(model().runs().jobs().isEmpty());
    EXPECT_FALSE(settings.updateStatus().has_value());
}

TEST_F(InstallerTest, ItIsSentReadBackAndVerifiedIntoANewDownloadFolder) {
    shipInstaller();
    plugIn();
    ASSERT_FALSE(phone->find(QStringLiteral("Download")).has_value());
    model().preferences().setOptions(true);

    model().receiving().sendApp();
    // These three checks run before settle, so they pin what sendApp does at once: close the
    // preferences, store a status and name the transfer.
    EXPECT_FALSE(model().preferences().options());
    EXPECT_EQ(settings.updateStatus(), QStringLiteral("Preparing"));
    EXPECT_EQ(model().runs().transfer(), QStringLiteral("Sending Android update"));
    settle();

    const std::optional<Item> copy = onPhone();
    ASSERT_TRUE(copy.has_value()) << "no installer in a new Download folder";
    EXPECT_EQ(phone->bytes(copy->id), installer);
    EXPECT_EQ(phone->sends(), 1);
    EXPECT_EQ(phone->receives(), 1) << "the copy was not read back";
    EXPECT_EQ(model().runs().notice(), verified);
    EXPECT_FALSE(model().runs().problem());
    EXPECT_TRUE(model().receiving().installerCopied());
    EXPECT_EQ(settings.updateStatus(), QStringLiteral("Verified Ferrily-Public-1.7.apk"));
    EXPECT_EQ(model().receiving().phoneVersion(),
              QStringLiteral("Installer copied · open it on your phone"));
    EXPECT_FALSE(scratchLeft());
}

TEST_F(InstallerTest, ACopyToOnePhoneIsNotTakenForTheNext) {
    shipInstaller();
    plugIn();
    model().receiving().sendApp();
    settle();
    ASSERT_TRUE(model().receiving().installerCopied());
    // The new link replaces the old one on the bus. The flag must already be gone after the poll,
    // before any queued work has settled.
    bus.attach({USBLink{0x0202, 0x4ee8, USBLink::googleVendor, true}});
    model().connection().poll();
    EXPECT_FALSE(model().receiving().installerCopied());
    EXPECT_NE(model().receiving().phoneVersion(),
              QStringLiteral("Installer copied · open it on your phone"));
    settle();
}

TEST_F(InstallerTest, AnIdenticalCopyAlreadyThereIsOnlyReadBack) {
    shipInstaller();
    // The folder is in lower case here, so the send has to find it regardless of case; otherwise
    // it would miss the copy and send another.
    next->addFile(apk, installer, next->addFolder(QStringLiteral("download")));
    plugIn();
    send();
    EXPECT_EQ(phone->sends(), 0);
    EXPECT_EQ(phone->receives(), 1);
    EXPECT_EQ(model().runs().notice(), verified);
    EXPECT_TRUE(model().receiving().installerCopied());
}

TEST_F(InstallerTest, ASameSizeDifferentFileIsReportedEveryTimeAndLeftAlone) {
    shipInstaller();
    // Same 300,000 bytes in length but another seed, so the size check passes and the contents
    // differ.
    const QByteArray other = someBytes(installer.size(), 8);
    next->addFile(apk, other, next->addFolder(QStringLiteral("Download")));
    plugIn();
    // The second attempt shows that the first left no state behind that would hide the problem or
    // overwrite the file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        send();
        EXPECT_EQ(model().runs().notice(), mismatch) << "attempt " << attempt;
        EXPECT_TRUE(model().runs().problem());
        EXPECT_EQ(settings.updateStatus(), mismatch);
        EXPECT_FALSE(model().receiving().installerCopied());
        EXPECT_FALSE(scratchLeft()) << "the read-back copy stayed behind";
    }
    EXPECT_EQ(phone->sends(), 0);
    EXPECT_EQ(phone->bytes(onPhone()->id), other);
}

TEST_F(InstallerTest, FailuresOfTheSendAreItsNotice) {
    struct Case {
        const char* name;
        // Receives the new phone, the id of its Download folder and the installer bytes, before
        // the phone is plugged in.
        std::function<void(TestPhone&, quint32 download, const QByteArray& installer)> arrange;
        QString notice;
    };
    const QList<Case> cases{
        {"a folder holds the name",
         [](TestPhone& p, quint32 d, const QByteArray&) { p.addFolder(apk, d); }, different},
        {"a file of another size holds the name",
         [](TestPhone& p, quint32 d, const QByteArray& i) { p.addFile(apk, i + "x", d); },
         different},
        {"the sent file does not show up again",
         [](TestPhone& p, quint32, const QByteArray&) {
             // The listing leaves the installer out, so it cannot be found for reading back. The
             // user is asked to look instead of being told of a mismatch.
             p.inject(
                 {.call = TestPhone::Call::list, .name = apk, .fault = TestPhone::Fault::hide});
         },
         QStringLiteral("Refresh Downloads on your phone to check the installer.")},
        {"the phone gives back other bytes",
         [](TestPhone& p, quint32, const QByteArray& i) {
             QByteArray changed = i;
             // Flips the lowest bit of one byte. The length stays the same, so only a full
             // comparison catches it.
             changed[1000] = static_cast<char>(changed[1000] ^ 1);
             p.inject({.call = TestPhone::Call::receive,
                       .name = apk,
                       .fault = TestPhone::Fault::replace,
                       .content = changed});
         },
         mismatch},
    };
    shipInstaller();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_unique<TestPhone>();
        c.arrange(*fresh, fresh->addFolder(QStringLiteral("Download")), installer);
        // The replacement must be in place before plugIn, and the unplug in between makes the
        // model drop the phone of the previous case.
        next = std::move(fresh);
        unplug();
        settle();
        plugIn();
        send();
        EXPECT_EQ(model().runs().notice(), c.notice);
        EXPECT_TRUE(model().runs().problem());
        EXPECT_EQ(settings.updateStatus(), c.notice);
        EXPECT_FALSE(model().receiving().installerCopied());
        EXPECT_FALSE(scratchLeft());
    }
}

TEST_F(InstallerTest, TheVersionTextFollowsTheReportedBuild) {
    const quint32 download = next->addFolder(QStringLiteral("Download"));
    const quint32 inbox = next->addFolder(QStringLiteral("Ferrily"), download);
    EXPECT_EQ(model().receiving().phoneVersion(),
              QStringLiteral("Connect a phone to check its version"));
    plugIn();
    EXPECT_EQ(model().receiving().phoneVersion(),
              QStringLiteral("Open Ferrily on your phone to check"));

    struct Row {
        int build;
        const char* text;
    };
    // The builds go down as well as up. DSV_4_2 must win over DSV_7_1 although 4 is below 7, which
    // fails if the highest build is taken instead of the highest sequence.
    const Row rows[] = {
        {7, "Android 1.7 · up to date"},
        {4, "Android 1.4 · 1.7 available"},
        {5, "Android 1.5 · 1.7 available"},
        {6, "Android 1.6 · 1.7 available"},
        {8, "Android build 8 · newer than this computer"},
        {12, "Android build 12 · newer than this computer"},
        {3, "Android build 3 · 1.7 available"},
        {1, "Android build 1 · 1.7 available"},
    };
    int sequence = 0;
    for (const Row& row : rows) {
        // The marker with the highest sequence tells the build.
        phone->addFile(QStringLiteral("DSV_%1_%2.txt").arg(row.build).arg(++sequence), "12345678",
                       inbox);
        model().receiving().checkInbox();
        settle();
        ASSERT_EQ(model().receiving().phoneBuild(), row.build);
        EXPECT_EQ(model().receiving().phoneVersion(), QString::fromUtf8(row.text));
    }
}

TEST_F(InstallerTest, ABuildOfSevenAfterTheSendEndsTheReminder) {
    shipInstaller();
    const quint32 download = next->addFolder(QStringLiteral("Download"));
    const quint32 inbox = next->addFolder(QStringLiteral("Ferrily"), download);
    plugIn();
    send();
    ASSERT_TRUE(model().receiving().installerCopied());

    // Builds 4 and 6 are real reports from the phone, yet the reminder outranks their version
    // text, since the copied installer has not been opened yet.
    phone->addFile(QStringLiteral("DSV_4_1.txt"), "12345678", inbox);
    model().receiving().checkInbox();
    settle();
    EXPECT_EQ(model().receiving().phoneVersion(),
              QStringLiteral("Installer copied · open it on your phone"));
    phone->addFile(QStringLiteral("DSV_6_2.txt"), "12345678", inbox);
    model().receiving().checkInbox();
    settle();
    EXPECT_TRUE(model().receiving().installerCopied()) << "a build below 7 ended the reminder";
    EXPECT_EQ(model().runs().notice(), verified);

    // Build 7 matches the sent version 1.7, so it clears the flag and also replaces the verified
    // notice.
    phone->addFile(QStringLiteral("DSV_7_3.txt"), "12345678", inbox);
    model().receiving().checkInbox();
    settle();
    EXPECT_FALSE(model().receiving().installerCopied());
    EXPECT_EQ(model().runs().notice(), QStringLiteral("Android 1.7 · up to date"));
}
