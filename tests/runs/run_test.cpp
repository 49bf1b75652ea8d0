/*
 * Drives the model's runs (saves, sends and drag-outs) against a test phone and checks what the
 * user is shown and which files result. A test puts folders and files on `next`, connects it with
 * plugIn(), starts an action on the model and calls settle() so that the lane's work is done
 * before the outcome is checked. Where actions must overlap, gate.close(lane()) holds the lane
 * back until gate.open(), which fixes the order of queueing, cancelling and unplugging. Panels
 * take their answers from queues filled beforehand, and drag-outs report their end through
 * completions that the fixture records.
 */
#include "phone/file_error.h"
#include "phone/job.h"
#include "tests/runs/private_bus.h"
#include "tests/support/model_fixture.h"
#include "transfer/sleep_guard.h"

#include <QDir>
#include <QFileInfo>

using namespace ferrily;
using namespace ferrily::test;

namespace {

// Joins with the shared separator, so an expected notice or progress line is written as its pieces
// and does not depend on the separator's text.
QString line(const QStringList& pieces) {
    return pieces.join(separator);
}

// Serves both as the notice after a stop and as the error a completion gets when its phone was
// unplugged.
const QString stoppedText = QStringLiteral("Copy stopped. Completed files were kept.");
// The notice an unplug leaves while a run is in progress; the ending run must not replace it.
const QString cableText =
    QStringLiteral("Cable disconnected during a copy. Check for incomplete files on your phone.");

// What a run's completion was called with: empty for success, else the error's text.
struct Completions {
    // One entry per call, in call order. Tests compare the whole list, so a completion called
    // twice or not at all fails them too.
    QStringList seen;
    // The returned function holds `this`, so the Completions object must outlive the runs it is
    // handed to. Functions from several calls append to the same list, which is how the order
    // among drag-outs shows.
    Model::Completion take() {
        return [this](const std::exception_ptr& error) {
            if (!error) {
                seen.append(QString());
                return;
            }
            // An exception_ptr gives no access to its error except by rethrowing it, and
            // rethrowing a null one is undefined, hence the early return for success above.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                seen.append(describe(e));
            }
        };
    }
};

// Files go on `next`, the phone that the following plugIn() connects; from then on the tests reach
// the connected phone through `phone`. Expected items are therefore collected before plugging in.
class RunTest : public ModelTest {
protected:
    // Files in the phone's Download folder, which the model shows once the phone is open.
    QList<Item> downloadFiles(const QList<std::pair<QString, QByteArray>>& files) {
        // Makes the Download folder itself, so call it once for each phone, and before plugIn().
        const quint32 download = next->addFolder(QStringLiteral("Download"));
        QList<Item> items;
        for (const auto& [name, bytes] : files) {
            next->addFile(name, bytes, download);
            // Looked up again after adding because the tests need the whole Item with its id, for
            // selecting and dragging. The result is dereferenced unchecked: the file was added one
            // line earlier.
            items.append(*next->find(name, download));
        }
        return items;
    }

    void select(const QList<Item>& items) {
        QSet<quint32> ids;
        for (const Item& item : items)
            ids.insert(item.id);
        // Replaces the selection as a whole. A set of ids carries no order, so the order in which
        // files are copied cannot come from here.
        model().setSelected(ids);
    }

    // Three drag-outs to the same folder in one batch; the one named failing fails on the phone.
    void dragOutThree(const QString& failing) {
        const QList<Item> items = downloadFiles({{QStringLiteral("a.txt"), "aaaa"},
                                                 {QStringLiteral("b.txt"), "bbbbbb"},
                                                 {QStringLiteral("c.txt"), "cc"}});
        // The fault is tied to the receive call and to one name, so the other two files still
        // arrive. Its sentence is what the tests expect in the completion and in the notice.
        next->inject({.call = TestPhone::Call::receive,
                      .name = failing,
                      .sentence = QStringLiteral("Couldn’t read ") + failing +
                                  QStringLiteral(" on the phone.")});
        plugIn();
        const QString out = folder(QStringLiteral("Finder"));
        // Counted after plugging in, so that the listing which opened the phone is left out and a
        // later difference means a re-read.
        listsBefore = phone->lists();
        // Without the closed gate the first drag-out could end before the next is queued, and
        // there would be several batches in place of one.
        gate.close(lane());
        for (const Item& item : items)
            model().promise(item, out + QLatin1Char('/') + item.name, model().session(),
                            completions.take());
        ASSERT_EQ(model().jobs().size(), 3);
        gate.open();
        settle();
        finder = out;
    }

    Completions completions;
    // This and listsBefore are filled in by dragOutThree(); tests that start their own runs keep
    // such values in locals.
    QString finder;
    int listsBefore = 0;
};

} // namespace

// The last save's folder belongs to its notice: a browse that clears the notice forgets it, one
// that keeps the notice keeps it.
TEST_F(RunTest, ABrowseForgetsTheLastSaveWithItsNotice) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.bin"), QByteArray(10, 'a')}});
    plugIn();
    const QString out = folder(QStringLiteral("Saved"));
    // Each pass saves afresh. The second save meets the a.bin left by the first, so the notice is
    // taken from the model and not spelled out.
    for (const bool keepNotice : {true, false}) {
        SCOPED_TRACE(keepNotice ? "keeping the notice" : "clearing the notice");
        select(items);
        panels->folders.push_back(out);
        model().chooseSave();
        settle();
        ASSERT_EQ(model().lastSave(), out);
        const QString notice = model().notice();
        model().browse(std::nullopt, std::nullopt, false, keepNotice);
        settle();
        EXPECT_EQ(model().notice(), keepNotice ? notice : QString());
        // The saved folder and the list of saved files must go together: keeping one without the
        // other would offer a save that the notice no longer describes.
        EXPECT_EQ(model().lastSave().has_value(), keepNotice);
        EXPECT_EQ(model().lastItems().isEmpty(), !keepNotice);
    }
}

TEST_F(RunTest, ThreeFilesOfAMillionBytesShowCountSizeAndFolder) {
    const QList<Item> items =
        downloadFiles({{QStringLiteral("a.bin"), QByteArray(1'000'000, 'a')},
                       {QStringLiteral("b.bin"), QByteArray(1'000'000, 'b')},
                       {QStringLiteral("c.bin"), QByteArray(1'000'000, 'c')}});
    plugIn();
    select(items);
    const QString out = folder(QStringLiteral("Saved"));
    // Answers the next folder panel. An answer is used up by one panel, and a panel that finds
    // none counts as cancelled.
    panels->folders.push_back(out);
    const int listsBefore = phone->lists();

    model().chooseSave();
    ASSERT_EQ(panels->asked.size(), 1);
    EXPECT_EQ(panels->asked[0].prompt, QStringLiteral("Copy here"));
    // The text and the job are there as soon as chooseSave() returns, so they are checked before
    // settle(), which lets the run end and clears both.
    EXPECT_EQ(model().transfer(), QStringLiteral("Copying to this computer"));
    EXPECT_EQ(model().jobs().size(), 1);
    settle();

    // Three files of 1,000,000 bytes make 3,000,000, shown as 3 MB, so sizes are decimal; in units
    // of 1,048,576 it would be about 2.9.
    EXPECT_EQ(model().notice(), line({QStringLiteral("3 files copied"), QStringLiteral("3 MB"),
                                      QStringLiteral("Saved")}));
    EXPECT_FALSE(model().problem());
    EXPECT_EQ(model().lastSave(), out);
    // The selection went in as an unordered set, yet the paths must come back as a, b, c.
    EXPECT_EQ(model().lastItems(),
              (QStringList{out + QStringLiteral("/a.bin"), out + QStringLiteral("/b.bin"),
                           out + QStringLiteral("/c.bin")}));
    EXPECT_TRUE(model().jobs().isEmpty());
    EXPECT_EQ(model().transfer(), QString());
    EXPECT_FALSE(model().fraction().has_value());
    for (const char c : {'a', 'b', 'c'})
        EXPECT_EQ(readFile(out + QStringLiteral("/%1.bin").arg(QLatin1Char(c))),
                  QByteArray(1'000'000, c));

    // The progress line names each file with its number; it is empty once the batch ends.
    EXPECT_TRUE(transfers.contains(line({QStringLiteral("Copying to this computer"),
                                         QStringLiteral("1"), QStringLiteral("a.bin")})))
        << transfers.join(QLatin1Char('|')).toStdString();
    // The number is the file's position in the run, so the third file shows 3 although the run is
    // a single job.
    EXPECT_TRUE(transfers.contains(line({QStringLiteral("Copying to this computer"),
                                         QStringLiteral("3"), QStringLiteral("c.bin")})));
    EXPECT_EQ(transfers.last(), QString());
    EXPECT_EQ(phone->lists(), listsBefore) << "a successful save re-read the folder";
    EXPECT_EQ(phone->refreshes(), 0) << "a save leaves the phone's storage as it was";
}

// With no file in it there is no count and no size to report, so the notice has only the outcome
// and the target folder.
TEST_F(RunTest, AnEmptyFolderSavesAsFolderCopied) {
    const quint32 download = next->addFolder(QStringLiteral("Download"));
    next->addFolder(QStringLiteral("Empty"), download);
    const Item empty = *next->find(QStringLiteral("Empty"), download);
    plugIn();
    select({empty});
    const QString out = folder(QStringLiteral("Saved"));
    panels->folders.push_back(out);
    model().chooseSave();
    settle();

    EXPECT_EQ(model().notice(), line({QStringLiteral("Folder copied"), QStringLiteral("Saved")}));
    EXPECT_FALSE(model().problem());
    const QFileInfo made(out + QStringLiteral("/Empty"));
    // Needed beside the next check, since a folder that does not exist would also pass as empty.
    EXPECT_TRUE(made.isDir());
    EXPECT_TRUE(QDir(made.filePath()).isEmpty());
}

TEST_F(RunTest, ANameInUseKeepsBothCopies) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.jpg"), "new!!"}});
    const QString received = model().destination();
    // The old file has 3 bytes and the new one 5, so the "5 bytes" in the notice can only be the
    // copied file.
    writeFile(received + QStringLiteral("/a.jpg"), "old");
    plugIn();
    select(items);

    // Goes straight to the receiving folder without a panel, which is why the progress line names
    // that folder.
    model().saveSelection();
    EXPECT_EQ(model().transfer(), QStringLiteral("Saving to Received"));
    settle();

    EXPECT_EQ(model().notice(),
              line({QStringLiteral("1 file copied"), QStringLiteral("5 bytes"),
                    QStringLiteral("Kept both copies"), QStringLiteral("Received")}));
    EXPECT_EQ(model().lastSave(), received);
    EXPECT_EQ(readFile(received + QStringLiteral("/a.jpg")), QByteArray("old"));
    // The number goes before the extension, so the copy keeps its file type.
    EXPECT_EQ(readFile(received + QStringLiteral("/a (2).jpg")), QByteArray("new!!"));
}

TEST_F(RunTest, ThreeDragOutsMakeOneBatchThatClearsTheNoticeOnce) {
    // The sizes 4, 6 and 2 all differ, so the byte count in the final notice tells which run wrote
    // it.
    const QList<Item> items = downloadFiles({{QStringLiteral("a.txt"), "aaaa"},
                                             {QStringLiteral("b.txt"), "bbbbbb"},
                                             {QStringLiteral("c.txt"), "cc"}});
    plugIn();
    // An old notice and problem flag are planted so that their clearing by the first drag-out can
    // be seen.
    model().setNotice(QStringLiteral("Earlier outcome"));
    model().setProblem(true);
    const QString out = folder(QStringLiteral("Finder"));
    gate.close(lane());
    // A listing in progress is cancelled by the first run, so it does not count for the last.
    model().browse(std::nullopt, std::nullopt, false, true);
    ASSERT_TRUE(model().loading());
    // Taken while the browse is still held back. If the cancelled listing ran after all, the count
    // at the end would be one higher.
    const int listsBefore = phone->lists();

    model().promise(items[0], out + QStringLiteral("/a.txt"), model().session(),
                    completions.take());
    EXPECT_EQ(model().notice(), QString());
    EXPECT_FALSE(model().problem());
    // The lane is still closed here, so the model must drop the listing at once and not when the
    // lane gets to it.
    EXPECT_FALSE(model().loading());
    EXPECT_EQ(model().transfer(), QStringLiteral("Copying to your file manager"));

    // A notice shown after the batch began stays until a run ends.
    model().setNotice(QStringLiteral("marker"));
    model().promise(items[1], out + QStringLiteral("/b.txt"), model().session(),
                    completions.take());
    model().promise(items[2], out + QStringLiteral("/c.txt"), model().session(),
                    completions.take());
    // The second and third drag-outs join a batch under way, so they must not clear the notice
    // again.
    EXPECT_EQ(model().notice(), QStringLiteral("marker"));
    EXPECT_EQ(model().jobs().size(), 3);

    gate.open();
    settle();
    EXPECT_EQ(completions.seen, QStringList({QString(), QString(), QString()}));
    // The notice describes the last run alone: c.txt with 2 bytes, not 3 files with 4 + 6 + 2 =
    // 12.
    EXPECT_EQ(model().notice(), line({QStringLiteral("1 file copied"), QStringLiteral("2 bytes"),
                                      QStringLiteral("Finder")}));
    EXPECT_EQ(model().lastSave(), out);
    EXPECT_EQ(readFile(out + QStringLiteral("/b.txt")), QByteArray("bbbbbb"));
    EXPECT_EQ(phone->lists(), listsBefore) << "the folder was re-read after successful drag-outs";
    EXPECT_TRUE(model().jobs().isEmpty());
    EXPECT_EQ(model().transfer(), QString());
}

TEST_F(RunTest, AFailureIsNotHiddenByALaterSuccess) {
    dragOutThree(QStringLiteral("b.txt"));
    const QString failure = QStringLiteral("Couldn’t read b.txt on the phone.");
    // Each completion gets its own run's outcome: the failure of b.txt neither stops c.txt nor
    // reaches its completion.
    EXPECT_EQ(completions.seen, QStringList({QString(), failure, QString()}));
    EXPECT_EQ(model().notice(), failure);
    EXPECT_TRUE(model().problem());
    // The success before the failure had set it; the failure and the later success leave it.
    EXPECT_EQ(model().lastSave(), finder);
    EXPECT_TRUE(QFileInfo::exists(finder + QStringLiteral("/c.txt")));
    // A failed receive must leave nothing under the target name, or the file manager would show a
    // broken file.
    EXPECT_FALSE(QFileInfo::exists(finder + QStringLiteral("/b.txt")));
    EXPECT_EQ(phone->lists(), listsBefore) << "the last run succeeded, so nothing is re-read";
}

TEST_F(RunTest, ABatchWhoseLastRunFailsReReadsTheFolder) {
    dragOutThree(QStringLiteral("c.txt"));
    EXPECT_EQ(model().notice(), QStringLiteral("Couldn’t read c.txt on the phone."));
    EXPECT_TRUE(model().problem());
    // One more listing for the whole batch: the re-read depends on how the last run ended, unlike
    // the test above, where a failure in the middle caused none.
    EXPECT_EQ(phone->lists(), listsBefore + 1);
    EXPECT_EQ(model().components(), QStringList{QStringLiteral("Download")});
    EXPECT_EQ(model().notice(), QStringLiteral("Couldn’t read c.txt on the phone."))
        << "the re-read keeps the notice";
}

TEST_F(RunTest, ARunWhosePhoneChangedLeavesTheNewStateAlone) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.txt"), "aaaa"}});
    plugIn();
    const QString out = folder(QStringLiteral("Finder"));
    // Keeps the drag-out queued while the phone goes away, so the run first gets to work when its
    // phone is no longer the model's.
    gate.close(lane());
    model().promise(items[0], out + QStringLiteral("/a.txt"), model().session(),
                    completions.take());
    unplug();
    ASSERT_EQ(model().notice(), cableText);
    ASSERT_FALSE(model().info().has_value());
    EXPECT_EQ(model().jobs().size(), 1) << "the run removes its own job when it ends";

    gate.open();
    settle();
    // The run still has to complete, or the file manager would go on waiting. Its error goes to
    // the completion only; the notice below stays the one from the unplug.
    EXPECT_EQ(completions.seen, QStringList{stoppedText});
    EXPECT_TRUE(model().jobs().isEmpty());
    EXPECT_EQ(model().transfer(), QString());
    EXPECT_EQ(model().notice(), cableText);
    EXPECT_TRUE(model().problem());
    EXPECT_FALSE(model().lastSave().has_value());
    EXPECT_FALSE(model().info().has_value());
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/a.txt")));
}

TEST_F(RunTest, APhoneGoneBeforeTheWorkStartsIsReported) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.txt"), "aaaa"}});
    plugIn();
    Lane& l = lane();
    // Queued ahead of the drag-out, so the lane has lost its phone when the run begins. The model
    // has not noticed and still accepts the drag, unlike in the test below, where it refuses at
    // once.
    l.post([&l] { l.phone.reset(); });
    model().promise(items[0], folder(QStringLiteral("Finder")) + QStringLiteral("/a.txt"),
                    model().session(), completions.take());
    settle();
    const QString gone = QStringLiteral("The phone disconnected. Select your files again.");
    EXPECT_EQ(completions.seen, QStringList{gone});
    EXPECT_EQ(model().notice(), gone);
    EXPECT_TRUE(model().problem());
}

TEST_F(RunTest, ADragOutWithoutAPhoneOrFromAnEarlierConnectionCompletesAtOnce) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.txt"), "aaaa"}});
    const QString out = folder(QStringLiteral("Finder")) + QStringLiteral("/a.txt");
    const QString reconnect = QStringLiteral("Reconnect the phone and try again.");

    model().promise(items[0], out, model().session(), completions.take());
    // No settle() comes before this check: the completion must be called within promise() itself.
    EXPECT_EQ(completions.seen, QStringList{reconnect}) << "no phone connected";

    plugIn();
    // A new random id cannot equal the current session, so the drag is refused even though a phone
    // is connected and the item exists on it.
    model().promise(items[0], out, QUuid::createUuid(), completions.take());
    EXPECT_EQ(completions.seen, QStringList({reconnect, reconnect})) << "another connection's drag";
    EXPECT_TRUE(model().jobs().isEmpty());
    settle();
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(RunTest, TheFreeSpaceShownIsWhatTheRefreshAfterASuccessfulRunRead) {
    const DeviceInfo opened{QStringLiteral("Pixel"), 1'000'000, 8'000'000};
    struct Row {
        const char* what;
        // Runs on the row's phone before it is plugged in, to change its storage or plant a fault.
        std::function<void(TestPhone&)> arrange;
        quint64 free;
        quint64 capacity;
        int refreshes;
    };
    // The send is 5 bytes. Row one ends at 1,000,000 - 5 = 999,995. Row two must show 400,000 - 5
    // = 399,995, which subtracting the bytes sent from the opening figure could not give. In row
    // three the 5 bytes are sent but the figure stays at 1,000,000, as a refresh that fails is not
    // counted and changes nothing.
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
        // A new phone for each row, so that faults and the refresh count do not carry over.
        auto fresh = std::make_unique<TestPhone>(opened);
        fresh->addFolder(QStringLiteral("Download"));
        row.arrange(*fresh);
        next = std::move(fresh);
        unplug();
        // Lets the model finish with the previous row's phone before the new one is connected.
        settle();
        plugIn();
        panels->files.push_back({local + QStringLiteral("/one.txt")});
        model().chooseSend();
        settle();
        ASSERT_TRUE(model().info().has_value());
        EXPECT_EQ(model().info()->free, row.free);
        EXPECT_EQ(model().info()->capacity, row.capacity);
        EXPECT_EQ(phone->refreshes(), row.refreshes);
    }
}

TEST_F(RunTest, SendingShowsNoFolderRefreshesTheFreeSpaceAndShowsTheTarget) {
    next->addFolder(QStringLiteral("Download"));
    plugIn();
    const quint64 freeBefore = model().info()->free;
    const QString local = folder(QStringLiteral("Local"));
    writeFile(local + QStringLiteral("/one.txt"), "12345");
    writeFile(local + QStringLiteral("/two.txt"), "1234567");
    panels->files.push_back(
        {local + QStringLiteral("/one.txt"), local + QStringLiteral("/two.txt")});

    model().chooseSend();
    ASSERT_EQ(panels->asked.size(), 1);
    EXPECT_EQ(panels->asked[0].prompt, QStringLiteral("Copy to Download"));
    EXPECT_EQ(model().transfer(), QStringLiteral("Sending to phone"));
    settle();

    EXPECT_EQ(model().notice(),
              line({QStringLiteral("2 files copied"), QStringLiteral("12 bytes")}));
    // lastSave() is for folders on this computer, so a send must leave it unset.
    EXPECT_FALSE(model().lastSave().has_value());
    ASSERT_TRUE(model().info().has_value());
    // The files have 5 and 7 bytes, together 12, matching the size in the notice.
    EXPECT_EQ(model().info()->free, freeBefore - 12);
    EXPECT_EQ(phone->refreshes(), 1) << "the run asks the phone for its storage figures again";
    EXPECT_EQ(model().components(), QStringList{QStringLiteral("Download")});
    QStringList shown;
    for (const Item& row : model().rows())
        shown.append(row.name);
    EXPECT_EQ(shown, QStringList({QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
}

TEST_F(RunTest, SendingToAShortcutCreatesItsFolderAndShowsIt) {
    plugIn();
    const QString local = folder(QStringLiteral("Local"));
    writeFile(local + QStringLiteral("/song.mp3"), "la la");

    // The second argument sends to a shortcut, the third to a folder row; with neither, the send
    // goes to the folder being shown.
    model().upload({local + QStringLiteral("/song.mp3")}, Place::music, std::nullopt);
    settle();

    EXPECT_EQ(model().notice(), line({QStringLiteral("1 file copied"), QStringLiteral("5 bytes")}));
    // Music was not on the phone at the start, so finding it in the root shows that the send made
    // it.
    const std::optional<Item> music = phone->find(QStringLiteral("Music"));
    ASSERT_TRUE(music.has_value());
    const std::optional<Item> song = phone->find(QStringLiteral("song.mp3"), music->id);
    ASSERT_TRUE(song.has_value());
    EXPECT_EQ(phone->bytes(song->id), QByteArray("la la"));
    EXPECT_EQ(model().components(), QStringList{QStringLiteral("Music")});
}

TEST_F(RunTest, WhileARunIsInProgressOnlyDragOutsStart) {
    const QList<Item> items =
        downloadFiles({{QStringLiteral("a.txt"), "aaaa"}, {QStringLiteral("b.txt"), "bb"}});
    plugIn();
    // With files selected, the refused saves below are refused because of the run and not for want
    // of something to save.
    select(items);
    const QString local = folder(QStringLiteral("Local"));
    writeFile(local + QStringLiteral("/x.txt"), "x");
    const QString out = folder(QStringLiteral("Finder"));
    // Answers are ready although no panel should open: one that did would be confirmed and start
    // real work, which the later checks would catch.
    panels->folders.push_back(out);
    panels->files.push_back({local + QStringLiteral("/x.txt")});
    const QString destination = model().destination();

    gate.close(lane());
    model().promise(items[0], out + QStringLiteral("/a.txt"), model().session(),
                    completions.take());
    model().chooseSave();
    model().saveSelection();
    model().chooseSend();
    model().upload({local + QStringLiteral("/x.txt")}, std::nullopt, std::nullopt);
    model().chooseDestination();
    EXPECT_TRUE(panels->asked.isEmpty()) << "a panel opened during a run";
    EXPECT_EQ(model().jobs().size(), 1);
    model().promise(items[1], out + QStringLiteral("/b.txt"), model().session(),
                    completions.take());
    EXPECT_EQ(model().jobs().size(), 2);

    gate.open();
    settle();
    EXPECT_EQ(completions.seen, QStringList({QString(), QString()}));
    EXPECT_EQ(phone->sends(), 0);
    EXPECT_EQ(model().destination(), destination);
    // Shows that saveSelection(), which opens no panel, was refused as well.
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral("/a.txt")));
}

TEST_F(RunTest, APanelConfirmedAfterThePhoneWasUnpluggedDoesNothing) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.txt"), "aaaa"}});
    plugIn();
    select(items);
    const QString out = folder(QStringLiteral("Saved"));
    panels->folders.push_back(out);
    // Unplugs between the panel opening and its answer, so the model has to check for the phone
    // again once the panel returns.
    panels->whileOpen = [this] { unplug(); };
    model().chooseSave();
    settle();
    EXPECT_TRUE(model().jobs().isEmpty());
    // Searches all recorded progress lines, so a run that started and ended quickly would be found
    // too.
    EXPECT_TRUE(transfers.filter(QStringLiteral("Copying")).isEmpty());
    EXPECT_TRUE(QDir(out).isEmpty());

    // Cancelling a panel does nothing either.
    panels->whileOpen = nullptr;
    model().chooseSave(items);
    EXPECT_TRUE(model().jobs().isEmpty());
}

TEST_F(RunTest, ASaveStartedDuringAListingCancelsItAndListsAgainAfterwards) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.txt"), "aaaa"}});
    plugIn();
    const QString out = folder(QStringLiteral("Saved"));
    panels->folders.push_back(out);
    gate.close(lane());
    model().browse(std::nullopt, std::nullopt, false, false);
    ASSERT_TRUE(model().loading());
    const int listsBefore = phone->lists();

    // Takes the items directly, so no selection is needed while the folder is still being listed.
    model().chooseSave(items);
    EXPECT_FALSE(model().loading());
    EXPECT_EQ(model().listing(), nullptr);
    gate.open();
    settle();

    // The run that cancelled the listing is also the last of its batch, so it has to make up for
    // it. In the test with three drag-outs the last run had cancelled nothing, and no re-read
    // followed.
    EXPECT_EQ(phone->lists(), listsBefore + 1) << "only the re-read lists; the cancelled one stops";
    EXPECT_FALSE(model().loading());
    EXPECT_EQ(model().rows().size(), 1);
    EXPECT_EQ(model().notice(), line({QStringLiteral("1 file copied"), QStringLiteral("4 bytes"),
                                      QStringLiteral("Saved")}))
        << "the re-read keeps the notice";
}

// No phone is plugged in: choosing the folder must work without one.
TEST_F(RunTest, AChosenReceivingFolderIsStoredForTheNextStart) {
    const QString before = model().destination();
    const QString chosen = folder(QStringLiteral("Elsewhere"));
    panels->folders.push_back(chosen);
    model().chooseDestination();
    ASSERT_EQ(panels->asked.size(), 1);
    EXPECT_EQ(panels->asked[0].prompt, QStringLiteral("Receive here"));
    EXPECT_EQ(panels->asked[0].start, before);
    EXPECT_EQ(model().destination(), chosen);
    EXPECT_EQ(settings.receiveFolder(), chosen);

    // The only queued answer went to the first panel.
    model().chooseDestination(); // cancelled
    EXPECT_EQ(model().destination(), chosen);

    // A second model on the same settings stands for the next start. It is never polled, so it
    // needs no way to open a phone.
    const Model restarted(settings, bus, nullptr,
                          [](std::function<void()>) { return std::shared_ptr<void>(); });
    EXPECT_EQ(restarted.destination(), chosen);
}

TEST_F(RunTest, TheComputerIsKeptAwakeForTheWholeBatchOnly) {
    // Hides the fixture's member of the same name for the rest of this test.
    PrivateBus bus;
    if (!bus.ready())
        GTEST_SKIP() << "no dbus-daemon on this machine";
    FakeLogind logind(bus);
    ASSERT_TRUE(logind.registered());
    // Done once the fake login service is registered, so that the guard's request finds it.
    SleepGuard::useBus(bus.client());

    const QList<Item> items =
        downloadFiles({{QStringLiteral("a.txt"), "aaaa"}, {QStringLiteral("b.txt"), "bb"}});
    plugIn();
    const QString out = folder(QStringLiteral("Finder"));
    gate.close(lane());
    model().promise(items[0], out + QStringLiteral("/a.txt"), model().session(),
                    completions.take());
    model().promise(items[1], out + QStringLiteral("/b.txt"), model().session(),
                    completions.take());
    // The lock is requested over D-Bus and arrives some time later, so it is waited for. The gate
    // is still closed, which proves that the batch holds it before a byte is copied.
    ASSERT_TRUE(waitUntil([&] { return logind.holding(); }));
    EXPECT_EQ(logind.calls.size(), 1) << "one lock per batch, not per run";

    gate.open();
    settle();
    EXPECT_TRUE(waitUntil([&] { return !logind.holding(); })) << "the lock outlived the batch";
}

TEST_F(RunTest, StoppingMidSaveKeepsTheFinishedFilesAndSaysSo) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.bin"), "first"},
                                             {QStringLiteral("b.bin"), "second"},
                                             {QStringLiteral("c.bin"), "third"}});
    plugIn();
    const QString out = folder(QStringLiteral("Saved"));
    panels->folders.push_back(out);
    // Also keeps the save from starting before the hook below is in place.
    gate.close(lane());
    model().chooseSave(items);
    ASSERT_EQ(model().jobs().size(), 1);
    const std::shared_ptr<Job> job = model().jobs().first();
    // The stop control, pressed while the second file is on its way.
    phone->beforeReceive = [job](const Item& item) {
        // Cancels just before b.bin is received, so a.bin is complete, b.bin is cut off and c.bin
        // is never begun. The lambda's own shared pointer keeps the job alive for this.
        if (item.name == QLatin1String("b.bin"))
            job->cancel();
    };
    gate.open();
    settle();

    EXPECT_EQ(model().notice(), stoppedText);
    EXPECT_TRUE(model().problem());
    // A stopped save is not offered as the last save, even though a.bin was kept.
    EXPECT_FALSE(model().lastSave().has_value());
    EXPECT_EQ(readFile(out + QStringLiteral("/a.bin")), QByteArray("first"));
    // Hidden files are included so that a partial file left under a hidden name would be noticed.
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

    model().upload({local + QStringLiteral("/map.png")}, std::nullopt, trips);
    settle();
    ASSERT_TRUE(phone->find(QStringLiteral("map.png"), trips.id).has_value());
    // The open folder must not receive the file: the row it was dropped on decides the target.
    EXPECT_FALSE(phone->find(QStringLiteral("map.png"), download).has_value());
    EXPECT_EQ(model().components(),
              QStringList({QStringLiteral("Download"), QStringLiteral("Trips")}));
}

TEST_F(RunTest, WhileAShortcutOpensOnlyDropsOnShortcutsSend) {
    plugIn();
    const QString local = folder(QStringLiteral("Local"));
    writeFile(local + QStringLiteral("/x.txt"), "x");
    gate.close(lane());
    // Stays pending because the lane is closed, which leaves the model between two folders for the
    // checks that follow.
    model().browse(std::nullopt, Place::music, false, false);
    ASSERT_EQ(model().placing(), Place(Place::music));

    model().upload({local + QStringLiteral("/x.txt")}, std::nullopt, std::nullopt);
    EXPECT_TRUE(model().jobs().isEmpty()) << "a send started into a folder still being opened";
    model().chooseSend();
    EXPECT_TRUE(panels->asked.isEmpty());

    // A shortcut names its own target, so this send does not depend on the folder still being
    // opened.
    model().upload({local + QStringLiteral("/x.txt")}, Place::pictures, std::nullopt);
    EXPECT_EQ(model().jobs().size(), 1);
    EXPECT_FALSE(model().placing().has_value()) << "the run ends the shortcut's opening";
    gate.open();
    settle();
    const std::optional<Item> pictures = phone->find(QStringLiteral("Pictures"));
    ASSERT_TRUE(pictures.has_value());
    EXPECT_TRUE(phone->find(QStringLiteral("x.txt"), pictures->id).has_value());
    // Pictures and not Music: the shortcut given up by the run must not open afterwards.
    EXPECT_EQ(model().components(), QStringList{QStringLiteral("Pictures")});
}
