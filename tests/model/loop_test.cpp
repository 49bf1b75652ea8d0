/*
 * Tests the loop that watches the USB bus, opens a phone on a worker lane and turns the outcome
 * into a status, a hint and a session. A test attaches links to a fake bus, polls, settles the
 * lane and then reads the model and the list of calls the fake opener received. Holding the opener
 * freezes an opening halfway, so that the bus can change under it. Retry waits run on a manual
 * clock, while the start and stop test uses real time. Copies share the lane with openings, which
 * is why several tests check how an unplug or a reconnect treats a running job.
 */
#include "model/drop_sounds.h"
#include "model/model.h"
#include "model/settings.h"
#include "phone/access_denied.h"
#include "phone/bundle.h"
#include "phone/interface_busy.h"
#include "phone/job.h"
#include "phone/transfer_error.h"
#include "tests/model/fakes.h"
#include "transfer/copier.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace ferrily;
using namespace ferrily::test;

namespace {

// These texts are compared word for word with what the model shows, so a change of wording there
// has to be repeated here.
const QString waitingHint = QStringLiteral("Connect your unlocked phone with a USB-C data cable.");
const QString noFilesHint = QStringLiteral(
    "Unlock your phone and select File transfer / Android Auto under USB preferences.");
const QString lockedText =
    QStringLiteral("Unlock your phone to show internal storage. Ferrily will retry.");
// Shown when the link goes while a run is active. An unplug with nothing running clears the notice
// instead.
const QString cableNotice =
    QStringLiteral("Cable disconnected during a copy. Check for incomplete files on your phone.");

// The fields are registry id, product, vendor and whether file transfer is advertised. These two
// differ in the id as well as the flag; tests where only the flag may differ build their own link.
const USBLink samsungCharging{21, 0x6860, 0x04E8, false};
const USBLink samsungFiles{22, 0x6860, 0x04E8, true};

class Loop : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the clock exists before the rig
    // and outlives it, and the model reference needs a finished rig.
    ManualClock clock;
    Rig rig;
    Model& model = *rig.model;

    // Starts a run whose work waits on the lane until its job is stopped.
    void startBlockingRun(std::atomic<bool>& started, std::atomic<int>& completions) {
        // Both counters are captured by reference and written while the run goes on, so a caller
        // must settle the lane before they go out of scope.
        model.runs().run(
            model.connection().session(), QStringLiteral("Copying to this computer"), std::nullopt,
            [&completions](std::exception_ptr) { ++completions; },
            [&started](Copier& copier) -> std::optional<QList<Item>> {
                // Set from the lane's thread and read from the test's thread, hence the atomic.
                started = true;
                // Nothing but a stopped job ends this loop. Settling the lane before the job is
                // cancelled or the phone unplugged would wait for work that cannot finish.
                while (!copier.job().stopped())
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                // Ends the run as an error with its own text, which lets the unplug test see that
                // this text does not replace the cable notice.
                throw TransferError(QStringLiteral("Copy stopped. Completed files were kept."));
            });
        // A failed assertion here leaves only this helper, not the calling test. Waiting makes
        // sure the work really occupies the lane before the caller goes on.
        ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    }
};

} // namespace

TEST_F(Loop, StatusFollowsWhatTheBusShows) {
    struct Row {
        const char* name;
        QList<USBLink> links;
        QString status;
        QString hint;
        // Also gives the expected pending state: 1 means that an opening is under way after the
        // poll, 0 that none was begun.
        int openings;
    };
    const QList<Row> rows{
        {"no phone", {}, QStringLiteral("Waiting for USB"), waitingHint, 0},
        {"two phones",
         {pixel, samsungFiles},
         QStringLiteral("Multiple phones"),
         QStringLiteral("Leave just one phone connected."),
         0},
        {"charging mode", {samsungCharging}, QStringLiteral("USB connected"), noFilesHint, 0},
        {"file transfer",
         {samsungFiles},
         QStringLiteral("Connecting\u2026"),
         QStringLiteral("Keep the phone unlocked while Ferrily opens its storage."),
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig fresh;
        // Keeps the opening unfinished, so the "Connecting…" row can be read before a result
        // replaces it.
        fresh.opener.hold();
        fresh.bus.attach(row.links);
        fresh.model->connection().poll();
        EXPECT_EQ(fresh.model->connection().status(), row.status);
        EXPECT_EQ(fresh.model->connection().hint(), row.hint);
        EXPECT_EQ(fresh.model->connection().pending(), row.openings == 1);
        // Has to come before settle, which would otherwise wait on the held opening.
        fresh.opener.release();
        settle(fresh.model->lane());
        EXPECT_EQ(fresh.opener.calls().size(), row.openings);
    }
}

TEST_F(Loop, OpenedPhoneShowsItsDownloadFolderAndGreetsOncePerLink) {
    QTemporaryDir home;
    // Redirects the process-wide settings to a temporary file, so that the test neither depends on
    // the user's own settings nor changes them.
    Settings::standard().useFile(home.filePath(QStringLiteral("settings.ini")));
    Bundle::setResources(home.path()); // no clips: the stand-in system sound plays
    FakeOutput output;
    // The output is a local object, so it is uninstalled again at the end of the test, before it
    // is destroyed.
    DropSounds::install(&output);
    int ready = 0;
    // Called when a phone is ready. The last event is checked inside the callback because the
    // order of sound and callback could not be told afterwards.
    model.connection().onReady = [&] {
        ++ready;
        ASSERT_FALSE(output.events.isEmpty());
        EXPECT_EQ(output.events.last().what, QStringLiteral("play")) << "the sound comes first";
    };
    TestPhone* phone = rig.connect([](TestPhone& p) {
        const Item download = p.add(rootId, QStringLiteral("Download"), true);
        p.add(download.id, QStringLiteral("a.txt"), false, 3);
    });
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(model.connection().status(), QStringLiteral("USB connected"));
    EXPECT_EQ(model.connection().hint(),
              QStringLiteral("Keep the phone unlocked while Ferrily opens its storage."))
        << "the hint stays as it was while connecting";
    ASSERT_TRUE(model.connection().info().has_value());
    EXPECT_EQ(model.connection().info()->name, QStringLiteral("Pixel 8"));
    EXPECT_EQ(model.browsing().components(), QStringList{QStringLiteral("Download")});
    ASSERT_EQ(model.browsing().rows().size(), 1);
    EXPECT_EQ(model.browsing().rows()[0].name, QStringLiteral("a.txt"));
    EXPECT_EQ(ready, 1);

    // Three polls spread over 4.5 seconds go past the retry wait, so an open phone that was
    // wrongly retried would show up as a second opener call.
    for (int i = 0; i < 3; ++i) {
        clock.advance(1.5);
        model.connection().poll();
        settle(model.lane());
    }
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(rig.opener.calls().size(), 1) << "an open phone is not opened again";
    // One greeting is a rewind followed by a play, and nothing more may have been added by the
    // three polls.
    const QList<FakeOutput::Event> ping{{QStringLiteral("Ping"), QStringLiteral("rewind")},
                                        {QStringLiteral("Ping"), QStringLiteral("play")}};
    EXPECT_EQ(output.events, ping);

    model.connection().reconnect();
    settle(model.lane());
    EXPECT_EQ(ready, 2) << "a new link greets again";
    // The two events of the first greeting are joined by three more: a stop, then the rewind and
    // play of the second, which makes five.
    EXPECT_EQ(output.events.size(), 5) << "the first sound stopped, the second started";

    DropSounds::install(nullptr);
    Bundle::setResources(QString());
}

TEST_F(Loop, UnplugDuringATransferStopsItAndSaysSo) {
    std::atomic<bool> released{false};
    TestPhone* phone = rig.connect();
    // The fake phone sets this flag when it is destroyed, so the flag is declared first and
    // outlives the phone.
    phone->gone = &released;
    std::atomic<bool> started{false};
    std::atomic<int> completions{0};
    startBlockingRun(started, completions);
    ASSERT_EQ(model.runs().jobs().size(), 1);
    // Holds its own reference, because the list of jobs is empty once the run is over and the job
    // could not be asked any more.
    const std::shared_ptr<Job> job = model.runs().jobs().first();

    rig.bus.attach({});
    model.connection().poll();
    // From here to settle, the checks cover what the poll does by itself. The job is told to stop
    // and the view is reset without waiting for the lane.
    EXPECT_TRUE(job->stopped());
    EXPECT_EQ(model.runs().notice(), cableNotice);
    EXPECT_TRUE(model.runs().problem());
    EXPECT_FALSE(model.connection().info().has_value());
    EXPECT_EQ(model.connection().status(), QStringLiteral("Waiting for USB"));
    EXPECT_EQ(model.connection().hint(), waitingHint);
    EXPECT_EQ(model.browsing().path(), QList<Item>{Item::root});
    EXPECT_TRUE(model.browsing().rows().isEmpty());

    settle(model.lane());
    // The completion still arrives, exactly once, even though the phone and its session are
    // already gone.
    EXPECT_EQ(completions.load(), 1);
    EXPECT_TRUE(model.runs().jobs().isEmpty());
    EXPECT_TRUE(released.load()) << "the lane's phone is released at the link change";
    EXPECT_EQ(model.runs().notice(), cableNotice) << "the stopped run of the old phone keeps out";
}

TEST_F(Loop, UnplugWhenIdleClearsTheNotice) {
    rig.connect();
    // Stands for an error left by an earlier copy. With no run active there is nothing to warn
    // about, so the unplug wipes both the text and the problem mark.
    model.runs().setNotice(QStringLiteral("Couldn’t copy a.txt."));
    model.runs().setProblem(true);
    rig.bus.attach({});
    model.connection().poll();
    EXPECT_EQ(model.runs().notice(), QString());
    EXPECT_FALSE(model.runs().problem());
    EXPECT_FALSE(model.connection().info().has_value());
    EXPECT_EQ(model.connection().status(), QStringLiteral("Waiting for USB"));
}

TEST_F(Loop, TwoPhonesThenOneConnectsTheOneLeft) {
    rig.bus.attach({pixel, samsungFiles});
    model.connection().poll();
    settle(model.lane());
    EXPECT_EQ(model.connection().status(), QStringLiteral("Multiple phones"));
    // With two phones attached the loop does not choose one; no opening is even tried until a
    // single link is left.
    EXPECT_TRUE(rig.opener.calls().isEmpty());

    rig.bus.attach({samsungFiles});
    model.connection().poll();
    settle(model.lane());
    ASSERT_EQ(rig.opener.calls().size(), 1);
    EXPECT_EQ(rig.opener.calls()[0].link, samsungFiles);
    EXPECT_EQ(model.connection().status(), QStringLiteral("USB connected"));
    EXPECT_TRUE(model.connection().info().has_value());
}

TEST_F(Loop, ChargingModeThenFileTransferIsANewLink) {
    rig.bus.attach({samsungCharging});
    model.connection().poll();
    settle(model.lane());
    EXPECT_EQ(model.connection().status(), QStringLiteral("USB connected"));
    EXPECT_EQ(model.connection().hint(), noFilesHint);
    EXPECT_TRUE(rig.opener.calls().isEmpty());
    const QUuid charging = model.connection().session();
    // Keeping this pointer holds the old inbox alive, so a new one cannot turn up at the same
    // address and pass for it in the comparison below.
    const std::shared_ptr<Inbox> inbox = model.receiving().inbox();
    ASSERT_NE(inbox, nullptr);

    // Only the advertised flag differs.
    rig.bus.attach({USBLink{21, 0x6860, 0x04E8, true}});
    model.connection().poll();
    settle(model.lane());
    // The id, product and vendor are unchanged, so the flag alone must be enough to start a new
    // session.
    EXPECT_NE(model.connection().session(), charging);
    EXPECT_NE(model.receiving().inbox(), inbox) << "a new link gets fresh share state";
    ASSERT_EQ(rig.opener.calls().size(), 1);
    EXPECT_TRUE(rig.opener.calls()[0].link.advertised);
    EXPECT_TRUE(model.connection().info().has_value());
}

// Between two polls an open phone can be switched straight to charging: the status it had when
// open says nothing of the state it is in now.
TEST_F(Loop, AnOpenPhoneSwitchedToChargingShowsTheChargingGuidance) {
    // Covers both ways the switch can look on the bus: with a new registry id, 22 becoming 21, and
    // with id 22 kept while only the flag falls.
    const struct {
        const char* what;
        USBLink charging;
    } rows[] = {
        {"enumerated anew", samsungCharging},
        {"under the same registry id", USBLink{22, 0x6860, 0x04E8, false}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Rig fresh;
        fresh.bus.attach({samsungFiles});
        fresh.model->connection().poll();
        settle(fresh.model->lane());
        ASSERT_TRUE(fresh.model->connection().info().has_value());
        ASSERT_EQ(fresh.model->connection().status(), QStringLiteral("USB connected"));

        fresh.bus.attach({row.charging});
        fresh.model->connection().poll();
        settle(fresh.model->lane());
        EXPECT_FALSE(fresh.model->connection().info().has_value());
        // The status text is the same for an open phone and a charging one, so the missing info
        // and the hint are what show the change.
        EXPECT_EQ(fresh.model->connection().status(), QStringLiteral("USB connected"));
        EXPECT_EQ(fresh.model->connection().hint(), noFilesHint);
        EXPECT_EQ(fresh.opener.calls().size(), 1) << "a phone in charging mode is not opened";
    }
}

TEST_F(Loop, GoogleFileTransferProductIsOpenedUnadvertised) {
    // Not advertised, yet opened, because this vendor and product pair is accepted by itself. The
    // second half uses product 0x4EE7 of the same vendor and gets the charging guidance.
    rig.bus.attach({USBLink{31, 0x4EE1, 0x18D1, false}});
    model.connection().poll();
    settle(model.lane());
    ASSERT_EQ(rig.opener.calls().size(), 1);
    EXPECT_EQ(rig.opener.calls()[0].link, (USBLink{31, 0x4EE1, 0x18D1, false}));
    EXPECT_TRUE(model.connection().info().has_value());

    // A separate rig, so the phone opened above cannot influence the second product.
    Rig other;
    other.bus.attach({USBLink{32, 0x4EE7, 0x18D1, false}});
    other.model->connection().poll();
    settle(other.model->lane());
    EXPECT_TRUE(other.opener.calls().isEmpty()) << "another Google product is not opened";
    EXPECT_EQ(other.model->connection().status(), QStringLiteral("USB connected"));
    EXPECT_EQ(other.model->connection().hint(), noFilesHint);
}

TEST_F(Loop, LockedPhoneIsRetriedOnlyAfterTheWait) {
    // Stays in force for later openings until another answer is set, so a retry made too early
    // would fail again and raise the call count.
    rig.opener.answer(FakeOpener::fails(lockedText));
    rig.bus.attach({pixel});
    model.connection().poll();
    settle(model.lane());
    EXPECT_EQ(model.connection().status(), QStringLiteral("Waiting for access"));
    EXPECT_EQ(model.connection().hint(), lockedText);
    EXPECT_FALSE(model.connection().pending());

    // The times are absolute and the failure happened at 1000. No retry may happen up to 2.4
    // seconds after it, and one must have happened by 2.6, which places the end of the wait in
    // between.
    for (double at : {0.5, 1.5, 2.4}) {
        clock.set(1000.0 + at);
        model.connection().poll();
        settle(model.lane());
        EXPECT_EQ(rig.opener.calls().size(), 1) << at << " s after the failure";
        EXPECT_EQ(model.connection().status(), QStringLiteral("Waiting for access"));
    }

    // An empty answer makes the opener succeed with its usual phone.
    rig.opener.answer({});
    clock.set(1002.6);
    model.connection().poll();
    settle(model.lane());
    EXPECT_EQ(rig.opener.calls().size(), 2);
    EXPECT_EQ(model.connection().status(), QStringLiteral("USB connected"));
}

TEST_F(Loop, CameraServiceRecoveryIsSpentOncePerLink) {
    rig.opener.answer(FakeOpener::busy(true));
    // Marks the phone's registry id as held by the camera service. The loop consults this before a
    // retry, separately from the error the opener gives.
    rig.bus.holdByCamera(pixel.registry, 345);
    rig.bus.attach({pixel});
    model.connection().poll();
    settle(model.lane());
    ASSERT_EQ(rig.opener.calls().size(), 1);
    // The first opening on a link may ask for the reset, and recovered then records that it has
    // been spent.
    EXPECT_TRUE(rig.opener.calls()[0].recover);
    EXPECT_TRUE(model.connection().recovered());
    EXPECT_EQ(model.connection().status(), QStringLiteral("Waiting for access"));
    EXPECT_EQ(
        model.connection().hint(),
        QStringLiteral("Your file manager or a photo importer is using your phone. Eject the phone "
                       "in the file manager, or quit the importer. Ferrily will retry."));

    // Three seconds are more than the wait, so only the hold can be what keeps the phone from
    // being opened again.
    clock.advance(3);
    model.connection().poll();
    settle(model.lane());
    EXPECT_EQ(rig.opener.calls().size(), 1) << "the service still holds the phone";

    rig.bus.holdByCamera(pixel.registry, std::nullopt);
    rig.opener.answer({});
    // The clock is not moved here. The wait was over already, so the poll opens the phone as soon
    // as the hold is lifted.
    model.connection().poll();
    settle(model.lane());
    ASSERT_EQ(rig.opener.calls().size(), 2);
    EXPECT_FALSE(rig.opener.calls()[1].recover) << "no second reset on the same link";
    EXPECT_TRUE(model.connection().info().has_value());
}

TEST_F(Loop, DisableRecoveryNeverAsksForTheReset) {
    // Set before the phone is attached, so it already applies to the first opening.
    rig.settings.setDisableRecovery(true);
    rig.opener.answer(FakeOpener::busy(false));
    rig.bus.attach({pixel});
    for (int i = 0; i < 3; ++i) {
        model.connection().poll();
        settle(model.lane());
        // Slightly more than the wait, so that every turn of the loop opens again: at 0, 2.6 and
        // 5.2 seconds, three calls in total.
        clock.advance(2.6);
    }
    ASSERT_EQ(rig.opener.calls().size(), 3);
    for (const auto& call : rig.opener.calls())
        EXPECT_FALSE(call.recover);
    EXPECT_FALSE(model.connection().recovered()) << "a busy interface not blamed on the camera";
    EXPECT_EQ(model.connection().hint(),
              QStringLiteral("Unlock your phone. If another app is using USB file "
                             "transfer, quit it. Ferrily will retry."));
}

// A held or refused phone says why in its own words and is tried again after the usual wait.
TEST_F(Loop, HeldOrRefusedPhonesSayWhyAndAreRetried) {
    struct Row {
        const char* what;
        FakeOpener::Answer answer;
        QString status;
        QString hint;
        // True only for the row whose exception blames the desktop's service. A refused permission
        // or another program does not count as a recovery.
        bool recovered;
    };
    const Row rows[] = {
        {"no permission", []() -> std::unique_ptr<Phone> { throw AccessDenied(); },
         QStringLiteral("No USB permission"),
         QStringLiteral("Ferrily has no permission to open your phone’s USB device; install the "
                        "udev rules of libmtp-common and libmtp-runtime, then unplug and "
                        "reconnect the phone."),
         false},
        {"another program",
         []() -> std::unique_ptr<Phone> {
             throw InterfaceBusy(false, Holder{4321, QStringLiteral("phone-backup"), false});
         },
         QStringLiteral("Waiting for access"),
         QStringLiteral("Another program, phone-backup (process 4321), is using your phone. Quit "
                        "it, and Ferrily will retry when it lets go."),
         false},
        {"the desktop's service",
         []() -> std::unique_ptr<Phone> {
             throw InterfaceBusy(true, Holder{77, QStringLiteral("gvfsd-mtp"), true});
         },
         QStringLiteral("Waiting for access"),
         QStringLiteral("Your file manager’s phone service, gvfsd-mtp (process 77), is using your "
                        "phone. Eject the phone in the file manager. Ferrily will retry."),
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Taking the phone away first gives the next row a new link. Without it the row would
        // start with the phone opened at the end of the previous one.
        rig.bus.attach({});
        model.connection().poll();
        rig.opener.answer(row.answer);
        rig.bus.attach({pixel});
        model.connection().poll();
        settle(model.lane());
        // The rig is shared between the rows and its calls add up, so later counts are compared
        // with this one instead of a fixed number.
        const qsizetype tried = rig.opener.calls().size();
        EXPECT_EQ(model.connection().status(), row.status);
        EXPECT_EQ(model.connection().hint(), row.hint);
        EXPECT_EQ(model.connection().recovered(), row.recovered);
        EXPECT_FALSE(model.connection().info().has_value());

        clock.advance(1);
        model.connection().poll();
        settle(model.lane());
        EXPECT_EQ(rig.opener.calls().size(), tried) << "not before the wait is over";

        rig.opener.answer({});
        // Together with the second above this is 2.6 seconds after the failure, just past the
        // wait.
        clock.advance(1.6);
        model.connection().poll();
        settle(model.lane());
        EXPECT_EQ(rig.opener.calls().size(), tried + 1);
        EXPECT_EQ(model.connection().status(), QStringLiteral("USB connected"));
        EXPECT_TRUE(model.connection().info().has_value());
    }
}

TEST_F(Loop, LateSuccessAfterAReplugIsNotTaken) {
    std::atomic<bool> released{false};
    rig.opener.hold();
    rig.opener.answer(FakeOpener::phone([&] {
        // Has another name than the usual phone, so the info at the end tells which of the two
        // openings was taken.
        auto phone = std::make_unique<TestPhone>(DeviceInfo{QStringLiteral("First"), 1, 2}, 100);
        phone->gone = &released;
        return phone;
    }));
    rig.bus.attach({pixel});
    model.connection().poll();
    ASSERT_TRUE(model.connection().pending());
    // The first opening must have reached the opener before its answer is replaced below;
    // otherwise it could be given the second phone.
    ASSERT_TRUE(waitUntil([&] { return rig.opener.calls().size() == 1; }));

    // Another phone takes the cable while the first one is being opened.
    rig.bus.attach({samsungFiles});
    model.connection().poll();
    // The changed link is not acted on yet. It is dealt with when the opening in progress returns.
    EXPECT_TRUE(model.connection().pending()) << "polls wait for the opening";
    rig.opener.answer({});
    rig.opener.release();
    settle(model.lane());

    // No further poll is made by the test, so the end of the first opening must itself notice the
    // new link and open it.
    ASSERT_EQ(rig.opener.calls().size(), 2);
    EXPECT_EQ(rig.opener.calls()[1].link, samsungFiles);
    ASSERT_TRUE(model.connection().info().has_value());
    EXPECT_EQ(model.connection().info()->name, QStringLiteral("Pixel 8"))
        << "the second phone's info";
    EXPECT_TRUE(released.load()) << "the first phone's session is released";
}

TEST_F(Loop, SuccessAfterUnplugLeavesNoPhone) {
    std::atomic<bool> released{false};
    // Unlike the test above, nothing takes the place of the phone, and no poll tells the loop that
    // it went. It has to look at the bus when the opening succeeds.
    rig.opener.hold();
    rig.opener.answer(FakeOpener::phone([&] {
        auto phone = pixel8();
        phone->gone = &released;
        return phone;
    }));
    rig.bus.attach({pixel});
    model.connection().poll();
    rig.bus.attach({});
    rig.opener.release();
    settle(model.lane());
    EXPECT_FALSE(model.connection().info().has_value());
    EXPECT_EQ(model.connection().status(), QStringLiteral("Waiting for USB"));
    // A phone that was opened too late must be destroyed, not just ignored, or its session would
    // stay open.
    EXPECT_TRUE(released.load());
}

TEST_F(Loop, ResetDuringOpeningKeepsTheLinkWithItsNewRegistryId) {
    rig.opener.hold();
    rig.bus.attach({pixel});
    model.connection().poll();
    const QUuid session = model.connection().session();
    // The recovery reset re-enumerated the device.
    const USBLink again{pixel.registry + 1, pixel.product, pixel.vendor, true};
    rig.bus.attach({again});
    rig.opener.release();
    settle(model.lane());
    // The stored link must take over the new id. With the old one, the next poll would see a
    // difference and drop the phone it has just opened.
    EXPECT_EQ(model.connection().link(), again);
    EXPECT_EQ(model.connection().session(), session);
    EXPECT_TRUE(model.connection().info().has_value());

    model.connection().poll();
    settle(model.lane());
    EXPECT_EQ(model.connection().session(), session) << "no spurious link change";
    EXPECT_EQ(rig.opener.calls().size(), 1);
}

TEST_F(Loop, ReconnectDuringATransferDoesNothing) {
    rig.connect();
    const QUuid session = model.connection().session();
    std::atomic<bool> started{false};
    std::atomic<int> completions{0};
    startBlockingRun(started, completions);

    model.connection().reconnect();
    // Only the main thread is settled here, since the blocking run still occupies the lane and
    // waiting for that would not end.
    settleMain();
    EXPECT_EQ(model.connection().session(), session);
    EXPECT_EQ(rig.opener.calls().size(), 1);
    // The job has to survive the request: reconnecting now would cut off the copy.
    EXPECT_FALSE(model.runs().jobs().first()->stopped());

    // Lets the blocking work leave its loop, after which the lane can settle and the model counts
    // as idle.
    model.runs().jobs().first()->cancel();
    settle(model.lane());
    EXPECT_TRUE(model.runs().jobs().isEmpty());

    model.connection().reconnect();
    settle(model.lane());
    EXPECT_NE(model.connection().session(), session) << "when idle, reconnect starts over";
    EXPECT_EQ(rig.opener.calls().size(), 2);
    EXPECT_TRUE(model.connection().info().has_value());
}

// An opening under way finishes before reconnect may start over: here the phone goes while it
// opens, and the loop must still see the change and let go of what the opening made.
TEST_F(Loop, ReconnectWhileAnOpeningIsPendingDoesNothing) {
    rig.opener.hold();
    rig.bus.attach({pixel});
    model.connection().poll();
    ASSERT_TRUE(model.connection().pending());
    const QUuid session = model.connection().session();
    model.connection().reconnect();
    // The opening goes on under the same session, as if the request had not been made.
    EXPECT_TRUE(model.connection().pending());
    EXPECT_EQ(model.connection().session(), session);

    rig.bus.attach({});
    rig.opener.release();
    settle(model.lane());
    // A count of one shows that the refused request was not queued up to run after the opening.
    EXPECT_EQ(rig.opener.calls().size(), 1);
    EXPECT_NE(model.connection().session(), session) << "the phone that went is a change of link";
    EXPECT_EQ(model.lane().phone, nullptr) << "the opened phone is released";
    EXPECT_EQ(model.connection().status(), QStringLiteral("Waiting for USB"));
}

TEST_F(Loop, StartListensPollsAndTicks) {
    rig.bus.attach({pixel});
    // Sets up three things that are checked in turn: the listener on the bus, one poll at once,
    // and a timer for later polls.
    model.connection().start();
    EXPECT_EQ(rig.listeners, 1);
    EXPECT_TRUE(model.connection().pending()) << "start polls once";
    settle(model.lane());
    EXPECT_TRUE(model.connection().info().has_value());

    rig.bus.attach({});
    ASSERT_TRUE(rig.plugged);
    // Calls the registered listener directly, as the bus would on a plug event. The status must
    // change within the call, without waiting for the timer.
    rig.plugged();
    EXPECT_EQ(model.connection().status(), QStringLiteral("Waiting for USB"));

    rig.bus.attach({pixel});
    // Neither poll nor the listener is called this time, so only the timer can find the phone.
    // Either state will do, because the opening may be finished before it is looked at.
    EXPECT_TRUE(waitUntil(
        [&] { return model.connection().pending() || model.connection().info().has_value(); },
        4000))
        << "the timer polls by itself";

    settle(model.lane());
    ASSERT_TRUE(model.connection().info().has_value());
    // Drops the listener at once, but the phone belongs to the lane and is only gone after that
    // has settled.
    model.connection().stop();
    EXPECT_FALSE(rig.plugged) << "the listener is dropped";
    settle(model.lane());
    EXPECT_EQ(model.lane().phone, nullptr) << "the lane's phone is released";
    const int openings = int(rig.opener.calls().size());
    rig.bus.attach({});
    // Real time, not the manual clock, because the timer runs on the event loop. The phone was
    // detached before the wait, so a timer still running would change the status to "Waiting for
    // USB".
    QTest::qWait(1700);
    EXPECT_EQ(model.connection().status(), QStringLiteral("USB connected"))
        << "no timer after stop";
    EXPECT_EQ(rig.opener.calls().size(), openings);
}
