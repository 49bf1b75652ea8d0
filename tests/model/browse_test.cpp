/*
 * Drives folder browsing from the model down to a fake phone and checks what a window would show:
 * path, rows, sort order, filter, selection, history and notices. The fixture connects a phone
 * with a few folders; a test may add items, starts a browse on the main thread and waits with
 * settle() while the model's lane reads the phone. Checks placed before settle() see the state
 * while loading, those after it the finished listing. The tests of partial batches stop the phone
 * in the middle of a listing with holdList() and waitHeld(), act, and then let it go on with
 * release().
 */
#include "model/model.h"
#include "phone/bundle.h"
#include "phone/job.h"
#include "tests/model/fakes.h"

#include <QTemporaryDir>

using namespace ferrily;
using namespace ferrily::test;

namespace {

// Noon in UTC on a day of one fixed month, so a larger number is a later date and the machine's
// time zone has no influence.
QDateTime day(int d) {
    return QDateTime(QDate(2025, 3, d), QTime(12, 0), Qt::UTC);
}

// Keeps the order of the items, so comparing two results also compares their sort order.
QStringList names(const QList<Item>& items) {
    QStringList list;
    for (const Item& item : items)
        list.append(item.name);
    return list;
}

// GoogleTest builds a new fixture for each test, so folders added to the phone or a changed sort
// do not carry over to the next one.
class Browse : public ::testing::Test {
protected:
    ManualClock clock;
    Rig rig;
    // Bound while the fixture is constructed, so it must stay declared after the rig it reaches
    // into.
    Model& model = *rig.model;
    Item download;
    Item dcim;
    Item camera;
    Item pictures;
    TestPhone* phone = nullptr;

    void SetUp() override {
        phone = rig.connect([this](TestPhone& p) {
            download = p.add(rootId, QStringLiteral("Download"), true);
            dcim = p.add(rootId, QStringLiteral("DCIM"), true);
            camera = p.add(dcim.id, QStringLiteral("Camera"), true);
            pictures = p.add(rootId, QStringLiteral("Pictures"), true);
            // The files go in as b, then a, so a result in listing order can be told from one
            // sorted by name.
            p.add(download.id, QStringLiteral("b.txt"), false, 5, day(2));
            p.add(download.id, QStringLiteral("a.txt"), false, 7, day(1));
        });
        // A fatal failure in SetUp() keeps the test body from running, so the tests can take a
        // connected phone for granted.
        ASSERT_TRUE(model.connection().info().has_value());
    }

    // Returns when the listing is finished. A test that looks at the state in between calls
    // browse() itself and settles later.
    void open(const QList<Item>& path) {
        model.browsing().browse(path, std::nullopt, false, false);
        settle(model.lane());
    }
    void open(Place place) {
        model.browsing().browse(std::nullopt, place, false, false);
        settle(model.lane());
    }
};

} // namespace

TEST_F(Browse, DefaultSortFollowsTheTarget) {
    // Differs from the real camera folder in case and in place. It must be sorted like a plain
    // folder, by name, while DCIM/Camera shows the newest first.
    const Item lowerCamera = phone->add(rootId, QStringLiteral("camera"), true);
    struct Row {
        const char* name;
        std::optional<Place> place;
        QList<Item> path;
        Order order;
        bool ascending;
    };
    const QList<Row> rows{
        {"camera shortcut", Place::camera, {}, Order::date, false},
        {"download shortcut", Place::download, {}, Order::name, true},
        {"folder named Camera", std::nullopt, {Item::root, dcim, camera}, Order::date, false},
        {"folder named camera", std::nullopt, {Item::root, lowerCamera}, Order::name, true},
        {"plain folder", std::nullopt, {Item::root, pictures}, Order::name, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts from an order and a direction that the row does not expect, so a browse that left
        // the sort alone would fail.
        model.browsing().setOrder(Order::size);
        model.browsing().setAscending(!row.ascending);
        if (row.place)
            model.browsing().browse(std::nullopt, row.place, false, false);
        else
            model.browsing().browse(row.path, std::nullopt, false, false);
        // Checked before the lane has settled: the sort is chosen by the call itself, not when the
        // listing arrives.
        EXPECT_EQ(model.browsing().order(), row.order);
        EXPECT_EQ(model.browsing().ascending(), row.ascending);
        settle(model.lane());
    }
}

TEST_F(Browse, RefreshResetsTheSortAndTheViewState) {
    open(QList<Item>{Item::root, download});
    model.browsing().setOrder(Order::size);
    model.browsing().setAscending(false);
    model.browsing().setFilter(QStringLiteral("a"));
    // The selection is a set of ids. This one is not among the rows shown, which does not matter
    // here, as the test is about the set being emptied.
    model.browsing().setSelected({download.id});
    // With neither a path nor a shortcut, browse() reads the shown folder again.
    model.browsing().browse(std::nullopt, std::nullopt, false, false);
    // Up to the settle below, the checks see the moment after the call: the old rows, filter and
    // selection are already gone, though nothing has been read yet.
    EXPECT_TRUE(model.browsing().loading());
    EXPECT_EQ(model.browsing().filter(), QString());
    EXPECT_TRUE(model.browsing().selected().isEmpty());
    EXPECT_TRUE(model.browsing().rows().isEmpty());
    EXPECT_EQ(model.browsing().order(), Order::name);
    EXPECT_TRUE(model.browsing().ascending());
    settle(model.lane());
    EXPECT_FALSE(model.browsing().loading());
    EXPECT_EQ(names(model.browsing().rows()),
              (QStringList{QStringLiteral("b.txt"), QStringLiteral("a.txt")}))
        << "rows keep the listing order";
    // The job of a listing is held only while it runs.
    EXPECT_EQ(model.browsing().listing(), nullptr);
}

TEST_F(Browse, ShortcutResolvesItsFolderChain) {
    open(Place::camera);
    // The path counts the root, so it has three items, while components() leaves the root out and
    // gives two names.
    ASSERT_EQ(model.browsing().path().size(), 3);
    EXPECT_EQ(model.browsing().components(),
              (QStringList{QStringLiteral("DCIM"), QStringLiteral("Camera")}));
    EXPECT_EQ(model.browsing().placing(), std::nullopt);

    // Not settled on purpose: placing() names the shortcut while its folder is being looked up and
    // is empty again once the path is known.
    model.browsing().browse(std::nullopt, Place::pictures, false, false);
    EXPECT_EQ(model.browsing().placing(), Place::pictures);
    EXPECT_EQ(model.browsing().components(),
              (QStringList{QStringLiteral("DCIM"), QStringLiteral("Camera")}))
        << "the old path shows until the shortcut's folder is found";
    settle(model.lane());
    EXPECT_EQ(model.browsing().components(), QStringList{QStringLiteral("Pictures")});
}

TEST_F(Browse, VisibleNamesInFinderOrder) {
    struct Row {
        const char* name;
        QStringList listed;
        bool ascending;
        QStringList shown;
    };
    // Runs of digits compare as numbers, so "File 2" comes before "file 10", although as text the
    // 1 would come first. Names equal but for case count as a tie and stay in the order listed.
    const QList<Row> rows{
        {"numbers by value, case ignored",
         {QStringLiteral("file 10"), QStringLiteral("File 2")},
         true,
         {QStringLiteral("File 2"), QStringLiteral("file 10")}},
        {"descending",
         {QStringLiteral("File 2"), QStringLiteral("file 10"), QStringLiteral("file 1")},
         false,
         {QStringLiteral("file 10"), QStringLiteral("File 2"), QStringLiteral("file 1")}},
        {"same name but for case keeps listing order",
         {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a")},
         true,
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("B")}},
        {"digits inside names",
         {QStringLiteral("img20.jpg"), QStringLiteral("img3.jpg"), QStringLiteral("img100.jpg")},
         true,
         {QStringLiteral("img3.jpg"), QStringLiteral("img20.jpg"), QStringLiteral("img100.jpg")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestPhone* p = nullptr;
        // A rig for each row, so its Download folder holds that row's names and nothing else.
        Rig fresh;
        // Nothing here calls browse(): connecting opens the Download folder by itself, so the
        // names have to be on the phone before that.
        p = fresh.connect([&](TestPhone& ph) {
            const Item d = ph.add(rootId, QStringLiteral("Download"), true);
            for (const QString& n : row.listed)
                ph.add(d.id, n, false, 1);
        });
        ASSERT_NE(p, nullptr);
        // Set after connecting, because the browse that opens a folder resets the sort.
        fresh.model->browsing().setAscending(row.ascending);
        EXPECT_EQ(names(fresh.model->browsing().visible()), row.shown);
    }
}

TEST_F(Browse, FoldersComeFirstInEveryOrder) {
    const Item holder = phone->add(rootId, QStringLiteral("Mixed"), true);
    phone->add(holder.id, QStringLiteral("aaa.txt"), false, 1, day(1));
    // Last by name and newest by date, with size 0: sorted among the files it would lose the first
    // place in several of the six combinations, such as by name ascending or by size descending.
    phone->add(holder.id, QStringLiteral("zzz"), true, 0, day(9));
    phone->add(holder.id, QStringLiteral("big.bin"), false, 900, day(5));
    open(QList<Item>{Item::root, holder});
    for (Order order : {Order::name, Order::size, Order::date}) {
        for (bool up : {true, false}) {
            SCOPED_TRACE(testing::Message() << int(order) << (up ? " ascending" : " descending"));
            model.browsing().setOrder(order);
            model.browsing().setAscending(up);
            ASSERT_EQ(model.browsing().visible().size(), 3);
            EXPECT_EQ(model.browsing().visible().first().name, QStringLiteral("zzz"));
        }
    }
}

TEST_F(Browse, DatesAndSizesWithTiesFallingToTheName) {
    const Item holder = phone->add(rootId, QStringLiteral("Dates"), true);
    phone->add(holder.id, QStringLiteral("new"), false, 10, day(5));
    // Two files without a date and two files of 10 bytes give each of the two orders a tie to
    // settle.
    phone->add(holder.id, QStringLiteral("undated b"), false, 10, std::nullopt);
    phone->add(holder.id, QStringLiteral("old"), false, 30, day(1));
    phone->add(holder.id, QStringLiteral("undated a"), false, 20, std::nullopt);
    open(QList<Item>{Item::root, holder});

    model.browsing().setOrder(Order::date);
    model.browsing().setAscending(true);
    // A missing date counts as older than any other. The two undated files tie, so their names
    // decide.
    EXPECT_EQ(names(model.browsing().visible()),
              (QStringList{QStringLiteral("undated a"), QStringLiteral("undated b"),
                           QStringLiteral("old"), QStringLiteral("new")}));
    model.browsing().setAscending(false);
    // Descending turns the tie over as well: "undated b" now comes before "undated a".
    EXPECT_EQ(names(model.browsing().visible()),
              (QStringList{QStringLiteral("new"), QStringLiteral("old"),
                           QStringLiteral("undated b"), QStringLiteral("undated a")}));

    model.browsing().setOrder(Order::size);
    model.browsing().setAscending(true);
    // "new" and "undated b" both have 10 bytes, so the name puts "new" first; 20 and 30 bytes
    // follow. Descending gives the exact reverse.
    EXPECT_EQ(names(model.browsing().visible()),
              (QStringList{QStringLiteral("new"), QStringLiteral("undated b"),
                           QStringLiteral("undated a"), QStringLiteral("old")}));
    model.browsing().setAscending(false);
    EXPECT_EQ(names(model.browsing().visible()),
              (QStringList{QStringLiteral("old"), QStringLiteral("undated a"),
                           QStringLiteral("undated b"), QStringLiteral("new")}));
}

TEST_F(Browse, FilterAsTypedAndSelectionInDisplayOrder) {
    const Item holder = phone->add(rootId, QStringLiteral("Docs"), true);
    const Item report = phone->add(holder.id, QStringLiteral("Report.PDF"), false, 1);
    const Item notes = phone->add(holder.id, QStringLiteral("notes.pdf"), false, 1);
    phone->add(holder.id, QStringLiteral("photo.jpg"), false, 1);
    open(QList<Item>{Item::root, holder});

    // Matches anywhere in the name without regard to case, so ".pdf" also finds Report.PDF.
    model.browsing().setFilter(QStringLiteral(".pdf"));
    EXPECT_EQ(names(model.browsing().visible()),
              (QStringList{QStringLiteral("notes.pdf"), QStringLiteral("Report.PDF")}));
    model.browsing().setFilter(QStringLiteral(" .pdf"));
    EXPECT_TRUE(model.browsing().visible().isEmpty()) << "the filter is not trimmed";
    model.browsing().setFilter(QString());
    // The set has no order of its own; selectedItems() gives the rows as displayed, so notes.pdf
    // comes first although it was named second.
    model.browsing().setSelected({report.id, notes.id});
    EXPECT_EQ(names(model.browsing().selectedItems()),
              (QStringList{QStringLiteral("notes.pdf"), QStringLiteral("Report.PDF")}));
    // Hides notes.pdf without changing the selected ids.
    model.browsing().setFilter(QStringLiteral("rep"));
    EXPECT_EQ(names(model.browsing().selectedItems()), QStringList{QStringLiteral("Report.PDF")})
        << "a selected row hidden by the filter is not saved";
}

// The window sorts each partial batch as it arrives; the rows of the next batch must land where
// one sort of the whole folder puts them, ties across the batches included.
TEST_F(Browse, RowsOfALaterBatchSortAsOneFullSortWould) {
    const Item holder = phone->add(rootId, QStringLiteral("Batches"), true);
    // The first four come in the partial batch.
    phone->add(holder.id, QStringLiteral("file 10"), false, 5, day(3));
    phone->add(holder.id, QStringLiteral("B"), false, 5, day(1));
    phone->add(holder.id, QStringLiteral("Zeta"), true);
    phone->add(holder.id, QStringLiteral("File 2"), false, 7, day(3));
    phone->add(holder.id, QStringLiteral("b"), false, 5, day(2));
    phone->add(holder.id, QStringLiteral("Alpha"), true);
    // Equal to "File 2" in size, date and, but for case, name. Only the listing order separates
    // them, so the one from the earlier batch has to stay in front.
    phone->add(holder.id, QStringLiteral("file 2"), false, 7, day(3));
    phone->add(holder.id, QStringLiteral("a"), false, 5);

    struct Row {
        const char* name;
        Order order;
        bool ascending;
        QString filter; // typed after the partial batch was shown
        QStringList shown;
    };
    // Equal names keep their listing order in both directions: "File 2" stays before "file 2" when
    // descending too. Under newest first, three files share day 3, and the descending name puts
    // "file 10" ahead of them; the undated "a" comes last.
    const QList<Row> rows{
        {"by name",
         Order::name,
         true,
         {},
         {QStringLiteral("Alpha"), QStringLiteral("Zeta"), QStringLiteral("a"), QStringLiteral("B"),
          QStringLiteral("b"), QStringLiteral("File 2"), QStringLiteral("file 2"),
          QStringLiteral("file 10")}},
        {"by name, descending",
         Order::name,
         false,
         {},
         {QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("file 10"),
          QStringLiteral("File 2"), QStringLiteral("file 2"), QStringLiteral("B"),
          QStringLiteral("b"), QStringLiteral("a")}},
        {"by size",
         Order::size,
         true,
         {},
         {QStringLiteral("Alpha"), QStringLiteral("Zeta"), QStringLiteral("a"), QStringLiteral("B"),
          QStringLiteral("b"), QStringLiteral("file 10"), QStringLiteral("File 2"),
          QStringLiteral("file 2")}},
        {"newest first",
         Order::date,
         false,
         {},
         {QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("file 10"),
          QStringLiteral("File 2"), QStringLiteral("file 2"), QStringLiteral("b"),
          QStringLiteral("B"), QStringLiteral("a")}},
        {"filter typed between batches",
         Order::name,
         true,
         QStringLiteral("FILE"),
         {QStringLiteral("File 2"), QStringLiteral("file 2"), QStringLiteral("file 10")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The phone stops after four of the eight items and has handed those over as a partial
        // batch.
        phone->holdList(holder.id, 4);
        model.browsing().browse(QList<Item>{Item::root, holder}, std::nullopt, false, false);
        ASSERT_TRUE(phone->waitHeld());
        // The batch was posted to the main thread, so the rows appear only after that thread has
        // handled its events.
        settleMain();
        ASSERT_EQ(model.browsing().rows().size(), 4);
        // Has to follow browse(), which resets the sort to the folder's default.
        model.browsing().setOrder(row.order);
        model.browsing().setAscending(row.ascending);
        // Asking for the visible rows now makes the first four be sorted on their own, before the
        // rest arrive. Without this call the later rows would have no sorted batch to join.
        ASSERT_EQ(model.browsing().visible().size(), 4);
        if (!row.filter.isEmpty()) {
            model.browsing().setFilter(row.filter);
            // The result is not needed. The call applies the filter to the first batch, so that
            // the second arrives at rows already filtered.
            model.browsing().visible();
        }
        phone->release();
        settle(model.lane());
        ASSERT_FALSE(model.browsing().loading());
        EXPECT_EQ(names(model.browsing().visible()), row.shown);
        // Turning the direction over and back asks for the order anew with all rows present, and
        // it must equal the order built up from batches.
        model.browsing().setAscending(!row.ascending);
        model.browsing().setAscending(row.ascending);
        EXPECT_EQ(names(model.browsing().visible()), row.shown) << "sorted again in one piece";
    }
}

TEST_F(Browse, InboxHidesControlFilesAndShowsSharesByTheirNames) {
    const Item inbox = phone->add(download.id, Bundle::inboxFolder(), true);
    // 32 hex digits for the key and 24 for the stamp, the lengths a share's file name must have to
    // be recognised.
    const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString stamp = QStringLiteral("00112233445566778899aabb");
    const Item share = phone->add(inbox.id,
                                  QStringLiteral("DS1_") + key + QLatin1Char('_') + stamp +
                                      QStringLiteral("_holiday.jpg"),
                                  false, 10);
    // The first four are hidden. "pending-y" has no leading dot and "dsv_x" is in lower case, so
    // neither matches a control name exactly and both must stay visible.
    for (const char* n : {"DR4_0123456789abcdef0123456789abcdef.txt", "DSV_7_1.txt",
                          "staging_x.jpg", ".pending-y", "pending-y", "dsv_x"})
        phone->add(inbox.id, QString::fromLatin1(n), false, 8);
    open(QList<Item>{Item::root, download, inbox});

    EXPECT_EQ(names(model.browsing().rows()),
              (QStringList{QStringLiteral("holiday.jpg"), QStringLiteral("pending-y"),
                           QStringLiteral("dsv_x")}));
    // Only the shown name changes; the row still carries the id of the file on the phone, which is
    // needed to reach it.
    EXPECT_EQ(model.browsing().rows()[0].id, share.id);
    EXPECT_EQ(model.browsing().order(), Order::date) << "the inbox folder shows newest first";

    open(QList<Item>{Item::root, download});
    const Item elsewhere = phone->add(download.id, QStringLiteral("Other"), true);
    // A name that is hidden in the inbox, here in an ordinary folder.
    phone->add(elsewhere.id, QStringLiteral("DSV_7_1.txt"), false, 8);
    open(QList<Item>{Item::root, download, elsewhere});
    EXPECT_EQ(names(model.browsing().rows()), QStringList{QStringLiteral("DSV_7_1.txt")})
        << "other folders show everything";
}

TEST_F(Browse, ASecondBrowseDropsTheFirstListing) {
    const Item big = phone->add(rootId, QStringLiteral("Big"), true);
    for (int i = 0; i < 30; ++i)
        phone->add(big.id, QStringLiteral("f%1").arg(i), false, 1);
    // Stops the phone with 24 of 30 files handed over, so the first listing is still running when
    // the second browse comes.
    phone->holdList(big.id, 24);
    model.browsing().browse(QList<Item>{Item::root, big}, std::nullopt, false, false);
    ASSERT_TRUE(phone->waitHeld());
    settleMain();
    EXPECT_EQ(model.browsing().rows().size(), 24) << "a partial batch shows while reading";
    // The count is the size of the whole folder, known before the remaining six rows have arrived.
    EXPECT_EQ(model.browsing().count(), 30);
    EXPECT_TRUE(model.browsing().loading());

    // Keep the job now: the next browse replaces what listing() returns, and the shared pointer
    // keeps the first one alive for the check.
    const std::shared_ptr<Job> first = model.browsing().listing();
    model.browsing().browse(QList<Item>{Item::root, download}, std::nullopt, false, false);
    // The stop is asked for by the browse call itself, while the phone is still held. Letting the
    // phone go afterwards allows the first listing to end and the second to run on the same lane.
    EXPECT_TRUE(first->stopped());
    phone->release();
    settle(model.lane());
    EXPECT_EQ(model.browsing().components(), QStringList{QStringLiteral("Download")});
    EXPECT_EQ(names(model.browsing().rows()),
              (QStringList{QStringLiteral("b.txt"), QStringLiteral("a.txt")}));
    EXPECT_EQ(model.browsing().count(), std::nullopt) << "no partial batch in the second listing";
    EXPECT_EQ(model.runs().notice(), QString()) << "the first listing's stop error is not shown";
    EXPECT_FALSE(model.runs().problem());
}

// On a slow phone the old folder's partial batch may still wait in the event queue when the user
// opens another folder: that batch is dropped, never shown under the new folder.
TEST_F(Browse, AQueuedBatchOfThePreviousFolderIsDroppedWhenTheNextBrowseStarts) {
    open(QList<Item>{Item::root, download});
    const Item big = phone->add(rootId, QStringLiteral("Big"), true);
    for (int i = 0; i < 30; ++i)
        phone->add(big.id, QStringLiteral("f%1").arg(i), false, 1);
    // The hold gives a known moment when a batch has been sent but the listing is not over.
    phone->holdList(big.id, 24);
    model.browsing().browse(QList<Item>{Item::root, big}, std::nullopt, false, false);
    // The batch is posted to the main thread, and not yet handled there.
    ASSERT_TRUE(phone->waitHeld());
    // There must be no settleMain() before this call: it would handle the batch while the old
    // folder is still shown, and the case would be lost.
    model.browsing().browse(QList<Item>{Item::root, download}, std::nullopt, false, false);
    // Now the waiting batch is handled, after the view has moved on to Download. The phone is
    // still held, so rows seen here could come only from the old folder.
    settleMain();
    EXPECT_TRUE(model.browsing().rows().isEmpty()) << "the old folder's batch was shown";
    EXPECT_EQ(model.browsing().count(), std::nullopt);
    EXPECT_TRUE(model.browsing().loading());
    EXPECT_EQ(model.browsing().components(), QStringList{QStringLiteral("Download")});
    phone->release();
    settle(model.lane());
    EXPECT_EQ(names(model.browsing().rows()),
              (QStringList{QStringLiteral("b.txt"), QStringLiteral("a.txt")}));
    // The total of 30 that came with the dropped batch must not appear later either.
    EXPECT_EQ(model.browsing().count(), std::nullopt);
    EXPECT_FALSE(model.browsing().loading());
}

TEST_F(Browse, RefusedWhileATransferRuns) {
    open(QList<Item>{Item::root, download});
    model.browsing().setFilter(QStringLiteral("a"));
    model.browsing().setSelected({download.id});
    // Atomic, because the main thread sets it while the copying work reads it on the lane.
    std::atomic<bool> go{false};
    // Stands in for a copy: it keeps the lane busy until the flag is set and then ends without a
    // result.
    model.runs().run(model.connection().session(), QStringLiteral("Copying to this computer"),
                     std::nullopt, {}, [&go](Copier&) -> std::optional<QList<Item>> {
                         while (!go)
                             std::this_thread::sleep_for(std::chrono::milliseconds(2));
                         return std::nullopt;
                     });
    const QList<Item> rows = model.browsing().rows();
    // The call must leave everything as it was, including the filter and the selection, which an
    // accepted browse clears at its start.
    model.browsing().browse(QList<Item>{Item::root, pictures}, std::nullopt, false, false);
    EXPECT_EQ(model.browsing().components(), QStringList{QStringLiteral("Download")});
    EXPECT_EQ(model.browsing().rows(), rows);
    EXPECT_EQ(model.browsing().filter(), QStringLiteral("a"));
    EXPECT_EQ(model.browsing().selected(), QSet<quint32>{download.id});
    EXPECT_FALSE(model.browsing().loading());
    // Must come before settle(), which would otherwise wait for work that never ends. The work
    // refers to the flag on this stack, so the test may not return before the lane has finished; a
    // fatal assertion above would do just that.
    go = true;
    settle(model.lane());
}

TEST_F(Browse, ShortcutFailuresBrowseTheRoot) {
    struct Row {
        const char* name;
        Place place;
        QString notice;
    };
    // The fixture's phone has neither of these folders, so both shortcuts fail in the lookup,
    // before there is a path to show.
    const QList<Row> rows{
        {"missing inbox folder", Place::pickup,
         QStringLiteral(
             "On your phone, use Share \u2192 Ferrily to send a file to this computer.")},
        {"missing music folder", Place::music,
         QStringLiteral("There\u2019s no Music folder yet. Open Internal storage to browse, or "
                        "drop a file on this shortcut to create the folder.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        open(row.place);
        // The root is shown and listed in place of the missing folder, together with the notice
        // that explains it.
        EXPECT_EQ(model.browsing().path(), QList<Item>{Item::root});
        EXPECT_EQ(model.runs().notice(), row.notice);
        EXPECT_TRUE(model.runs().problem());
        EXPECT_FALSE(model.browsing().loading());
        EXPECT_EQ(model.browsing().placing(), std::nullopt);
        // These are the fixture's three top folders in listing order; the Camera folder lies
        // inside DCIM and is not among them.
        EXPECT_EQ(names(model.browsing().rows()),
                  (QStringList{QStringLiteral("Download"), QStringLiteral("DCIM"),
                               QStringLiteral("Pictures")}));
    }
    EXPECT_TRUE(phone->made().isEmpty()) << "browsing never creates folders";
}

TEST_F(Browse, FallbackListsTheRootSilently) {
    Rig bare;
    // No Download folder, so the one opened on connecting cannot be found. The user asked for
    // nothing here, so the root appears without the notice a chosen shortcut would give.
    bare.connect([](TestPhone& p) { p.add(rootId, QStringLiteral("Music"), true); });
    EXPECT_EQ(bare.model->browsing().path(), QList<Item>{Item::root});
    EXPECT_EQ(names(bare.model->browsing().rows()), QStringList{QStringLiteral("Music")});
    EXPECT_EQ(bare.model->runs().notice(), QString());
    EXPECT_FALSE(bare.model->runs().problem());
}

TEST_F(Browse, ListingErrorKeepsThePathAndShowsTheSentence) {
    const QString sentence = QStringLiteral(
        "The contents changed or the phone disconnected. Refresh the folder and try again.");
    // Makes the listing of this one folder fail with the given sentence, which has to reach the
    // notice word for word.
    phone->inject({.call = TestPhone::Call::list, .id = pictures.id, .sentence = sentence});
    open(QList<Item>{Item::root, pictures});
    // Unlike a shortcut that finds no folder, a failed listing does not fall back to the root: the
    // user stays where a refresh can try again.
    EXPECT_EQ(model.browsing().components(), QStringList{QStringLiteral("Pictures")});
    EXPECT_EQ(model.runs().notice(), sentence);
    EXPECT_TRUE(model.runs().problem());
    EXPECT_FALSE(model.browsing().loading());
}

TEST_F(Browse, LostPhoneBetweenCallAndLane) {
    // Queued on the lane ahead of the browse, so the model still counts the phone as connected
    // when browse() is called, and the phone is gone when the listing's turn comes.
    model.lane().post([lane = &model.lane()] { lane->phone.reset(); });
    open(QList<Item>{Item::root, download});
    EXPECT_EQ(model.runs().notice(),
              QStringLiteral("The phone disconnected. Select your files again."));
    EXPECT_TRUE(model.runs().problem());
    // The rows of the earlier listing were cleared when the browse began, and the failure does not
    // bring them back.
    EXPECT_TRUE(model.browsing().rows().isEmpty());
}

TEST_F(Browse, NoticeRulesAcrossBrowses) {
    model.runs().setNotice(QStringLiteral("3 files copied"));
    open(QList<Item>{Item::root, pictures});
    EXPECT_EQ(model.runs().notice(), QString()) << "a plain browse clears the notice";

    model.runs().setNotice(QStringLiteral("3 files copied"));
    // The last argument asks to keep the notice. It is the one difference from the plain refresh
    // used in the other tests.
    model.browsing().browse(std::nullopt, std::nullopt, false, true);
    settle(model.lane());
    EXPECT_EQ(model.runs().notice(), QStringLiteral("3 files copied")) << "kept when asked";
}

TEST_F(Browse, NavigationSteps) {
    // Connecting has opened Download, so the first step up leads to the root.
    model.browsing().up();
    settle(model.lane());
    EXPECT_EQ(model.browsing().path(), QList<Item>{Item::root});
    // The phone records the folders it was asked to list, so an unchanged record proves that the
    // second step up read nothing.
    const QList<quint32> before = phone->listed();
    model.browsing().up();
    settle(model.lane());
    EXPECT_EQ(phone->listed(), before) << "up at the root does nothing";
    EXPECT_TRUE(model.browsing().components().isEmpty());

    // Adds the folder to the end of the current path, so the same item must be the last one there.
    model.browsing().enter(pictures);
    settle(model.lane());
    EXPECT_EQ(model.browsing().components(), QStringList{QStringLiteral("Pictures")});
    EXPECT_EQ(model.browsing().path().last(), pictures);
}

// Back and Forward go through the folders visited, whichever way each was reached; reading the
// shown folder again is no visit, and a new visit forgets the way forward.
TEST_F(Browse, BackAndForwardGoThroughTheVisitedFolders) {
    // A known start: the visits that follow are DCIM, DCIM/Camera and Pictures.
    open(QList<Item>{Item::root});
    const auto shown = [&] { return model.browsing().components().join(u'/'); };
    // Takes one step, waits for its listing and gives the folder then shown, such as
    // "DCIM/Camera"; the root is an empty string.
    const auto step = [&](auto go) {
        go();
        settle(model.lane());
        return shown();
    };
    const auto back = [&] { return step([&] { model.browsing().back(); }); };
    const auto forward = [&] { return step([&] { model.browsing().forward(); }); };

    model.browsing().enter(dcim);
    settle(model.lane());
    model.browsing().enter(camera);
    settle(model.lane());
    open(Place::pictures);
    model.browsing().browse(std::nullopt, std::nullopt, false, false); // a refresh
    settle(model.lane());
    ASSERT_EQ(shown(), QStringLiteral("Pictures"));

    // One step back leaves Pictures at once, which shows that the refresh added no second entry
    // for it.
    EXPECT_EQ(back(), QStringLiteral("DCIM/Camera"));
    EXPECT_EQ(back(), QStringLiteral("DCIM"));
    EXPECT_TRUE(model.browsing().canGoForward());
    EXPECT_EQ(forward(), QStringLiteral("DCIM/Camera"));
    EXPECT_EQ(back(), QStringLiteral("DCIM"));
    EXPECT_EQ(back(), QString()) << "the root";

    const QList<quint32> listed = phone->listed();
    model.browsing().up(); // at the root: nothing, and no visit
    settle(model.lane());
    EXPECT_EQ(phone->listed(), listed);
    // At the root, with DCIM, DCIM/Camera and Pictures ahead. A step up that does nothing must not
    // count as a visit, or these would be forgotten.
    EXPECT_TRUE(model.browsing().canGoForward());

    // Up is a visit like any other: the way forward is gone, the way back holds the root.
    EXPECT_EQ(forward(), QStringLiteral("DCIM"));
    // From DCIM to the root. As a new visit it drops DCIM/Camera and Pictures, which lay ahead,
    // and puts DCIM behind.
    EXPECT_EQ(step([&] { model.browsing().up(); }), QString());
    EXPECT_FALSE(model.browsing().canGoForward());
    EXPECT_EQ(forward(), QString()) << "nothing forward: nothing happens";
    EXPECT_EQ(back(), QStringLiteral("DCIM"));

    // Without the phone there is no way back.
    rig.bus.attach({});
    // Emptying the bus is not noticed by itself; poll() makes the model look again and find the
    // phone gone.
    model.connection().poll();
    settle(model.lane());
    EXPECT_FALSE(model.browsing().canGoBack());
    EXPECT_FALSE(model.browsing().canGoForward());
}

TEST_F(Browse, NoPhoneNoBrowse) {
    // With nothing on the bus, the poll finds no phone, and the browse after it must neither
    // change the path nor start loading.
    rig.bus.attach({});
    model.connection().poll();
    model.browsing().browse(QList<Item>{Item::root, download}, std::nullopt, false, false);
    settle(model.lane());
    EXPECT_EQ(model.browsing().path(), QList<Item>{Item::root});
    EXPECT_FALSE(model.browsing().loading());
}

TEST_F(Browse, LargeFolderSortsByNumberAndFollowsSortChanges) {
    const Item huge = phone->add(rootId, QStringLiteral("Huge"), true);
    // 7919 and 20000 have no common factor, so the names use each number from 0 to 19999 exactly
    // once but in scattered order: 0, 7919, 15838, 3757 and so on. The largest product, about 158
    // million, fits in an int.
    for (int i = 0; i < 20000; ++i)
        phone->add(huge.id, QStringLiteral("IMG_%1.jpg").arg((i * 7919) % 20000), false,
                   quint64(i));
    open(QList<Item>{Item::root, huge});
    ASSERT_EQ(model.browsing().visible().size(), 20000);
    EXPECT_EQ(model.browsing().visible().first().name, QStringLiteral("IMG_0.jpg"));
    EXPECT_EQ(model.browsing().visible()[1].name, QStringLiteral("IMG_1.jpg"));
    // Compared as text, IMG_9999.jpg would come last; by number it is IMG_19999.jpg.
    EXPECT_EQ(model.browsing().visible().last().name, QStringLiteral("IMG_19999.jpg"));
    model.browsing().setAscending(false);
    EXPECT_EQ(model.browsing().visible().first().name, QStringLiteral("IMG_19999.jpg"))
        << "a sort change is seen at once";
}

TEST_F(Browse, AFailedShareDeliveryKeepsItsNoticeAcrossBrowses) {
    // The real share check finds one share; the receiving folder is gone, as it would be for
    // every share.
    const Item inbox = phone->add(download.id, Bundle::inboxFolder(), true);
    // The full form of a share's name, so the inbox check recognises it and tries to deliver it.
    phone->add(inbox.id,
               QStringLiteral("DS1_0123456789abcdef0123456789abcdef_00112233445566778899aabb_"
                              "holiday.jpg"),
               false, 10);
    QTemporaryDir destination;
    // The temporary folder exists, but nothing creates "gone" inside it, so the delivery has
    // nowhere to put the file.
    model.preferences().setDestination(destination.filePath(QStringLiteral("gone")));
    model.receiving().checkInbox();
    settle(model.lane());
    // The rest of the test needs a delivery that really failed and left a notice, so these checks
    // are fatal.
    ASSERT_TRUE(model.receiving().failedInbox());
    ASSERT_TRUE(model.runs().problem());
    const QString notice = model.runs().notice();
    ASSERT_FALSE(notice.isEmpty());

    // A plain browse would clear the notice. While failedInbox() holds it must survive, for a path
    // and for a shortcut alike.
    open(QList<Item>{Item::root, pictures});
    EXPECT_EQ(model.runs().notice(), notice);
    EXPECT_TRUE(model.runs().problem());
    open(Place::camera);
    EXPECT_EQ(model.runs().notice(), notice);

    // Turning automatic receiving on clears the failure, and from then on the usual rule applies:
    // the next browse removes the notice.
    model.receiving().setAutoReceive(true);
    EXPECT_FALSE(model.receiving().failedInbox());
    open(QList<Item>{Item::root, pictures});
    EXPECT_EQ(model.runs().notice(), QString()) << "once cleared, browsing clears the notice again";
    EXPECT_FALSE(model.runs().problem());
}
