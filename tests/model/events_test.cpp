// The phone's own word about its changes, on a phone held in memory with a clock the test moves:
// the shown folder's rows, the storage figures and the inbox check follow it, and the timer's
// checks wait for it where the phone says it tells.
#include "phone/bundle.h"
#include "shares/share.h"
#include "tests/support/model_fixture.h"

#include <QCryptographicHash>
#include <QFileInfo>

using namespace ferrily;
using namespace ferrily::test;

namespace {

const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");

QString shareName(const QByteArray& content, const QString& own) {
    const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
    return QStringLiteral("DS1_") + key + QLatin1Char('_') + hex(digest.left(12)) +
           QLatin1Char('_') + own;
}

QStringList names(const QList<Item>& rows) {
    QStringList out;
    for (const Item& row : rows)
        out.append(row.name);
    out.sort();
    return out;
}

class EventsTest : public ModelTest {
protected:
    EventsTest() {
        Settings::standard().useFile(dir.filePath(QStringLiteral("standard.ini")));
        Bundle::setResources(folder(QStringLiteral("resources")));
        download = next->addFolder(QStringLiteral("Download"));
        inbox = next->addFolder(QStringLiteral("Ferrily"), download);
    }
    ~EventsTest() override {
        Bundle::setResources({});
        Settings::standard().useFile({});
    }

    // Plugs in a phone that tells its changes, or not, and lets the model learn which.
    void plug(bool tells) {
        next->tells = tells;
        plugIn();
        look();
        ASSERT_EQ(model().phoneEvents().tells(), tells);
    }
    // One look at the phone's events, carried to its end.
    void look() {
        model().phoneEvents().look();
        settle();
    }
    // One tick of the connection loop's timer, 1.5 s after the last.
    void tick() {
        clock.advance(1.5);
        model().receiving().checkInbox();
        settle();
    }

    ManualClock clock;
    quint32 download = 0;
    quint32 inbox = 0;
};

} // namespace

// Where the phone says nothing, each tick lists the inbox, as before; where it tells its changes,
// the ticks wait for its word, but for a look every 30 s in case one was lost.
TEST_F(EventsTest, TimerChecksWaitForThePhonesWordOnlyWhereItTells) {
    for (const bool tells : {false, true}) {
        SCOPED_TRACE(tells ? "tells" : "says nothing");
        plug(tells);
        const int first = phone->lists(inbox);
        EXPECT_EQ(first, 1) << "the check of a new connection";
        for (int i = 0; i < 4; ++i)
            tick();
        EXPECT_EQ(phone->lists(inbox) - first, tells ? 0 : 4);
        clock.advance(PhoneEvents::safetyNet - 6.0);
        tick();
        EXPECT_EQ(phone->lists(inbox) - first, tells ? 1 : 5);
        unplug();
        next = std::make_unique<TestPhone>();
        download = next->addFolder(QStringLiteral("Download"));
        inbox = next->addFolder(QStringLiteral("Ferrily"), download);
    }
}

// A share seen in the inbox arrives on the phone's word, with no tick; a word about another
// folder does not list the inbox.
TEST_F(EventsTest, AnInboxEventChecksAtOnce) {
    plug(true);
    const int first = phone->lists(inbox);

    const quint32 photo = phone->addFile(QStringLiteral("IMG_1.jpg"), "elsewhere");
    phone->say({PhoneEvent::Kind::added, photo});
    look();
    EXPECT_EQ(phone->lists(inbox), first) << "a photo in the root is no share";

    const QByteArray bytes("a shared photo");
    const quint32 share =
        phone->addFile(shareName(bytes, QStringLiteral("beach.jpg")), bytes, inbox);
    phone->say({PhoneEvent::Kind::added, share});
    look();
    EXPECT_EQ(phone->lists(inbox), first + 1);
    EXPECT_EQ(readFile(model().preferences().destination() + QStringLiteral("/beach.jpg")), bytes);
}

// Something still under way in the inbox (here a request whose share has not come) keeps the
// timer's checks, whatever the phone tells.
TEST_F(EventsTest, APendingRequestKeepsTheTimer) {
    next->addFile(QStringLiteral("DR4_") + key + QStringLiteral(".txt"), "WAIT " + key.toLatin1(),
                  inbox);
    plug(true);
    const int first = phone->lists(inbox);
    tick();
    tick();
    EXPECT_EQ(phone->lists(inbox) - first, 2);
}

// Objects added, changed and removed in the shown folder change its rows, one object read each
// and no listing; words about other folders leave them alone.
TEST_F(EventsTest, TheShownFolderFollowsTheEventsWithoutAReRead) {
    plug(true);
    ASSERT_EQ(model().browsing().path().last().id, download);
    const int listed = phone->lists(download);
    EXPECT_EQ(names(model().browsing().rows()), QStringList{QStringLiteral("Ferrily")});

    const quint32 photo = phone->addFile(QStringLiteral("IMG_1.jpg"), "jpeg", download);
    phone->say({PhoneEvent::Kind::added, photo});
    look();
    EXPECT_EQ(names(model().browsing().rows()),
              (QStringList{QStringLiteral("Ferrily"), QStringLiteral("IMG_1.jpg")}));
    EXPECT_EQ(phone->objectReads(), 1);

    phone->item(photo).name = QStringLiteral("IMG_2.jpg");
    phone->say({PhoneEvent::Kind::changed, photo});
    const quint32 other = phone->addFile(QStringLiteral("other.txt"), "x");
    phone->say({PhoneEvent::Kind::added, other});
    look();
    EXPECT_EQ(names(model().browsing().rows()),
              (QStringList{QStringLiteral("Ferrily"), QStringLiteral("IMG_2.jpg")}));

    model().browsing().setSelected({photo});
    phone->remove(photo);
    phone->say({PhoneEvent::Kind::removed, photo});
    look();
    EXPECT_EQ(names(model().browsing().rows()), QStringList{QStringLiteral("Ferrily")});
    EXPECT_TRUE(model().browsing().selected().isEmpty());
    EXPECT_EQ(phone->lists(download), listed) << "the folder was read again";
}

// A card put in or taken out reads the storage figures again.
TEST_F(EventsTest, AStorageComingOrGoingRefreshesTheFigures) {
    plug(true);
    phone->setStorage(5'000, 10'000);
    phone->say({PhoneEvent::Kind::storeAdded, 0x00020001});
    look();
    ASSERT_TRUE(model().connection().info());
    EXPECT_EQ(model().connection().info()->free, 5'000u);
    EXPECT_EQ(model().connection().info()->capacity, 10'000u);
}

// What the phone said while the lane was busy may have been lost: the next tick checks the inbox,
// once.
TEST_F(EventsTest, AfterBusyLaneWorkTheNextTickChecksOnce) {
    plug(true);
    const int first = phone->lists(inbox);
    gate.close(lane());
    model().phoneEvents().look();
    gate.open();
    settle();
    tick();
    EXPECT_EQ(phone->lists(inbox) - first, 1);
    tick();
    EXPECT_EQ(phone->lists(inbox) - first, 1);
}

// A phone that lists its events but kept quiet about a share (the safety net found it) has its
// inbox back on the timer for the rest of the connection.
TEST_F(EventsTest, AShareThePhoneKeptQuietAboutBringsBackTheTimer) {
    plug(true);
    const int first = phone->lists(inbox);
    const QByteArray bytes("an unannounced share");
    phone->addFile(shareName(bytes, QStringLiteral("quiet.jpg")), bytes, inbox);
    tick();
    EXPECT_EQ(phone->lists(inbox), first) << "the timer waits for the phone's word";
    clock.advance(PhoneEvents::safetyNet);
    tick();
    EXPECT_EQ(phone->lists(inbox), first + 1);
    EXPECT_EQ(readFile(model().preferences().destination() + QStringLiteral("/quiet.jpg")), bytes);
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(phone->lists(inbox), first + 4);
}
