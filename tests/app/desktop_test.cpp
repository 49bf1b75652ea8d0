// The desktop's services: notifications and the file manager over a private session bus, and the
// rules for when Ferrily notifies at all.
#include "app/services/announcer.h"
#include "app/services/file_manager.h"
#include "app/services/notifier.h"
#include "model/model.h"
#include "model/settings.h"
#include "phone/job.h"
#include "phone/transfer_error.h"
#include "tests/app/desktop_services.h"
#include "tests/model/fakes.h"
#include "tests/support/test_support.h"
#include "transfer/copier.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace ferrily::test {
namespace {

// Points the notifier at the bus's client name while the fake service answers on the server name,
// so each plays its own side.
class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This test must come first: without a bus the fake is unregistered, and the assertion
        // would fail where a skip is wanted.
        if (!bus.ready())
            GTEST_SKIP() << "no dbus-daemon on this machine";
        ASSERT_TRUE(service.registered());
        DesktopNotifier::useBus(bus.client());
    }
    // The bus choice is static and would otherwise carry over into later tests.
    void TearDown() override { DesktopNotifier::useBus({}); }

    // The order matters, because service is constructed from bus.
    PrivateBus bus;
    FakeNotifications service{bus};
};

TEST_F(NotifierTest, ShowsTheNoteAsTheProgramWithItsButtons) {
    DesktopNotifier notifier;
    // The fields are summary, body, category, what choosing the note runs, the button's label and
    // what the button runs.
    notifier.notify({QStringLiteral("Copy finished"),
                     QStringLiteral("3 files copied"),
                     QStringLiteral("transfer.complete"),
                     {},
                     QStringLiteral("Show in Folder"),
                     [] {}});
    // The call crosses the bus, so its arrival has to be awaited. The assertion also protects
    // constFirst() from an empty list.
    ASSERT_TRUE(waitUntil([&] { return service.shown.size() == 1; }));
    const FakeNotifications::Shown& shown = service.shown.constFirst();
    EXPECT_EQ(shown.app, QStringLiteral("Ferrily"));
    EXPECT_EQ(shown.icon, QStringLiteral("org.ferrily.Ferrily"));
    EXPECT_EQ(shown.summary, QStringLiteral("Copy finished"));
    EXPECT_EQ(shown.body, QStringLiteral("3 files copied"));
    // Actions alternate between key and label. The keys are what comes back in ActionInvoked,
    // "default" for the note itself and "action" for its button.
    EXPECT_EQ(shown.actions,
              (QStringList{QStringLiteral("default"), QStringLiteral("Show Ferrily"),
                           QStringLiteral("action"), QStringLiteral("Show in Folder")}));
    EXPECT_EQ(shown.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("org.ferrily.Ferrily"));
    EXPECT_EQ(shown.hints.value(QStringLiteral("category")).toString(),
              QStringLiteral("transfer.complete"));

    notifier.notify({QStringLiteral("Files received"), {}, {}, {}, {}, {}});
    ASSERT_TRUE(waitUntil([&] { return service.shown.size() == 2; }));
    EXPECT_EQ(service.shown[1].actions,
              (QStringList{QStringLiteral("default"), QStringLiteral("Show Ferrily")}))
        << "no extra button without a label";
}

TEST_F(NotifierTest, ChoosingANoteOrItsButtonRunsWhatItWasGivenOnce) {
    DesktopNotifier notifier;
    // One counter for each note and callback shows not only that something ran but which one.
    int chosen[2] = {0, 0};
    int acted[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
        notifier.notify({QStringLiteral("Copy finished"),
                         {},
                         {},
                         [&chosen, i] { ++chosen[i]; },
                         QStringLiteral("Show in Folder"),
                         [&acted, i] { ++acted[i]; }});
    ASSERT_TRUE(waitUntil([&] { return service.shown.size() == 2; }));
    // The fake records a note before its reply with the id has travelled back. Settling gives the
    // notifier the chance to learn the ids that the signals below use.
    settleMain();

    // Ids are the list size plus 40, so the two notes have 41 and 42.
    service.invoke(42, QStringLiteral("action")); // the second note's button
    ASSERT_TRUE(waitUntil([&] { return acted[1] == 1; }));
    service.invoke(41, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return chosen[0] == 1; }));
    // A note acts once; a closed one, an unknown id and an unknown key do nothing.
    service.invoke(42, QStringLiteral("default"));
    service.invoke(99, QStringLiteral("default"));
    service.close(41);
    service.invoke(41, QStringLiteral("action"));
    // The condition never holds, so this waits out its whole limit. That is how the test gives
    // unwanted callbacks time to show up.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(chosen[0], 1);
    EXPECT_EQ(chosen[1], 0);
    EXPECT_EQ(acted[0], 0);
    EXPECT_EQ(acted[1], 1);
}

TEST(Notifier, WithoutTheServiceNothingHappens) {
    PrivateBus bus;
    if (!bus.ready())
        GTEST_SKIP() << "no dbus-daemon on this machine";
    // Two ways of having no service: a working bus on which nobody owns the name, and a connection
    // name that does not exist.
    for (const QString& name : {bus.client(), QStringLiteral("ferrily-no-such-bus")}) {
        SCOPED_TRACE(name.toStdString());
        DesktopNotifier::useBus(name);
        bool chosen = false;
        {
            // The inner block destroys the notifier before the check, so its destruction is
            // covered as well.
            DesktopNotifier notifier;
            notifier.notify(
                {QStringLiteral("Copy finished"), {}, {}, [&] { chosen = true; }, {}, {}});
            waitUntil([] { return false; }, 300);
        }
        EXPECT_FALSE(chosen);
    }
    // There is no fixture here to restore the default bus.
    DesktopNotifier::useBus({});
}

class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.ready())
            GTEST_SKIP() << "no dbus-daemon on this machine";
        ASSERT_TRUE(dir.isValid());
        FileManager::useBus(bus.client());
        // The opener stands in for the desktop's own way of opening a location. It reads
        // openerWorks at each call, so a test can make it fail at any point.
        FileManager::useOpener([this](const QUrl& url) {
            opened.append(url);
            return openerWorks;
        });
    }
    void TearDown() override {
        FileManager::useBus({});
        // The opener holds a pointer to this fixture and must be replaced before the fixture goes
        // away.
        FileManager::useOpener({});
    }

    // No file manager is created here, since its absence is a case of its own; tests that want one
    // build it themselves.
    PrivateBus bus;
    QTemporaryDir dir;
    QList<QUrl> opened;
    bool openerWorks = true;
    Rig rig;
};

TEST_F(FileManagerTest, TheFileManagerOpensFoldersAndSelectsFiles) {
    FakeFileManager manager(bus);
    ASSERT_TRUE(manager.registered());
    // The space and the # are there for the encoding: they must arrive as %20 and %23, as a bare #
    // would start a fragment.
    const QString file = dir.filePath(QStringLiteral("holiday photo #1.jpg"));
    writeFile(file, "x");

    const QString folder = dir.filePath(QStringLiteral("Trip"));
    ASSERT_TRUE(QDir().mkpath(folder));

    // A folder alone goes to ShowFolders, and a file goes to ShowItems.
    FileManager::reveal(rig.model->runs(), dir.path());
    FileManager::reveal(rig.model->runs(), file);
    // What a save put in the folder is selected there, folders as well as files.
    FileManager::reveal(rig.model->runs(), dir.path(), {file, folder});
    // The calls are then checked by position, so they must arrive in the order they were made.
    ASSERT_TRUE(waitUntil([&] { return manager.calls.size() == 3; }));
    EXPECT_EQ(manager.calls[0], (QStringList{QStringLiteral("ShowFolders"),
                                             QUrl::fromLocalFile(dir.path()).toString()}));
    EXPECT_EQ(manager.calls[1], (QStringList{QStringLiteral("ShowItems"),
                                             QStringLiteral("file://") + dir.path() +
                                                 QStringLiteral("/holiday%20photo%20%231.jpg")}));
    // Index 0 of a recorded call is the method's name, so [1][1] is the file's location from the
    // call before.
    EXPECT_EQ(manager.calls[2], (QStringList{QStringLiteral("ShowItems"), manager.calls[1][1],
                                             QUrl::fromLocalFile(folder).toString()}));
    // Settling first gives a late fallback the chance to appear before the opener is shown to be
    // unused.
    settleMain();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(rig.model->runs().notice().isEmpty());
}

TEST_F(FileManagerTest, WithoutAFileManagerTheFolderOpensPlainly) {
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    writeFile(file, "x");
    // Nobody owns the file manager's name in this test, so reveal has to fall back to the opener.
    FileManager::reveal(rig.model->runs(), file);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.path())) << "a file's folder opens";
    EXPECT_TRUE(rig.model->runs().notice().isEmpty());
}

TEST_F(FileManagerTest, WhenNothingCanShowItTheNoticeSaysSo) {
    // With no file manager on the bus either, both ways of showing the folder fail.
    openerWorks = false;
    // An earlier notice is put in place to show that the failure replaces it.
    rig.model->runs().setNotice(QStringLiteral("3 files copied"));
    FileManager::reveal(rig.model->runs(), dir.path());
    ASSERT_TRUE(waitUntil([&] { return rig.model->runs().problem(); }));
    EXPECT_EQ(rig.model->runs().notice(),
              QStringLiteral("No file manager could open ") + dir.path() + u'.');

    // A text that no program opens is shown in its folder instead, and failing that, said.
    FakeFileManager manager(bus);
    ASSERT_TRUE(manager.registered());
    const QString guide = dir.filePath(QStringLiteral("Quick Start.txt"));
    writeFile(guide, "x");
    // The first half left a notice and a problem behind; without this reset the last check would
    // fail on the old problem.
    rig.model->runs().setNotice({});
    rig.model->runs().setProblem(false);
    // The opener still fails, so the file cannot be launched and is selected in the file manager
    // instead.
    FileManager::launch(rig.model->runs(), guide);
    ASSERT_TRUE(waitUntil([&] { return manager.calls.size() == 1; }));
    EXPECT_EQ(manager.calls[0].constFirst(), QStringLiteral("ShowItems"));
    settleMain();
    EXPECT_FALSE(rig.model->runs().problem());
}

TEST_F(FileManagerTest, AFileNoProgramOpensIsSaidInTheNotice) {
    openerWorks = false;
    const QString guide = dir.filePath(QStringLiteral("Quick Start.txt"));
    writeFile(guide, "x");
    FileManager::launch(rig.model->runs(), guide);
    ASSERT_TRUE(waitUntil([&] { return rig.model->runs().problem(); }));
    EXPECT_EQ(rig.model->runs().notice(), QStringLiteral("No program could open ") + guide + u'.');
    // The file itself is tried first and its folder second. The notice appears once both have
    // failed and names the file.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(guide), QUrl::fromLocalFile(dir.path())}));
}

class RecordingNotifier final : public Notifier {
public:
    // The whole note is kept, callbacks included, so tests can press its button or choose it
    // themselves.
    void notify(Note note) override { notes.append(std::move(note)); }
    QList<Note> notes;
};

class AnnouncerTest : public ::testing::Test {
protected:
    // The phone is connected before the test body starts, because copy() runs in the connection's
    // session.
    AnnouncerTest() { phone = rig.connect(); }

    Model& model() { return *rig.model; }

    // One transfer run that takes the given time and ends as asked.
    enum class End { done, failed, stopped };
    void copy(double seconds, End end, const std::optional<QString>& save = std::nullopt,
              bool share = false, const QList<Item>& items = {}) {
        model().runs().run(
            model().connection().session(), QStringLiteral("Copying to this computer"), save, {},
            [this, seconds, end, share, save, items](Copier& copier) -> std::optional<QList<Item>> {
                // Moving the manual clock from inside the work makes the run seem to last this
                // long without any real waiting.
                clock.advance(seconds);
                if (save && !items.isEmpty())
                    copier.download(items, *save, 0);
                // A receipt stored during the run is what makes the announcer treat it as an
                // arrival.
                if (share)
                    rig.settings.setLatestReceipt({5, true, clock.now()});
                if (end == End::failed)
                    throw TransferError(QStringLiteral("The phone stopped answering."));
                // Both endings throw TransferError; the cancelled job is what sets a stop apart
                // from a failure.
                if (end == End::stopped) {
                    // Stop pressed mid-copy: the engine fails at its next check.
                    copier.job().cancel();
                    throw TransferError(QStringLiteral("Copy stopped. Completed files were kept."));
                }
                return std::nullopt;
            });
        // The work ends on the lane and its results are then handled in the main loop, so the two
        // are settled in that order.
        settle(model().lane());
        settleMain();
    }

    ManualClock clock;
    Rig rig;
    TestPhone* phone = nullptr;
    RecordingNotifier notifier;
    bool attending = false;
    int forwards = 0;
    QList<QStringList> revealed;
    // Declared last because it is built from members above it. The attending lambda reads the flag
    // when called, so a test can change it between copies.
    Announcer announcer{model().runs(),
                        model().settings(),
                        notifier,
                        [this] { return attending; },
                        [this] { ++forwards; },
                        [this](const QString& folder, const QStringList& items) {
                            revealed.append(QStringList{folder} + items);
                        }};
};

TEST_F(AnnouncerTest, ALongCopyEndingOutOfSightIsAnnouncedByHowItEnded) {
    struct Case {
        const char* name;
        End end;
        const char* summary;
        const char* category;
    };
    const QList<Case> cases{
        {"done", End::done, "Copy finished", "transfer.complete"},
        {"failed", End::failed, "Copy failed", "transfer.error"},
        {"stopped", End::stopped, "Copy stopped", "transfer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The notifier is shared by the cases, so the previous note must go before this one is
        // counted.
        notifier.notes.clear();
        // One second over the limit is enough to count as long; the next test uses one second
        // under it.
        copy(Announcer::longCopy + 1, c.end);
        ASSERT_EQ(notifier.notes.size(), 1);
        const Note& note = notifier.notes.constFirst();
        EXPECT_EQ(note.summary, QString::fromUtf8(c.summary));
        EXPECT_EQ(note.category, QString::fromUtf8(c.category));
        EXPECT_EQ(note.body, model().runs().notice()) << "the notice line, as the window shows it";
        EXPECT_FALSE(note.body.isEmpty());
    }
}

TEST_F(AnnouncerTest, NothingIsAnnouncedWhenTheUserWouldSeeItAnyway) {
    struct Case {
        const char* name;
        double seconds;
        bool attending;
        bool quiet;
    };
    // Each case departs in one respect from a copy that would be announced, so a missing note can
    // be traced to that condition.
    const QList<Case> cases{
        {"short copy", Announcer::longCopy - 1, false, false},
        {"window in front", Announcer::longCopy + 1, true, false},
        {"turned off", Announcer::longCopy + 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attending = c.attending;
        rig.settings.setQuietNotifications(c.quiet);
        copy(c.seconds, End::done);
        EXPECT_TRUE(notifier.notes.isEmpty());
    }
}

TEST_F(AnnouncerTest, ArrivedSharesAreAnnouncedEvenQuicklyWithTheFolderToShow) {
    const QString folder = rig.dir.path();
    // A run this short is not announced by itself, as the second copy below shows, so the receipt
    // must be the cause of the note.
    copy(0.2, End::done, folder, true);
    ASSERT_EQ(notifier.notes.size(), 1);
    // Taking the note out empties the list, so the last check speaks for the second copy alone.
    Note note = notifier.notes.takeFirst();
    EXPECT_EQ(note.summary, QStringLiteral("Files received"));
    EXPECT_EQ(note.actionLabel, QStringLiteral("Show in Folder"));
    note.action();
    // The list holds the folder and nothing after it, because copy() was given no items to
    // download.
    EXPECT_EQ(revealed, (QList<QStringList>{{folder}})) << "the work placed nothing itself";
    note.chosen();
    EXPECT_EQ(forwards, 1);

    // The next quick copy is no arrival: the mark belonged to the batch before.
    copy(0.2, End::done, folder);
    EXPECT_TRUE(notifier.notes.isEmpty());
}

// One file received is named; several, or a folder, are "Files received".
TEST_F(AnnouncerTest, OneReceivedFileIsNamed) {
    phone->addFile(QStringLiteral("holiday_photo.jpg"), "jpeg");
    phone->addFile(QStringLiteral("notes.txt"), "no");
    phone->addFolder(QStringLiteral("Album"));
    // The items come from the phone, so the run downloads real entries and the announcer can tell
    // what was placed.
    const Item photo = *phone->find(QStringLiteral("holiday_photo.jpg"));
    const Item notes = *phone->find(QStringLiteral("notes.txt"));
    const Item album = *phone->find(QStringLiteral("Album"));
    struct Case {
        const char* what;
        QList<Item> items;
        QString summary;
    };
    // The album is a single item like the photo, which shows that the count alone does not decide
    // the wording.
    const QList<Case> cases{
        {"one file", {photo}, QStringLiteral("holiday_photo.jpg received")},
        {"two files", {photo, notes}, QStringLiteral("Files received")},
        {"a folder", {album}, QStringLiteral("Files received")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps the second photo from meeting the copy left by the
        // first.
        QTemporaryDir into;
        notifier.notes.clear();
        copy(0.2, End::done, into.path(), true, c.items);
        ASSERT_EQ(notifier.notes.size(), 1) << model().runs().notice().toStdString();
        EXPECT_EQ(notifier.notes.constFirst().summary, c.summary);
    }
}

TEST_F(AnnouncerTest, AFailedCopyOffersNoFolder) {
    // A destination is given, so the missing button is due to the failure and not to the lack of a
    // folder.
    copy(Announcer::longCopy + 1, End::failed, rig.dir.path());
    ASSERT_EQ(notifier.notes.size(), 1);
    EXPECT_TRUE(notifier.notes[0].actionLabel.isEmpty());
    // The callback must be empty along with the label, so that nothing is left to run.
    EXPECT_FALSE(static_cast<bool>(notifier.notes[0].action));
}

} // namespace
} // namespace ferrily::test
