/*
 * Tests how the model scans the phone's inbox folder, delivers the shares it finds and learns the
 * phone's build from marker names. Each test fills the phone behind next with files, calls plug,
 * and from then on works through phone. Checks start on connection, by tick as the timer would, or
 * by press as the user would. Results are read from the receiving folder, the notice, the settings
 * and the phone's own call counts. The gate and the held listings stop work midway, so that a test
 * can act while a check is still running.
 */
#include "model/drop_sounds.h"
#include "model/sound_output.h"
#include "phone/bundle.h"
#include "phone/job.h"
#include "shares/share.h"
#include "tests/support/model_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <sys/xattr.h>

using namespace ferrily;
using namespace ferrily::test;

namespace {

// Notes every sound that starts, by what it was made from.
class HeardSounds final : public SoundOutput {
public:
    // A sound that plays nothing: play only appends its label to the owner's list, so the owner
    // must outlive every sound it hands out.
    class Heard final : public Sound {
    public:
        Heard(HeardSounds& output, QString label)
            : output_(output)
            , label_(std::move(label)) {}
        void stop() override {}
        void rewind() override {}
        void play() override { output_.played.append(label_); }

    private:
        HeardSounds& output_;
        QString label_;
    };

    // The label is the file name without its folder or last suffix, so a path ending in Pop.aiff
    // is noted as Pop, the word that arrivals looks for.
    std::shared_ptr<Sound> load(const QString& file) override {
        return std::make_shared<Heard>(*this, QFileInfo(file).completeBaseName());
    }
    std::shared_ptr<Sound> system(const QString& name) override {
        return std::make_shared<Heard>(*this, name);
    }

    QStringList played;
};

const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString otherKey = QStringLiteral("fedcba9876543210fedcba9876543210");
// What the user is shown when a scan fails. It differs from readFailure, the sentence the test
// phone gives for the failed listing, so a test can tell that the model puts its own words in
// place of the phone's.
const QString unreadable =
    QStringLiteral("Can’t check phone shares. Unlock the phone and reconnect.");
const QString readFailure = QStringLiteral(
    "Can’t read the folder. Unlock your phone, then refresh or reconnect the cable.");

// Builds the name of a share whose content matches it: DS1_, the key, the first 12 bytes of the
// content's SHA-256 digest passed through hex, then the file's own name. The last part may itself
// hold underscores, as holiday_photo.jpg does, and must still arrive whole.
QString shareName(const QString& shareKey, const QByteArray& content, const QString& own) {
    const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
    return QStringLiteral("DS1_") + shareKey + QLatin1Char('_') + hex(digest.left(12)) +
           QLatin1Char('_') + own;
}

class ShareCheckTest : public ModelTest {
protected:
    // The settings file, the resource folder and the sound output are set through statics shared
    // by the whole process, so they are in place before a test plugs in. The inbox is a folder
    // named Ferrily inside Download.
    ShareCheckTest() {
        Settings::standard().useFile(dir.filePath(QStringLiteral("standard.ini")));
        Bundle::setResources(folder(QStringLiteral("resources")));
        DropSounds::install(&sounds);
        const quint32 download = next->addFolder(QStringLiteral("Download"));
        inbox = next->addFolder(QStringLiteral("Ferrily"), download);
    }
    // The body runs before the members are destroyed, so the sound output is uninstalled while
    // sounds still exists, and the next test does not inherit this one's folders.
    ~ShareCheckTest() override {
        DropSounds::install(nullptr);
        Bundle::setResources({});
        Settings::standard().useFile({});
    }

    // One tick of the timer's share check, carried to its end.
    void tick() {
        model().receiving().checkInbox();
        settle();
    }
    // The flag has to be set before the check starts, as it is what sets a press apart from a
    // tick.
    void press() {
        model().receiving().setManualRequest(true);
        model().receiving().checkInbox();
        settle();
    }
    QStringList arrivals() const { return sounds.played.filter(QStringLiteral("Pop")); }
    QString received(const QString& name) const { return receiving + QLatin1Char('/') + name; }
    // A version marker in the inbox, before or after the phone is plugged in.
    void addMarker(int build, int sequence) {
        // Until plug the phone to fill is next; afterwards next is empty and the same phone is
        // reached through phone.
        TestPhone& target = next ? *next : *phone;
        target.addFile(QStringLiteral("DSV_%1_%2.txt").arg(build).arg(sequence), "12345678", inbox);
    }
    // The receiving path is noted here, so received and receiving are of use only after this call.
    // A test that needs the folder earlier asks the preferences itself.
    void plug() {
        plugIn();
        receiving = model().preferences().destination();
    }

    HeardSounds sounds;
    // The folder's id on the current phone. A test that connects a second phone must set it again,
    // as the AConnectionChecksTheInboxAtOnce test does.
    quint32 inbox = 0;
    QString receiving;
};

} // namespace

TEST_F(ShareCheckTest, ATickAnswersTheRequestOfEachShareItDelivered) {
    const QByteArray photo("a photo's bytes");
    next->addFile(shareName(key, photo, QStringLiteral("photo.jpg")), photo, inbox);
    const quint32 answered = next->addFile(QStringLiteral("DR4_") + key + QStringLiteral(".txt"),
                                           "WAIT " + key.toLatin1(), inbox);
    // A second request whose key matches no share: it must keep its WAIT text, which shows that
    // answers go by key and not to every request in the inbox.
    const quint32 waiting =
        next->addFile(QStringLiteral("DR4_") + otherKey + QStringLiteral(".txt"),
                      "WAIT " + otherKey.toLatin1(), inbox);
    plug();
    tick();
    EXPECT_EQ(readFile(received(QStringLiteral("photo.jpg"))), photo);
    EXPECT_EQ(phone->bytes(answered), "DONE " + key.toLatin1());
    EXPECT_EQ(phone->bytes(waiting), "WAIT " + otherKey.toLatin1())
        << "no share of that key arrived";
    EXPECT_EQ(phone->confirmed(), QStringList{key});
    EXPECT_TRUE(settings.lastPhoneConfirmation());

    tick();
    EXPECT_EQ(phone->confirmed(), QStringList{key}) << "an answered request is not written again";
}

TEST_F(ShareCheckTest, ATickDeliversAVerifiedShareAndLearnsTheBuild) {
    plug();
    ASSERT_EQ(phone->lists(inbox), 1) << "the connection's own check";
    EXPECT_FALSE(model().receiving().phoneBuild().has_value());
    // What the phone shares after that check waits for a tick.
    const QByteArray photo("a photo's bytes");
    // Of these three files only the first is a share. The second must be left alone, and the third
    // gives the build by its name: DSV_12_5.txt means build 12.
    phone->addFile(shareName(key, photo, QStringLiteral("holiday_photo.jpg")), photo, inbox);
    phone->addFile(QStringLiteral("staging_half.jpg"), "half", inbox);
    phone->addFile(QStringLiteral("DSV_12_5.txt"), "12345678", inbox);
    settle();
    EXPECT_EQ(phone->receives(), 0);

    // checkInbox is called without settling, unlike in tick, so that the check can be seen under
    // way before it ends.
    model().receiving().checkInbox();
    EXPECT_TRUE(model().receiving().checking());
    EXPECT_NE(model().receiving().scan(), nullptr);
    settle();

    EXPECT_FALSE(model().receiving().checking());
    EXPECT_EQ(model().receiving().scan(), nullptr);
    EXPECT_EQ(readFile(received(QStringLiteral("holiday_photo.jpg"))), photo);
    char mark[128] = {};
    // getxattr returns the length of the value, or -1 on failure, so a result above zero needs a
    // mark that exists and is not empty.
    EXPECT_GT(
        ::getxattr(QFile::encodeName(received(QStringLiteral("holiday_photo.jpg"))).constData(),
                   "user.com.apple.quarantine", mark, sizeof mark),
        0)
        << "the delivered share carries no quarantine mark";
    // Hidden files are counted too, so a leftover temporary file would fail this as surely as a
    // delivered staging_half.jpg.
    EXPECT_EQ(QDir(receiving).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "only the share itself arrived";
    EXPECT_TRUE(transfers.contains(QStringLiteral("Receiving in Received")));
    EXPECT_EQ(model().runs().notice(),
              QStringList({QStringLiteral("1 file copied"), QStringLiteral("15 bytes"),
                           QStringLiteral("Received")})
                  .join(separator));
    EXPECT_EQ(model().runs().lastSave(), receiving);
    EXPECT_EQ(settings.receipts(), QStringList{key});
    EXPECT_EQ(model().receiving().phoneBuild(), 12);
    EXPECT_EQ(settings.lastPhoneBuild(), 12);
    EXPECT_EQ(arrivals().size(), 1);

    // The next tick finds nothing new and changes nothing.
    model().runs().setNotice(QStringLiteral("kept"));
    tick();
    EXPECT_EQ(model().runs().notice(), QStringLiteral("kept"));
    EXPECT_EQ(arrivals().size(), 1);
    // The count is still 1 from the delivery, so the marker was never received: its name alone
    // gave the build.
    EXPECT_EQ(phone->receives(), 1);
}

// A share waiting when the phone connects arrives without a tick, once the first folder has
// listed; every new connection checks again.
TEST_F(ShareCheckTest, AConnectionChecksTheInboxAtOnce) {
    const QByteArray photo("a photo's bytes");
    next->addFile(shareName(key, photo, QStringLiteral("photo.jpg")), photo, inbox);
    addMarker(11, 1);
    plug();
    EXPECT_EQ(phone->lists(inbox), 1);
    EXPECT_EQ(readFile(received(QStringLiteral("photo.jpg"))), photo);
    EXPECT_EQ(model().receiving().phoneBuild(), 11);
    EXPECT_EQ(arrivals().size(), 1);
    EXPECT_FALSE(model().receiving().checking());
    EXPECT_FALSE(model().browsing().loading());
    EXPECT_EQ(model().browsing().components(), QStringList{QStringLiteral("Download")})
        << "the connection's listing was not replaced";

    // Only the first check of a connection comes at once: a listing's end starts no other.
    model().browsing().browse(std::nullopt, std::nullopt, false, false);
    settle();
    EXPECT_EQ(phone->lists(inbox), 1);

    TestPhone* const first = phone;
    unplug();
    settle();
    next = std::make_unique<TestPhone>();
    const quint32 download = next->addFolder(QStringLiteral("Download"));
    // The new phone has folders of its own, so the inbox id is taken afresh. The share below uses
    // the other key because the first already has a receipt.
    inbox = next->addFolder(QStringLiteral("Ferrily"), download);
    const QByteArray second("another photo");
    next->addFile(shareName(otherKey, second, QStringLiteral("second.jpg")), second, inbox);
    plug();
    ASSERT_NE(phone, first);
    EXPECT_EQ(phone->lists(inbox), 1);
    EXPECT_EQ(readFile(received(QStringLiteral("second.jpg"))), second);
    EXPECT_EQ(arrivals().size(), 2);
}

TEST_F(ShareCheckTest, WithReceivingOffTicksScanOnlyUntilTheBuildIsKnown) {
    const QByteArray photo("bytes");
    next->addFile(shareName(key, photo, QStringLiteral("a.jpg")), photo, inbox);
    // This must come before plug, or the connection's own check would deliver the share at once.
    model().receiving().setAutoReceive(false);
    plug();
    EXPECT_EQ(phone->lists(inbox), 1) << "the connection's check scans too";

    tick();
    tick();
    EXPECT_EQ(phone->lists(inbox), 3) << "without a build every tick scans";
    EXPECT_EQ(phone->receives(), 0);
    EXPECT_FALSE(model().receiving().phoneBuild().has_value());

    addMarker(9, 1);
    tick();
    EXPECT_EQ(model().receiving().phoneBuild(), 9);
    tick();
    tick();
    // One scan on connection, two ticks without a build and the one that found the marker make 4;
    // the last two ticks add none.
    EXPECT_EQ(phone->lists(inbox), 4) << "with the build known, ticks start no checks";
    EXPECT_EQ(phone->receives(), 0);
    EXPECT_FALSE(QFileInfo::exists(received(QStringLiteral("a.jpg"))));

    // The check button still delivers.
    press();
    EXPECT_FALSE(model().receiving().manualRequest());
    EXPECT_EQ(readFile(received(QStringLiteral("a.jpg"))), photo);
    EXPECT_EQ(arrivals().size(), 1);
}

TEST_F(ShareCheckTest, AutomaticFailuresSpeakOnceAtTheThirdInARow) {
    plug();
    phone->inject({.call = TestPhone::Call::list, .sentence = readFailure});
    QStringList notices;
    for (int i = 0; i < 5; ++i) {
        // Clearing the notice before each tick makes the list record what that tick said, not what
        // an earlier one left standing.
        model().runs().setNotice(QString());
        tick();
        notices.append(model().runs().notice());
    }
    // Failures one and two are silent, the third speaks, and the fourth and fifth are silent again
    // although the count runs on to 5.
    EXPECT_EQ(notices, QStringList({QString(), QString(), unreadable, QString(), QString()}));
    EXPECT_EQ(model().receiving().readErrors(), 5);

    phone->clearFaults();
    tick();
    EXPECT_EQ(model().receiving().readErrors(), 0);
    phone->inject({.call = TestPhone::Call::list, .sentence = readFailure});
    // Two failures after the good scan bring the count to 2. Had it not gone back to zero, these
    // would be the sixth and seventh in a row.
    tick();
    tick();
    EXPECT_EQ(model().runs().notice(), QString()) << "a good scan starts the count again";
}

TEST_F(ShareCheckTest, AManualCheckShowsItsFailureAtOnceAndKeepsNoBuild) {
    addMarker(8, 1);
    plug();
    tick();
    ASSERT_EQ(model().receiving().phoneBuild(), 8);
    phone->inject({.call = TestPhone::Call::list, .sentence = readFailure});
    press();
    EXPECT_EQ(model().runs().notice(), unreadable);
    EXPECT_TRUE(model().runs().problem());
    EXPECT_FALSE(model().receiving().manualRequest());
    EXPECT_EQ(model().receiving().phoneBuild(), 8) << "a failed check does not change the build";
}

TEST_F(ShareCheckTest, AManualCheckThatFindsNothingSaysSo) {
    plug();
    // The flag is raised beforehand so that the check has something to clear; otherwise the
    // expectation below would hold even if the check left it alone.
    model().runs().setProblem(true);
    press();
    EXPECT_EQ(model().runs().notice(),
              QStringLiteral("No new shares. Select files on your phone and tap Share → Ferrily."));
    EXPECT_FALSE(model().runs().problem());
    EXPECT_EQ(model().runs().lastSave(), receiving);
}

TEST_F(ShareCheckTest, APressDuringAListingWaitsForTheNextTick) {
    plug();
    // With the lane closed the listing cannot finish, which keeps loading true while the press is
    // made.
    gate.close(lane());
    model().browsing().browse(std::nullopt, std::nullopt, false, false);
    ASSERT_TRUE(model().browsing().loading());
    model().receiving().setManualRequest(true);
    model().receiving().checkInbox();
    EXPECT_FALSE(model().receiving().checking()) << "a check started while the folder was loading";
    gate.open();
    settle();
    // The refused check leaves the request standing, and the end of the listing does not take it
    // up. The tick below does, and answers as a press would.
    EXPECT_TRUE(model().receiving().manualRequest());
    EXPECT_EQ(model().runs().notice(), QString());

    tick();
    EXPECT_FALSE(model().receiving().manualRequest());
    EXPECT_EQ(model().runs().notice(),
              QStringLiteral("No new shares. Select files on your phone and tap Share → Ferrily."));
}

TEST_F(ShareCheckTest, ACheckOfAnEarlierConnectionIsDropped) {
    const QByteArray photo("bytes");
    plug();
    phone->addFile(shareName(key, photo, QStringLiteral("a.jpg")), photo, inbox);
    // The lane is closed before the check begins, so its scan is still pending when the phone
    // goes. Once the gate opens, its result belongs to a connection that has ended: it must
    // deliver nothing, count no read error and show no notice.
    gate.close(lane());
    model().receiving().setManualRequest(true);
    model().receiving().checkInbox();
    ASSERT_TRUE(model().receiving().checking());
    unplug();
    gate.open();
    settle();
    EXPECT_FALSE(model().receiving().checking());
    EXPECT_FALSE(QFileInfo::exists(received(QStringLiteral("a.jpg"))));
    EXPECT_EQ(model().receiving().readErrors(), 0);
    EXPECT_EQ(model().runs().notice(), QString());
}

// What every share would meet, here a receiving folder that is gone, pauses receiving; a share
// that fails on its own does not (the rig's runs show that).
TEST_F(ShareCheckTest, AFailedDeliveryPausesAutomaticDeliveryUntilTheFolderChanges) {
    const QByteArray photo("a photo's bytes");
    next->addFile(shareName(key, photo, QStringLiteral("a.jpg")), photo, inbox);
    // The marker lets the connection's check learn the build, so the later ticks have no need to
    // scan for one.
    addMarker(7, 1);
    ASSERT_TRUE(QDir(model().preferences().destination()).removeRecursively());
    plug();
    EXPECT_TRUE(model().receiving().failedInbox()) << "the connection's own check";
    EXPECT_TRUE(model().runs().problem());
    EXPECT_EQ(model().runs().notice(),
              QStringLiteral("The receiving folder “%1” is gone. Choose another with Change…")
                  .arg(QDir(receiving).dirName()));
    EXPECT_TRUE(arrivals().isEmpty());
    EXPECT_TRUE(settings.receipts().isEmpty());

    // The baseline is taken after the connection's check, whose scan did run; only the delivery
    // failed.
    const int scans = phone->lists(inbox);
    tick();
    tick();
    EXPECT_EQ(phone->lists(inbox), scans) << "a failed delivery was tried again automatically";

    model().preferences().setDestination(folder(QStringLiteral("Other")));
    EXPECT_FALSE(model().receiving().failedInbox());
    tick();
    // The count covers the whole connection, so 1 also shows that the failed attempt received
    // nothing from the phone.
    EXPECT_EQ(phone->receives(), 1);
    // The path is spelled out because receiving still holds the old folder noted by plug.
    EXPECT_EQ(readFile(folder(QStringLiteral("Other")) + QStringLiteral("/a.jpg")), photo);
}

// What the model learnt of one phone says nothing of the next: a change of phone starts afresh.
TEST_F(ShareCheckTest, AChangeOfPhoneForgetsWhatTheLastOneLeft) {
    next->addFile(shareName(key, "the original", QStringLiteral("a.jpg")), "the original", inbox);
    addMarker(7, 1);
    // A receiving folder that is gone fails every share, which pauses receiving.
    ASSERT_TRUE(QDir(model().preferences().destination()).removeRecursively());
    plug();
    tick();
    ASSERT_TRUE(model().receiving().failedInbox());
    ASSERT_EQ(model().receiving().phoneBuild(), 7);
    // No check follows, so the request stays pending until the phone changes. The held listing
    // below likewise keeps placing set.
    model().receiving().setManualRequest(true);
    phone->holdList();
    model().browsing().browse(std::nullopt, Place::pictures, true, false);
    ASSERT_TRUE(phone->waitHeld());
    ASSERT_EQ(model().browsing().placing(), Place::pictures);

    bus.attach({USBLink{0x0202, 0x4ee8, USBLink::googleVendor, true}});
    model().connection().poll();
    // These are checked while the old listing is still held, so it is the change of phone that
    // clears them and not the listing's end.
    EXPECT_FALSE(model().receiving().failedInbox());
    EXPECT_FALSE(model().receiving().phoneBuild().has_value());
    EXPECT_FALSE(model().browsing().placing().has_value());
    EXPECT_FALSE(model().receiving().manualRequest());
    phone->release();
    settle();
}

// Quitting stops the scan on the lane and the listing queued behind it: neither gets its entries.
TEST_F(ShareCheckTest, StopEndsTheScanAndTheListingUnderWay) {
    plug();
    const quint32 download = phone->find(QStringLiteral("Download"))->id;
    const int inboxLists = phone->lists(inbox);
    const int downloadLists = phone->lists(download);
    // The stop releases the phone: its figures are read as it goes.
    std::atomic<int> inboxAfter = -1;
    // Both figures start at -1, which no count can equal, so the test fails if the callback never
    // runs.
    std::atomic<int> downloadAfter = -1;
    TestPhone* const held = phone;
    held->whenReleased = [&, held, download] {
        inboxAfter = held->lists(inbox);
        downloadAfter = held->lists(download);
    };
    // The order matters: the scan must be held inside its listing before browse queues another
    // behind it, and both must be pending when stop is called.
    held->holdList(inbox);
    model().receiving().checkInbox();
    ASSERT_TRUE(held->waitHeld());
    model().browsing().browse(std::nullopt, Place::download, true, false);
    model().connection().stop();
    // The fixture's pointer is cleared because stop gives up the phone; held remains for releasing
    // the listing, after which the callback reads the counts.
    phone = nullptr;
    held->release();
    settle();
    EXPECT_EQ(inboxAfter, inboxLists) << "the scan went on";
    EXPECT_EQ(downloadAfter, downloadLists) << "the listing went on";
}

TEST_F(ShareCheckTest, ADeliveryWhileTheInboxIsShownRefreshesItAndKeepsTheNotice) {
    const QByteArray photo("bytes");
    plug();
    // The last folder on the path is Download, where the connection left the view, so the inbox is
    // looked up by name inside it.
    model().browsing().enter(
        *phone->find(QStringLiteral("Ferrily"), model().browsing().path().last().id));
    settle();
    ASSERT_EQ(model().browsing().components(),
              QStringList({QStringLiteral("Download"), QStringLiteral("Ferrily")}));
    phone->addFile(shareName(key, photo, QStringLiteral("a.jpg")), photo, inbox);
    const int before = phone->lists(inbox);

    tick();
    EXPECT_EQ(phone->lists(inbox), before + 2) << "the scan and then the refresh";
    EXPECT_FALSE(model().browsing().loading());
    EXPECT_TRUE(model().runs().notice().startsWith(QStringLiteral("1 file copied")));

    // Elsewhere, in the Download folder above it and at the root, a delivery re-reads nothing:
    // the scan's listing is the only one.
    const struct {
        const char* shown;
        QString key;
        QString name;
    } elsewhere[] = {
        {"Download", otherKey, QStringLiteral("b.jpg")},
        {"the root", QStringLiteral("00000000000000000000000000000000"), QStringLiteral("c.jpg")},
    };
    // Each pass goes up one level, from the inbox to Download and then to the root. Every row has
    // its own key, so no share is taken for one already received.
    for (const auto& row : elsewhere) {
        SCOPED_TRACE(row.shown);
        model().browsing().up();
        settle();
        const QByteArray bytes = row.name.toLatin1();
        phone->addFile(shareName(row.key, bytes, row.name), bytes, inbox);
        const int after = phone->lists(inbox);
        const int all = phone->lists();
        tick();
        EXPECT_EQ(readFile(received(row.name)), bytes);
        EXPECT_EQ(phone->lists(inbox), after + 1);
        // The total over all folders also grows by just one, so the folder on show was not listed
        // again either.
        EXPECT_EQ(phone->lists(), all + 1);
    }
}
