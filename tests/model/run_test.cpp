/*
 * Exercises copying between a phone and this computer and checks what the model shows for it: the
 * outcome notice, the problem flag, the progress line, the job list, the last save and the
 * re-reads of the phone. A test usually fills next with files and calls plugIn(), after which that
 * phone is reached through phone. It then starts a run with a queued panel answer, an upload or a
 * promise. The run's work goes through a lane: closing the gate holds it there, so queued runs,
 * batches and cancellations can be checked in a fixed order, and settle() lets it finish. What the
 * starting call sets at once is therefore asserted before settle(), and the outcome after it.
 */
#include "phone/file_error.h"
#include "phone/job.h"
#include "tests/model/runs_fixture.h"
#include "tests/support/private_bus.h"
#include "transfer/sleep_guard.h"

#include <QDir>
#include <QFileInfo>

using namespace ferrily;
using namespace ferrily::test;

namespace {

// Builds the expected text with the separator the model uses, so a test lists the pieces of a
// notice or progress line and also pins their order.
QString line(const QStringList& pieces) {
    return pieces.join(separator);
}

const QString stoppedText = QStringLiteral("Copy stopped. Completed files were kept.");
const QString cableText =
    QStringLiteral("Cable disconnected during a copy. Check for incomplete files on your phone.");

// What a run's completion was called with: empty for success, else the error's text.
struct Completions {
    // Entries are added in the order the completions are called, so with runs queued one after
    // another the index tells which run an entry belongs to.
    QStringList seen;
    // Gives out a callback that records into this object. It captures this, so the object has to
    // outlive the runs it is handed to; as a fixture member it lasts for the whole test body.
    Runs::Completion take() {
        return [this](const std::exception_ptr& error) {
            if (!error) {
                seen.append(QString());
                return;
            }
            try {
                // An exception_ptr can't be inspected directly, so it is thrown again to reach the
                // exception, and describe() turns that into the text a user would read.
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                seen.append(describe(e));
            }
        };
    }
};

// Adds a shared drag-out scenario to the fixture and the values its tests compare against
// afterwards.
class RunTest : public RunsFixture {
protected:
    // Three drag-outs to the same folder in one batch; the one named failing fails on the phone.
    void dragOutThree(const QString& failing) {
        const QList<Item> items = downloadFiles({{QStringLiteral("a.txt"), "aaaa"},
                                                 {QStringLiteral("b.txt"), "bbbbbb"},
                                                 {QStringLiteral("c.txt"), "cc"}});
        // The failure is set on next, before plugIn(), so it is in place when the phone is
        // connected. It is tied to one file name, and the other two files copy normally.
        next->inject({.call = TestPhone::Call::receive,
                      .name = failing,
                      .sentence = QStringLiteral("Couldn’t read ") + failing +
                                  QStringLiteral(" on the phone.")});
        plugIn();
        const QString out = folder(QStringLiteral("Finder"));
        // Counted after plugging in, so the listing that opens the phone is not mistaken for a
        // re-read after the batch.
        listsBefore = phone->lists();
        // With the lane held, the first run can't end before the third is queued. Otherwise the
        // drag-outs could fall into separate batches, and the rules about a failure within one
        // batch would not be tested.
        gate.close(lane());
        for (const Item& item : items)
            model().runs().promise({item}, {out + QLatin1Char('/') + item.name},
                                   Runs::Landing::target, model().connection().session(),
                                   completions.take());
        // ASSERT_EQ returns from the function it stands in, which is why this helper returns void.
        // Three jobs at this point prove that the drag-outs overlap.
        ASSERT_EQ(model().runs().jobs().size(), 3);
        gate.open();
        settle();
        finder = out;
    }

    // Outcomes of the drag-outs, in the order they ended.
    Completions completions;
    // The folder the drag-outs went to; set once the batch has settled.
    QString finder;
    // The phone's listing count just before the batch, so a test can tell a re-read (one more)
    // from none.
    int listsBefore = 0;
};

} // namespace

// The last save's folder belongs to its notice: a browse that clears the notice forgets it, one
// that keeps the notice keeps it.
TEST_F(RunTest, ABrowseForgetsTheLastSaveWithItsNotice) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.bin"), QByteArray(10, 'a')}});
    plugIn();
    const QString out = folder(QStringLiteral("Saved"));
    // Each pass selects and saves again, so both start with a notice, a last save and last items
    // that the browse can keep or drop.
    for (const bool keepNotice : {true, false}) {
        SCOPED_TRACE(keepNotice ? "keeping the notice" : "clearing the notice");
        select(items);
        // A panel uses up one queued answer, so the folder is queued again in each pass; with none
        // left the panel counts as cancelled.
        panels->folders.push_back(out);
        model().runs().chooseSave();
        settle();
        ASSERT_EQ(model().runs().lastSave(), out);
        const QString notice = model().runs().notice();
        model().browsing().browse(std::nullopt, std::nullopt, false, keepNotice);
        settle();
        EXPECT_EQ(model().runs().notice(), keepNotice ? notice : QString());
        // The folder and the item list share the notice's fate: with keepNotice true both are
        // still there, with false both are gone.
        EXPECT_EQ(model().runs().lastSave().has_value(), keepNotice);
        EXPECT_EQ(model().runs().lastItems().isEmpty(), !keepNotice);
    }
}

TEST_F(RunTest, ThreeFilesOfAMillionBytesShowCountSizeAndFolder) {
    // Three files of 1,000,000 bytes are shown as 3 MB, so sizes are counted in decimal units; in
    // binary units the same total would come to about 2.86.
    const QList<Item> items =
        downloadFiles({{QStringLiteral("a.bin"), QByteArray(1'000'000, 'a')},
                       {QStringLiteral("b.bin"), QByteArray(1'000'000, 'b')},
                       {QStringLiteral("c.bin"), QByteArray(1'000'000, 'c')}});
    plugIn();
    select(items);
    const QString out = folder(QStringLiteral("Saved"));
    panels->folders.push_back(out);
    const int listsBefore = phone->lists();

    model().runs().chooseSave();
    ASSERT_EQ(panels->asked.size(), 1);
    EXPECT_EQ(panels->asked[0].prompt, QStringLiteral("Copy here"));
    // Checked before settle(): the job and the progress line exist as soon as the panel is
    // confirmed, and both are gone once the run has ended.
    EXPECT_EQ(model().runs().transfer(), QStringLiteral("Copying to this computer"));
    EXPECT_EQ(model().runs().jobs().size(), 1);
    settle();

    EXPECT_EQ(model().runs().notice(), line({QStringLiteral("3 files copied"),
                                             QStringLiteral("3 MB"), QStringLiteral("Saved")}));
    EXPECT_FALSE(model().runs().problem());
    EXPECT_EQ(model().runs().lastSave(), out);
    // The saved paths are listed in full and in the order the items were selected.
    EXPECT_EQ(model().runs().lastItems(),
              (QStringList{out + QStringLiteral("/a.bin"), out + QStringLiteral("/b.bin"),
                           out + QStringLiteral("/c.bin")}));
    EXPECT_TRUE(model().runs().jobs().isEmpty());
    EXPECT_EQ(model().runs().transfer(), QString());
    EXPECT_FALSE(model().runs().fraction().has_value());
    for (const char c : {'a', 'b', 'c'})
        EXPECT_EQ(readFile(out + QStringLiteral("/%1.bin").arg(QLatin1Char(c))),
                  QByteArray(1'000'000, c));

    // The progress line names each file with its number; it is empty once the batch ends.
    EXPECT_TRUE(transfers.contains(line({QStringLiteral("Copying to this computer"),
                                         QStringLiteral("1"), QStringLiteral("a.bin")})))
        << transfers.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(transfers.contains(line({QStringLiteral("Copying to this computer"),
                                         QStringLiteral("3"), QStringLiteral("c.bin")})));
    // The last recorded progress text has to be the empty one; a late progress update after the
    // end would leave a stale line on screen.
    EXPECT_EQ(transfers.last(), QString());
    EXPECT_EQ(phone->lists(), listsBefore) << "a successful save re-read the folder";
    EXPECT_EQ(phone->refreshes(), 0) << "a save leaves the phone's storage as it was";
}

TEST_F(RunTest, AnEmptyFolderSavesAsFolderCopied) {
    const quint32 download = next->addFolder(QStringLiteral("Download"));
    next->addFolder(QStringLiteral("Empty"), download);
    // Looked up on next, before it is plugged in. The folder was added just above, so the optional
    // holds a value.
    const Item empty = *next->find(QStringLiteral("Empty"), download);
    plugIn();
    select({empty});
    const QString out = folder(QStringLiteral("Saved"));
    panels->folders.push_back(out);
    model().runs().chooseSave();
    settle();

    // With no files inside there is no count or size to give, so the notice has just two pieces:
    // what was copied and where to.
    EXPECT_EQ(model().runs().notice(),
              line({QStringLiteral("Folder copied"), QStringLiteral("Saved")}));
    EXPECT_FALSE(model().runs().problem());
    const QFileInfo made(out + QStringLiteral("/Empty"));
    // This check has to stand beside the next one, because QDir::isEmpty() is also true for a
    // folder that doesn't exist.
    EXPECT_TRUE(made.isDir());
    EXPECT_TRUE(QDir(made.filePath()).isEmpty());
}

TEST_F(RunTest, ANameInUseKeepsBothCopies) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.jpg"), "new!!"}});
    const QString received = model().preferences().destination();
    // Takes the name a.jpg in the receiving folder before the save, so the incoming file has to
    // find another one.
    writeFile(received + QStringLiteral("/a.jpg"), "old");
    plugIn();
    select(items);

    // Saves straight to the receiving folder from the preferences, without asking in a panel.
    model().runs().saveSelection();
    EXPECT_EQ(model().runs().transfer(), QStringLiteral("Saving to Received"));
    settle();

    // The size is that of the incoming file alone, "new!!" with 5 bytes. The remark about both
    // copies stands between the size and the folder.
    EXPECT_EQ(model().runs().notice(),
              line({QStringLiteral("1 file copied"), QStringLiteral("5 bytes"),
                    QStringLiteral("Kept both copies"), QStringLiteral("Received")}));
    EXPECT_EQ(model().runs().lastSave(), received);
    // The file that was there first keeps its name and content; the newcomer gets the number,
    // a.jpg becoming a (2).jpg.
    EXPECT_EQ(readFile(received + QStringLiteral("/a.jpg")), QByteArray("old"));
    EXPECT_EQ(readFile(received + QStringLiteral("/a (2).jpg")), QByteArray("new!!"));
}

// A name made safe for where it goes is not a second copy, and the notice says which it was.
TEST_F(RunTest, ANameOnlyMadeSafeIsReportedAsRenamedNotAsBothCopies) {
    // taken.txt and x-y.txt are on the phone to be in the way of the uploads below, and a:b.txt is
    // there for the save at the end.
    const QList<Item> items = downloadFiles({{QStringLiteral("a:b.txt"), "ab"},
                                             {QStringLiteral("taken.txt"), "t"},
                                             {QStringLiteral("x-y.txt"), "xy"}});
    plugIn();
    const QString local = folder(QStringLiteral("Local"));
    writeFile(local + QStringLiteral("/<b>bold.txt"), "bold");
    writeFile(local + QStringLiteral("/taken.txt"), "new");
    writeFile(local + QStringLiteral("/x?y.txt"), "mapped");

    struct Case {
        const char* what;
        QString sent;
        QString arrives;
        QString tail;
    };
    // In the first row < and > each become a hyphen, and -b-bold.txt is free. In the last, x?y.txt
    // becomes x-y.txt, which the phone already has, so it is numbered to x-y (2).txt. The cleaned
    // name is thus the one compared with the names in use, and when both changes apply the notice
    // reports the second copy.
    const QList<Case> cases{
        {"only made safe", QStringLiteral("<b>bold.txt"), QStringLiteral("-b-bold.txt"),
         QStringLiteral("Renamed for the phone")},
        {"only numbered", QStringLiteral("taken.txt"), QStringLiteral("taken (2).txt"),
         QStringLiteral("Kept both copies")},
        {"made safe onto a name in use", QStringLiteral("x?y.txt"), QStringLiteral("x-y (2).txt"),
         QStringLiteral("Kept both copies")},
    };
    // The folder being shown is where an upload goes when it names neither a shortcut nor a folder
    // row.
    const quint32 download = model().browsing().path().last().id;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model().runs().upload({local + u'/' + c.sent}, std::nullopt, std::nullopt);
        settle();
        EXPECT_FALSE(model().runs().problem()) << model().runs().notice().toStdString();
        // Dropping the first two pieces, count and size, must leave exactly one. That also shows
        // that a send names no folder and gives one remark, not two.
        EXPECT_EQ(model().runs().notice().split(separator).mid(2), QStringList{c.tail});
        EXPECT_TRUE(phone->find(c.arrives, download).has_value());
    }

    // Saved to this computer, a phone name with a colon is made safe there too.
    select({items.first()});
    model().runs().saveSelection();
    settle();
    // The wording differs from the one for the phone: it speaks of names that work on this
    // computer, and the receiving folder follows it.
    EXPECT_EQ(model().runs().notice(),
              line({QStringLiteral("1 file copied"), QStringLiteral("2 bytes"),
                    QStringLiteral("Names changed to work on this computer"),
                    QStringLiteral("Received")}));
    EXPECT_EQ(readFile(model().preferences().destination() + QStringLiteral("/a-b.txt")),
              QByteArray("ab"));
}

TEST_F(RunTest, ThreeDragOutsMakeOneBatchThatClearsTheNoticeOnce) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.txt"), "aaaa"},
                                             {QStringLiteral("b.txt"), "bbbbbb"},
                                             {QStringLiteral("c.txt"), "cc"}});
    plugIn();
    // An old failure is put on show so that the first run of the batch has something to clear.
    model().runs().setNotice(QStringLiteral("Earlier outcome"));
    model().runs().setProblem(true);
    const QString out = folder(QStringLiteral("Finder"));
    gate.close(lane());
    // A listing in progress is cancelled by the first run, so it does not count for the last.
    model().browsing().browse(std::nullopt, std::nullopt, false, true);
    ASSERT_TRUE(model().browsing().loading());
    // Read while the listing is still held. If the cancelled listing reached the phone after all,
    // the comparison at the end would find one more.
    const int listsBefore = phone->lists();

    model().runs().promise({items[0]}, {out + QStringLiteral("/a.txt")}, Runs::Landing::target,
                           model().connection().session(), completions.take());
    // No work has run yet, so promise() itself clears the old outcome, ends the listing and sets
    // the progress line.
    EXPECT_EQ(model().runs().notice(), QString());
    EXPECT_FALSE(model().runs().problem());
    EXPECT_FALSE(model().browsing().loading());
    EXPECT_EQ(model().runs().transfer(), QStringLiteral("Copying to your file manager"));

    // A notice shown after the batch began stays until a run ends.
    model().runs().setNotice(QStringLiteral("marker"));
    model().runs().promise({items[1]}, {out + QStringLiteral("/b.txt")}, Runs::Landing::target,
                           model().connection().session(), completions.take());
    model().runs().promise({items[2]}, {out + QStringLiteral("/c.txt")}, Runs::Landing::target,
                           model().connection().session(), completions.take());
    // The second and third run join a batch already under way and therefore leave the notice
    // alone; clearing it for each run could wipe out an earlier run's failure.
    EXPECT_EQ(model().runs().notice(), QStringLiteral("marker"));
    EXPECT_EQ(model().runs().jobs().size(), 3);

    gate.open();
    settle();
    EXPECT_EQ(completions.seen, QStringList({QString(), QString(), QString()}));
    // A success notice describes its own run, not the batch: the last one copied c.txt with 2
    // bytes, while the batch came to 3 files and 4 + 6 + 2 = 12 bytes.
    EXPECT_EQ(model().runs().notice(), line({QStringLiteral("1 file copied"),
                                             QStringLiteral("2 bytes"), QStringLiteral("Finder")}));
    EXPECT_EQ(model().runs().lastSave(), out);
    EXPECT_EQ(readFile(out + QStringLiteral("/b.txt")), QByteArray("bbbbbb"));
    EXPECT_EQ(phone->lists(), listsBefore) << "the folder was re-read after successful drag-outs";
    EXPECT_TRUE(model().runs().jobs().isEmpty());
    EXPECT_EQ(model().runs().transfer(), QString());
}

TEST_F(RunTest, AFailureIsNotHiddenByALaterSuccess) {
    dragOutThree(QStringLiteral("b.txt"));
    const QString failure = QStringLiteral("Couldn’t read b.txt on the phone.");
    // The runs are judged one by one: the failure of b.txt neither stops c.txt nor reaches its
    // completion.
    EXPECT_EQ(completions.seen, QStringList({QString(), failure, QString()}));
    // The success of c.txt comes after the failure, yet the failure's text and its problem flag
    // stay on show.
    EXPECT_EQ(model().runs().notice(), failure);
    EXPECT_TRUE(model().runs().problem());
    // The success before the failure had set it; the failure and the later success leave it.
    EXPECT_EQ(model().runs().lastSave(), finder);
    EXPECT_TRUE(QFileInfo::exists(finder + QStringLiteral("/c.txt")));
    // A failed copy leaves nothing under the target name that could pass for a finished file.
    EXPECT_FALSE(QFileInfo::exists(finder + QStringLiteral("/b.txt")));
    EXPECT_EQ(phone->lists(), listsBefore) << "the last run succeeded, so nothing is re-read";
}

TEST_F(RunTest, ABatchWhoseLastRunFailsReReadsTheFolder) {
    dragOutThree(QStringLiteral("c.txt"));
    EXPECT_EQ(model().runs().notice(), QStringLiteral("Couldn’t read c.txt on the phone."));
    EXPECT_TRUE(model().runs().problem());
    // Exactly one re-read for the batch. In the test before, the failure is in the middle and
    // there is none, so the last run's outcome decides.
    EXPECT_EQ(phone->lists(), listsBefore + 1);
    EXPECT_EQ(model().browsing().components(), QStringList{QStringLiteral("Download")});
    EXPECT_EQ(model().runs().notice(), QStringLiteral("Couldn’t read c.txt on the phone."))
        << "the re-read keeps the notice";
}

TEST_F(RunTest, ARunWhosePhoneChangedLeavesTheNewStateAlone) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.txt"), "aaaa"}});
    plugIn();
    const QString out = folder(QStringLiteral("Finder"));
    // Keeps the copy waiting in the lane, so the phone is unplugged while its run is unfinished.
    gate.close(lane());
    model().runs().promise({items[0]}, {out + QStringLiteral("/a.txt")}, Runs::Landing::target,
                           model().connection().session(), completions.take());
    unplug();
    // Unplugging during a copy reports the cable at once, without waiting for the run to end.
    ASSERT_EQ(model().runs().notice(), cableText);
    ASSERT_FALSE(model().connection().info().has_value());
    EXPECT_EQ(model().runs().jobs().size(), 1) << "the run removes its own job when it ends";

    gate.open();
    settle();
    // The drag's receiver is told that the copy stopped, while the notice checked below keeps the
    // cable text. A run that ends after its phone is gone still answers its completion but must
    // not write over the newer state.
    EXPECT_EQ(completions.seen, QStringList{stoppedText});
    EXPECT_TRUE(model().runs().jobs().isEmpty());
    EXPECT_EQ(model().runs().transfer(), QString());
    EXPECT_EQ(model().runs().notice(), cableText);
    EXPECT_TRUE(model().runs().problem());
    EXPECT_FALSE(model().runs().lastSave().has_value());
    EXPECT_FALSE(model().connection().info().has_value());
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/a.txt")));
}

TEST_F(RunTest, APhoneGoneBeforeTheWorkStartsIsReported) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.txt"), "aaaa"}});
    plugIn();
    Lane& l = lane();
    // This step is queued ahead of the run, so the phone is gone when the copy's turn comes
    // although the model still counts it as connected when promise() is called.
    l.post([&l] { l.phone.reset(); });
    model().runs().promise(
        {items[0]}, {folder(QStringLiteral("Finder")) + QStringLiteral("/a.txt")},
        Runs::Landing::target, model().connection().session(), completions.take());
    settle();
    const QString gone = QStringLiteral("The phone disconnected. Select your files again.");
    EXPECT_EQ(completions.seen, QStringList{gone});
    // The connection was not changed on the model's side, so here the run reports its own error as
    // the notice, with the same text its completion gets.
    EXPECT_EQ(model().runs().notice(), gone);
    EXPECT_TRUE(model().runs().problem());
}

TEST_F(RunTest, ADragOutWithoutAPhoneOrFromAnEarlierConnectionCompletesAtOnce) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.txt"), "aaaa"}});
    const QString out = folder(QStringLiteral("Finder")) + QStringLiteral("/a.txt");
    const QString reconnect = QStringLiteral("Reconnect the phone and try again.");

    // Nothing is plugged in yet. The completion is checked without settle(), so it has to be
    // called before promise() returns.
    model().runs().promise({items[0]}, {out}, Runs::Landing::target, model().connection().session(),
                           completions.take());
    EXPECT_EQ(completions.seen, QStringList{reconnect}) << "no phone connected";

    plugIn();
    // A freshly made id can't match the current connection. Items belong to the connection they
    // were dragged from, so the drag is refused even though a phone is present.
    model().runs().promise({items[0]}, {out}, Runs::Landing::target, QUuid::createUuid(),
                           completions.take());
    EXPECT_EQ(completions.seen, QStringList({reconnect, reconnect})) << "another connection's drag";
    EXPECT_TRUE(model().runs().jobs().isEmpty());
    // Gives any work queued by mistake the time to run, so the missing file proves that none was.
    settle();
    EXPECT_FALSE(QFileInfo::exists(out));
}

// The drag's staging folder gets every row in one run; the notice names no folder to show.
TEST_F(RunTest, StagedDragOutRowsAreCopiedInOneRunThatPointsNowhere) {
    const QList<Item> items =
        downloadFiles({{QStringLiteral("a.txt"), "aaaa"}, {QStringLiteral("b.txt"), "bb"}});
    plugIn();
    const QString stage = folder(QStringLiteral("Staging"));
    // Each row has its own numbered subfolder, so two rows with the same name would still get
    // different paths.
    const QStringList files{stage + QStringLiteral("/0/a.txt"), stage + QStringLiteral("/1/b.txt")};
    for (const QString& file : files)
        QDir().mkpath(QFileInfo(file).absolutePath());
    // A refused promise returns no job but still calls the completion, so the receiver isn't left
    // waiting.
    EXPECT_EQ(model().runs().promise(items, files, Runs::Landing::staging, QUuid::createUuid(),
                                     completions.take()),
              nullptr)
        << "another connection's drag";
    EXPECT_EQ(completions.seen, QStringList{QStringLiteral("Reconnect the phone and try again.")});

    const std::shared_ptr<Job> job = model().runs().promise(
        items, files, Runs::Landing::staging, model().connection().session(), completions.take());
    ASSERT_NE(job, nullptr);
    // Two rows, one job: passing the items together makes one run, unlike separate calls to
    // promise().
    EXPECT_EQ(model().runs().jobs(), QList<std::shared_ptr<Job>>{job});
    EXPECT_EQ(model().runs().transfer(), QStringLiteral("Copying to your file manager"));
    settle();

    // One entry from the refusal above and one for the whole run, not one for each row.
    EXPECT_EQ(completions.seen.size(), 2);
    EXPECT_EQ(completions.seen.last(), QString());
    EXPECT_EQ(readFile(files[0]), QByteArray("aaaa"));
    EXPECT_EQ(readFile(files[1]), QByteArray("bb"));
    // The sizes add up to 4 + 2 = 6 bytes. With the staging landing the folder piece is left out
    // and no last save is set, where a target landing gives both.
    EXPECT_EQ(model().runs().notice(),
              line({QStringLiteral("2 files copied"), QStringLiteral("6 bytes")}));
    EXPECT_FALSE(model().runs().lastSave().has_value());
}

TEST_F(RunTest, TheFreeSpaceShownIsWhatTheRefreshAfterASuccessfulRunRead) {
    // Every row starts from these figures: 1,000,000 bytes free of 8,000,000.
    const DeviceInfo opened{QStringLiteral("Pixel"), 1'000'000, 8'000'000};
    struct Row {
        const char* what;
        std::function<void(TestPhone&)> arrange;
        quint64 free;
        quint64 capacity;
        int refreshes;
    };
    // The sent file has 5 bytes, so the first row ends at 999,995. In the second the phone reports
    // 400,000 before the send, and 399,995 is expected; taking 5 from the opening figure would
    // fail there, so the number must come from the phone. The last two rows keep 1,000,000, one
    // because the reading fails and one because a failed send doesn't ask for it.
    const QList<Row> rows{
        {"the send's bytes", [](TestPhone&) {}, 1'000'000 - 5, 8'000'000, 1},
        {"another program filled the phone too",
         [](TestPhone& p) { p.setStorage(400'000, 8'000'000); }, 400'000 - 5, 8'000'000, 1},
        {"the refresh fails: the old figures stay",
         [](TestPhone& p) { p.inject({.call = TestPhone::Call::storage}); }, 1'000'000, 8'000'000,
         0},
        {"the send fails: nothing is read",
         [](TestPhone& p) { p.inject({.call = TestPhone::Call::send}); }, 1'000'000, 8'000'000, 0},
    };
    const QString local = folder(QStringLiteral("Local"));
    writeFile(local + QStringLiteral("/one.txt"), "12345");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets its own phone, so an injected failure or a changed storage figure can't
        // carry over into the next.
        auto fresh = std::make_unique<TestPhone>(opened);
        fresh->addFolder(QStringLiteral("Download"));
        row.arrange(*fresh);
        next = std::move(fresh);
        // The earlier phone has to be gone and its work settled before the new one is plugged in.
        // In the first row there is no phone yet, and the call has nothing to disconnect.
        unplug();
        settle();
        plugIn();
        panels->files.push_back({local + QStringLiteral("/one.txt")});
        model().runs().chooseSend();
        settle();
        // An ASSERT, because the lines after it read through the optional.
        ASSERT_TRUE(model().connection().info().has_value());
        EXPECT_EQ(model().connection().info()->free, row.free);
        EXPECT_EQ(model().connection().info()->capacity, row.capacity);
        EXPECT_EQ(phone->refreshes(), row.refreshes);
    }
}

TEST_F(RunTest, SendingShowsNoFolderRefreshesTheFreeSpaceAndShowsTheTarget) {
    next->addFolder(QStringLiteral("Download"));
    plugIn();
    // Taken after plugging in, as the starting point for the drop of 12 bytes expected below.
    const quint64 freeBefore = model().connection().info()->free;
    const QString local = folder(QStringLiteral("Local"));
    writeFile(local + QStringLiteral("/one.txt"), "12345");
    writeFile(local + QStringLiteral("/two.txt"), "1234567");
    // One answer with two paths stands for picking both files in a single panel.
    panels->files.push_back(
        {local + QStringLiteral("/one.txt"), local + QStringLiteral("/two.txt")});

    model().runs().chooseSend();
    ASSERT_EQ(panels->asked.size(), 1);
    EXPECT_EQ(panels->asked[0].prompt, QStringLiteral("Copy to Download"));
    EXPECT_EQ(model().runs().transfer(), QStringLiteral("Sending to phone"));
    settle();

    // 5 + 7 = 12 bytes. A send names no folder and sets no last save, since nothing arrived on
    // this computer.
    EXPECT_EQ(model().runs().notice(),
              line({QStringLiteral("2 files copied"), QStringLiteral("12 bytes")}));
    EXPECT_FALSE(model().runs().lastSave().has_value());
    ASSERT_TRUE(model().connection().info().has_value());
    EXPECT_EQ(model().connection().info()->free, freeBefore - 12);
    EXPECT_EQ(phone->refreshes(), 1) << "the run asks the phone for its storage figures again";
    EXPECT_EQ(model().browsing().components(), QStringList{QStringLiteral("Download")});
    QStringList shown;
    for (const Item& row : model().browsing().rows())
        shown.append(row.name);
    // The new files are already in the rows, so a successful send lists its target folder again,
    // which a plain save does not do.
    EXPECT_EQ(shown, QStringList({QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
}

TEST_F(RunTest, SendingToAShortcutCreatesItsFolderAndShowsIt) {
    // The phone has no folders at all here, so Music can only come from the upload.
    plugIn();
    const QString local = folder(QStringLiteral("Local"));
    writeFile(local + QStringLiteral("/song.mp3"), "la la");

    model().runs().upload({local + QStringLiteral("/song.mp3")}, Place::music, std::nullopt);
    settle();

    EXPECT_EQ(model().runs().notice(),
              line({QStringLiteral("1 file copied"), QStringLiteral("5 bytes")}));
    // Searched without a parent, which is where the shortcut's folder has to be created; the file
    // is then looked for inside it.
    const std::optional<Item> music = phone->find(QStringLiteral("Music"));
    ASSERT_TRUE(music.has_value());
    const std::optional<Item> song = phone->find(QStringLiteral("song.mp3"), music->id);
    ASSERT_TRUE(song.has_value());
    EXPECT_EQ(phone->bytes(song->id), QByteArray("la la"));
    EXPECT_EQ(model().browsing().components(), QStringList{QStringLiteral("Music")});
}

TEST_F(RunTest, WhileARunIsInProgressOnlyDragOutsStart) {
    const QList<Item> items =
        downloadFiles({{QStringLiteral("a.txt"), "aaaa"}, {QStringLiteral("b.txt"), "bb"}});
    plugIn();
    select(items);
    const QString local = folder(QStringLiteral("Local"));
    writeFile(local + QStringLiteral("/x.txt"), "x");
    const QString out = folder(QStringLiteral("Finder"));
    // Both panels have an answer ready, so a panel that opened during the run would go on to start
    // a copy instead of being cancelled.
    panels->folders.push_back(out);
    panels->files.push_back({local + QStringLiteral("/x.txt")});
    const QString destination = model().preferences().destination();

    gate.close(lane());
    // The held drag-out is the run in progress that the five calls below have to respect.
    model().runs().promise({items[0]}, {out + QStringLiteral("/a.txt")}, Runs::Landing::target,
                           model().connection().session(), completions.take());
    model().runs().chooseSave();
    model().runs().saveSelection();
    model().runs().chooseSend();
    model().runs().upload({local + QStringLiteral("/x.txt")}, std::nullopt, std::nullopt);
    model().preferences().chooseDestination();
    EXPECT_TRUE(panels->asked.isEmpty()) << "a panel opened during a run";
    // Still the first drag-out alone: the calls above are dropped, not queued for later.
    EXPECT_EQ(model().runs().jobs().size(), 1);
    model().runs().promise({items[1]}, {out + QStringLiteral("/b.txt")}, Runs::Landing::target,
                           model().connection().session(), completions.take());
    EXPECT_EQ(model().runs().jobs().size(), 2);

    gate.open();
    settle();
    EXPECT_EQ(completions.seen, QStringList({QString(), QString()}));
    // Checked after the batch has ended, so a send that had merely been put off would show up
    // here.
    EXPECT_EQ(phone->sends(), 0);
    EXPECT_EQ(model().preferences().destination(), destination);
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral("/a.txt")));
}

TEST_F(RunTest, APanelConfirmedAfterThePhoneWasUnpluggedDoesNothing) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.txt"), "aaaa"}});
    plugIn();
    select(items);
    const QString out = folder(QStringLiteral("Saved"));
    panels->folders.push_back(out);
    // The phone leaves while the panel is open, after the save was asked for. Whether there is
    // still a phone has to be checked again once the panel returns.
    panels->whileOpen = [this] { unplug(); };
    model().runs().chooseSave();
    settle();
    EXPECT_TRUE(model().runs().jobs().isEmpty());
    // No progress line ever appeared, which rules out a job that started and ended before the
    // check above.
    EXPECT_TRUE(transfers.filter(QStringLiteral("Copying")).isEmpty());
    EXPECT_TRUE(QDir(out).isEmpty());

    // Cancelling a panel does nothing either.
    panels->whileOpen = nullptr;
    model().runs().chooseSave(items);
    EXPECT_TRUE(model().runs().jobs().isEmpty());
}

TEST_F(RunTest, ASaveStartedDuringAListingCancelsItAndListsAgainAfterwards) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.txt"), "aaaa"}});
    plugIn();
    const QString out = folder(QStringLiteral("Saved"));
    panels->folders.push_back(out);
    // Held so that the listing is still in progress when the save begins.
    gate.close(lane());
    model().browsing().browse(std::nullopt, std::nullopt, false, false);
    ASSERT_TRUE(model().browsing().loading());
    const int listsBefore = phone->lists();

    model().runs().chooseSave(items);
    EXPECT_FALSE(model().browsing().loading());
    // The save gives up the listing immediately; its results would otherwise arrive in the middle
    // of the copy.
    EXPECT_EQ(model().browsing().listing(), nullptr);
    gate.open();
    settle();

    // A successful save normally reads nothing again, but here the view is missing the listing
    // that was cancelled, so the run's end makes up for it.
    EXPECT_EQ(phone->lists(), listsBefore + 1) << "only the re-read lists; the cancelled one stops";
    EXPECT_FALSE(model().browsing().loading());
    EXPECT_EQ(model().browsing().rows().size(), 1);
    EXPECT_EQ(model().runs().notice(), line({QStringLiteral("1 file copied"),
                                             QStringLiteral("4 bytes"), QStringLiteral("Saved")}))
        << "the re-read keeps the notice";
}

TEST_F(RunTest, AChosenReceivingFolderIsStoredForTheNextStart) {
    const QString before = model().preferences().destination();
    const QString chosen = folder(QStringLiteral("Elsewhere"));
    panels->folders.push_back(chosen);
    model().preferences().chooseDestination();
    ASSERT_EQ(panels->asked.size(), 1);
    EXPECT_EQ(panels->asked[0].prompt, QStringLiteral("Receive here"));
    // The panel opens at the folder in use so far.
    EXPECT_EQ(panels->asked[0].start, before);
    EXPECT_EQ(model().preferences().destination(), chosen);
    EXPECT_EQ(settings.receiveFolder(), chosen);

    model().preferences().chooseDestination(); // cancelled
    EXPECT_EQ(model().preferences().destination(), chosen);

    // A second model on the same settings object, as after a restart. It shares nothing with the
    // first but what was stored, so the folder it reports must have been written to the settings.
    const Model restarted(settings, bus, nullptr,
                          [](std::function<void()>) { return std::shared_ptr<void>(); });
    EXPECT_EQ(restarted.preferences().destination(), chosen);
}

TEST_F(RunTest, TheComputerIsKeptAwakeForTheWholeBatchOnly) {
    PrivateBus bus;
    if (!bus.ready())
        GTEST_SKIP() << "no dbus-daemon on this machine";
    FakeLogind logind(bus);
    ASSERT_TRUE(logind.registered());
    // Has to come before the first run, because the batch asks for its lock on whichever bus is
    // set by then.
    SleepGuard::useBus(bus.client());

    const QList<Item> items =
        downloadFiles({{QStringLiteral("a.txt"), "aaaa"}, {QStringLiteral("b.txt"), "bb"}});
    plugIn();
    const QString out = folder(QStringLiteral("Finder"));
    gate.close(lane());
    model().runs().promise({items[0]}, {out + QStringLiteral("/a.txt")}, Runs::Landing::target,
                           model().connection().session(), completions.take());
    model().runs().promise({items[1]}, {out + QStringLiteral("/b.txt")}, Runs::Landing::target,
                           model().connection().session(), completions.take());
    // The request travels over the bus, so the lock is waited for rather than checked at once. The
    // closed gate keeps both runs unfinished meanwhile.
    ASSERT_TRUE(waitUntil([&] { return logind.holding(); }));
    EXPECT_EQ(logind.calls.size(), 1) << "one lock per batch, not per run";

    gate.open();
    settle();
    // Releasing the lock takes a moment to be noticed as well, hence the second wait.
    EXPECT_TRUE(waitUntil([&] { return !logind.holding(); })) << "the lock outlived the batch";
}

TEST_F(RunTest, StoppingMidSaveKeepsTheFinishedFilesAndSaysSo) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.bin"), "first"},
                                             {QStringLiteral("b.bin"), "second"},
                                             {QStringLiteral("c.bin"), "third"}});
    plugIn();
    const QString out = folder(QStringLiteral("Saved"));
    panels->folders.push_back(out);
    gate.close(lane());
    model().runs().chooseSave(items);
    ASSERT_EQ(model().runs().jobs().size(), 1);
    // Fetched while the gate is closed, because the job leaves the list when its run ends.
    const std::shared_ptr<Job> job = model().runs().jobs().first();
    // The stop control, pressed while the second file is on its way.
    phone->beforeReceive = [job](const Item& item) {
        if (item.name == QLatin1String("b.bin"))
            job->cancel();
    };
    gate.open();
    settle();

    EXPECT_EQ(model().runs().notice(), stoppedText);
    // A stop on request is flagged like a failure, and it sets no last save even though a.bin was
    // kept.
    EXPECT_TRUE(model().runs().problem());
    EXPECT_FALSE(model().runs().lastSave().has_value());
    EXPECT_EQ(readFile(out + QStringLiteral("/a.bin")), QByteArray("first"));
    // Hidden files are included so that a leftover partial copy under a hidden name would fail the
    // test too.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.bin")});
}

TEST_F(RunTest, ADropOnAFolderRowSendsIntoItAndShowsIt) {
    const quint32 download = next->addFolder(QStringLiteral("Download"));
    next->addFolder(QStringLiteral("Trips"), download);
    const Item trips = *next->find(QStringLiteral("Trips"), download);
    plugIn();
    const QString local = folder(QStringLiteral("Local"));
    writeFile(local + QStringLiteral("/map.png"), "png");

    // The folder row is the third argument and takes the place of the folder on show, Download;
    // the second stays empty because no shortcut is meant.
    model().runs().upload({local + QStringLiteral("/map.png")}, std::nullopt, trips);
    settle();
    ASSERT_TRUE(phone->find(QStringLiteral("map.png"), trips.id).has_value());
    EXPECT_FALSE(phone->find(QStringLiteral("map.png"), download).has_value());
    // After the send the view moves into the folder that received the file.
    EXPECT_EQ(model().browsing().components(),
              QStringList({QStringLiteral("Download"), QStringLiteral("Trips")}));
}

TEST_F(RunTest, WhileAShortcutOpensOnlyDropsOnShortcutsSend) {
    plugIn();
    const QString local = folder(QStringLiteral("Local"));
    writeFile(local + QStringLiteral("/x.txt"), "x");
    // Keeps the Music shortcut from finishing its opening, so placing() stays set for the checks
    // below.
    gate.close(lane());
    model().browsing().browse(std::nullopt, Place::music, false, false);
    ASSERT_EQ(model().browsing().placing(), Place(Place::music));

    // With no shortcut and no row this upload would go to the folder on show, and which one that
    // will be isn't settled yet, so it is dropped.
    model().runs().upload({local + QStringLiteral("/x.txt")}, std::nullopt, std::nullopt);
    EXPECT_TRUE(model().runs().jobs().isEmpty())
        << "a send started into a folder still being opened";
    model().runs().chooseSend();
    EXPECT_TRUE(panels->asked.isEmpty());

    // A shortcut names its own target, so this upload doesn't depend on the folder being opened
    // and may start.
    model().runs().upload({local + QStringLiteral("/x.txt")}, Place::pictures, std::nullopt);
    EXPECT_EQ(model().runs().jobs().size(), 1);
    EXPECT_FALSE(model().browsing().placing().has_value()) << "the run ends the shortcut's opening";
    gate.open();
    settle();
    const std::optional<Item> pictures = phone->find(QStringLiteral("Pictures"));
    ASSERT_TRUE(pictures.has_value());
    EXPECT_TRUE(phone->find(QStringLiteral("x.txt"), pictures->id).has_value());
    // The view ends at Pictures, the send's target; the abandoned opening of Music must not come
    // back and replace it.
    EXPECT_EQ(model().browsing().components(), QStringList{QStringLiteral("Pictures")});
}
