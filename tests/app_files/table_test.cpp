/*
 * Drives the file table with synthetic mouse, key and drop events and checks both ends: what the
 * table shows and what the model and the virtual phone then hold. Most tests put files on the
 * phone that comes next, plug it in and build the pane, in that order, then act and let the pane
 * settle before they look. Expectations name files rather than row numbers where a sort could move
 * them. The scrolling test builds a table of its own and feeds it rows and a path by hand, because
 * it needs control over what arrives together.
 */
#include "app/files/browser_table.h"
#include "app/files/file_offer.h"
#include "app/files/files.h"
#include "tests/app_files/view_fixture.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace ferrily::test {
namespace {

// Each input helper ends in settle(), so a test can read the model or the table straight after the
// call.
class TableTest : public PaneTest {
protected:
    // The row is looked up at the moment of the click, so the helper still hits the named file
    // after a sort. The event goes to the viewport, which is where an item view takes its mouse
    // input; coordinates are relative to it, not to the table with its header.
    void click(const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, modifiers, rowCentre(rowOf(name)));
        settle();
    }
    // Takes an int because the case tables hold plain key codes; the cast gives QTest the enum
    // back. Unlike clicks, keys go to the table itself.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(table(), static_cast<Qt::Key>(key), modifiers);
        settle();
    }
    // Aims at the middle of the section, since a press near an edge would grab the resize handle
    // instead of sorting. The viewport position already allows for sideways scrolling.
    void clickHeader(FileList::Column column) {
        QHeaderView* header = table()->horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, header->height() / 2));
        settle();
    }
    // Returns the text as displayed, with the sort arrow included: the sorted column reads as its
    // title, two spaces and an arrow, the others as the bare title.
    QString header(FileList::Column column) const {
        return table()->model()->headerData(column, Qt::Horizontal).toString();
    }
    // The selection model promises no order, so the rows are sorted here. Expected lists must
    // therefore be written from the top row down.
    QList<int> selectedRows() const {
        QList<int> rows;
        for (const QModelIndex& index : table()->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Names come in row order, so comparing the list checks the sort as well as the contents.
    QStringList names() const {
        QStringList result;
        for (const Item& item : table()->rows().items())
            result << item.name;
        return result;
    }
};

TEST_F(TableTest, HeaderClicksSortAndMoveTheArrow) {
    // The names are added as b, a, c, which matches neither direction of a name sort, and the
    // sizes are 5, 1 and 3 bytes, so the largest is b.jpg.
    const quint32 camera = next->addFolder(QStringLiteral("Camera"));
    next->addFile(QStringLiteral("b.jpg"), "12345", camera);
    next->addFile(QStringLiteral("a.jpg"), "1", camera);
    next->addFile(QStringLiteral("c.jpg"), "123", camera);
    plugIn();
    build();
    show({QStringLiteral("Camera")});
    // The clicks below count on Name not being the current order: a click on the column already in
    // use turns the direction round instead of choosing it.
    ASSERT_EQ(model().browsing().order(), Order::date);
    EXPECT_EQ(header(FileList::modified), QStringLiteral("Modified  \u2193"));
    EXPECT_EQ(header(FileList::name), QStringLiteral("Name"));

    clickHeader(FileList::name);
    EXPECT_EQ(model().browsing().order(), Order::name);
    EXPECT_TRUE(model().browsing().ascending());
    EXPECT_EQ(header(FileList::name), QStringLiteral("Name  \u2191"));
    EXPECT_EQ(header(FileList::modified), QStringLiteral("Modified"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"),
                                    QStringLiteral("c.jpg")}));

    // A second click on the same column keeps the order and flips only the direction, so the same
    // three names come back reversed.
    clickHeader(FileList::name);
    EXPECT_FALSE(model().browsing().ascending());
    EXPECT_EQ(header(FileList::name), QStringLiteral("Name  \u2193"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("c.jpg"), QStringLiteral("b.jpg"),
                                    QStringLiteral("a.jpg")}));

    // Moving to another column must also take the arrow off the old one, hence the check that Name
    // is bare again. With 5, 3 and 1 bytes, b.jpg leads.
    clickHeader(FileList::size);
    EXPECT_EQ(model().browsing().order(), Order::size);
    EXPECT_FALSE(model().browsing().ascending()) << "size starts with the largest";
    EXPECT_EQ(header(FileList::size), QStringLiteral("Size  \u2193"));
    EXPECT_EQ(header(FileList::name), QStringLiteral("Name"));
    EXPECT_EQ(names().first(), QStringLiteral("b.jpg"));
}

TEST_F(TableTest, SelectionFollowsTheModelAndTheUser) {
    next->addFile(QStringLiteral("a.txt"), "a");
    next->addFile(QStringLiteral("b.txt"), "b");
    next->addFile(QStringLiteral("c.txt"), "c");
    plugIn();
    build();

    click(QStringLiteral("b.txt"));
    EXPECT_EQ(model().browsing().selected(),
              QSet<quint32>{phone->find(QStringLiteral("b.txt"))->id});
    // The plain click on b.txt set the anchor, so Shift extends from there to c.txt and two ids
    // are selected.
    click(QStringLiteral("c.txt"), Qt::ShiftModifier);
    EXPECT_EQ(model().browsing().selected().size(), 2);

    // An id with no row stays in the model: the table's own update is not echoed back as if the
    // user had chosen only the rows it could show.
    constexpr quint32 absent = 999'999;
    model().browsing().setSelected({phone->find(QStringLiteral("a.txt"))->id,
                                    phone->find(QStringLiteral("c.txt"))->id, absent});
    settle();
    // The expected list is in row order, so it also requires a.txt to stand above c.txt. After the
    // sort below the same two files are expected the other way round.
    EXPECT_EQ(selectedRows(),
              (QList<int>{rowOf(QStringLiteral("a.txt")), rowOf(QStringLiteral("c.txt"))}));
    // Two ids with rows and the absent one make three. Had the table reported its own selection
    // back, only two would be left.
    EXPECT_EQ(model().browsing().selected().size(), 3);

    // A sort moves the rows; the selection goes with the ids.
    model().browsing().setAscending(false);
    settle();
    EXPECT_EQ(selectedRows(),
              (QList<int>{rowOf(QStringLiteral("c.txt")), rowOf(QStringLiteral("a.txt"))}));

    model().browsing().setSelected({});
    settle();
    EXPECT_TRUE(selectedRows().isEmpty());
}

TEST_F(TableTest, ChangesOutsideRowsAndPathCostNoReload) {
    next->addFile(QStringLiteral("a.txt"), "a");
    next->addFile(QStringLiteral("b.txt"), "b");
    plugIn();
    build();
    // The spy is attached after build(), so the resets of the first fill are not counted and the
    // numbers below start from zero.
    QSignalSpy resets(&table()->rows(), &QAbstractItemModel::modelReset);
    // None of these four changes touches the rows or the path. A reset here would make the view
    // drop its selection and lay everything out again for nothing.
    model().runs().setNotice(QStringLiteral("Something happened."));
    model().browsing().setSelected({phone->find(QStringLiteral("a.txt"))->id});
    model().preferences().setOptions(true);
    model().preferences().setOptions(false);
    settle();
    EXPECT_EQ(resets.count(), 0);
    // The new selection must still reach the table, so skipping the reload does not mean skipping
    // the update.
    EXPECT_EQ(selectedRows(), QList<int>{rowOf(QStringLiteral("a.txt"))});

    // Exactly one reset is expected: none would leave the old order on screen, and a second would
    // mean the same change was applied twice.
    model().browsing().setAscending(false);
    settle();
    EXPECT_EQ(resets.count(), 1) << "a new order is new rows";
    EXPECT_EQ(names().first(), QStringLiteral("b.txt"));
}

TEST_F(TableTest, ReturnOnTwoRowsSavesBoth) {
    next->addFile(QStringLiteral("a.txt"), "alpha");
    next->addFile(QStringLiteral("b.txt"), "beta");
    next->addFile(QStringLiteral("c.txt"), "gamma");
    plugIn();
    build();
    const QString chosen = folder(QStringLiteral("Chosen"));
    // Queues the folder the panel will answer with, which has to happen before Return asks for it.
    panels->folders.push_back(chosen);

    click(QStringLiteral("a.txt"));
    // Control adds c.txt without the row between, leaving b.txt unselected; the last check relies
    // on that to show that the selection was copied and not the whole folder.
    click(QStringLiteral("c.txt"), Qt::ControlModifier);
    key(Qt::Key_Return);
    // One question for two files: the panel asks for a folder once, and both copies go there.
    ASSERT_EQ(panels->asked.size(), 1);
    EXPECT_EQ(panels->asked.first().prompt, QStringLiteral("Copy here"));
    EXPECT_EQ(readFile(QDir(chosen).filePath(QStringLiteral("a.txt"))), QByteArray("alpha"));
    EXPECT_EQ(readFile(QDir(chosen).filePath(QStringLiteral("c.txt"))), QByteArray("gamma"));
    EXPECT_FALSE(QFileInfo::exists(QDir(chosen).filePath(QStringLiteral("b.txt"))));
}

TEST_F(TableTest, KeysOpenFoldersAndGoUp) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    // The keypad's Enter is sent with the keypad modifier, as a real key press carries it, so a
    // handler that insists on no modifiers at all would fail this case.
    const Case opening[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
        {"Return with Shift", Qt::Key_Return, Qt::ShiftModifier},
        {"Control-Down", Qt::Key_Down, Qt::ControlModifier},
    };
    const quint32 album = next->addFolder(QStringLiteral("Album"));
    next->addFile(QStringLiteral("inside.jpg"), "x", album);
    next->addFile(QStringLiteral("loose.txt"), "y");
    plugIn();
    build();
    // Each round begins and ends at the root, so the click on Album finds its row again every
    // time.
    for (const Case& c : opening) {
        SCOPED_TRACE(c.name);
        click(QStringLiteral("Album"));
        key(c.key, c.modifiers);
        EXPECT_EQ(model().browsing().components(), QStringList{QStringLiteral("Album")});
        // Opening the folder replaced the rows; focus is put back on the table so that the next
        // key starts from there.
        table()->setFocus();
        key(Qt::Key_Up, Qt::ControlModifier);
        // The path counts the root itself, so a size of 1 means the root is shown, while
        // components() leaves the root out and lists just Album inside the folder.
        EXPECT_EQ(model().browsing().path().size(), 1) << "Control-Up goes to the parent";
    }

    // Plain arrows stay the table's own: they move the selection.
    click(QStringLiteral("Album"));
    // The folder sorts above the file, so Down from Album lands on loose.txt. The path check that
    // follows shows that the arrow without Control opened nothing.
    key(Qt::Key_Down);
    EXPECT_EQ(model().browsing().selected(),
              QSet<quint32>{phone->find(QStringLiteral("loose.txt"))->id});
    EXPECT_EQ(model().browsing().path().size(), 1);

    // Return on a file saves it, through the panel.
    key(Qt::Key_Return);
    // The count covers the whole test: one question, for the file, also means that none of the
    // four keys pressed on the folder asked for a place to save.
    EXPECT_EQ(panels->asked.size(), 1);
}

TEST_F(TableTest, DoubleClickOpensTheRowUnderThePointerOnly) {
    const quint32 album = next->addFolder(QStringLiteral("Album"));
    next->addFile(QStringLiteral("inside.jpg"), "x", album);
    next->addFile(QStringLiteral("loose.txt"), "y");
    plugIn();
    build();

    // A real double-click: a click, then the second press that the system reports as double.
    const auto doubleClick = [&](const QPoint& at) {
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    };

    // Below the last row: nothing.
    doubleClick(QPoint(20, table()->viewport()->height() - 5));
    EXPECT_EQ(model().browsing().path().size(), 1);
    EXPECT_TRUE(panels->asked.isEmpty());

    doubleClick(rowCentre(rowOf(QStringLiteral("Album"))));
    EXPECT_EQ(model().browsing().components(), QStringList{QStringLiteral("Album")});
    EXPECT_EQ(names(), QStringList{QStringLiteral("inside.jpg")});
}

TEST_F(TableTest, OnlyANewPathArrivingWithRowsScrollsToTheTop) {
    plugIn();
    build();
    // Both stems get the same ids, 100 to 219, so only names tell the two lists apart. The ids
    // stay clear of the folders' 1 and 2, and 120 rows are far more than a table 300 pixels high
    // can show.
    const auto rows = [](const QString& stem) {
        QList<Item> items;
        for (quint32 index = 0; index < 120; ++index)
            items << Item{index + 100, stem + QString::number(index), false, 1, std::nullopt};
        return items;
    };
    const QList<Item> first{Item::root, Item{1, QStringLiteral("First"), true, 0, std::nullopt}};
    const QList<Item> second{Item::root, Item{2, QStringLiteral("Second"), true, 0, std::nullopt}};
    // The table on its own, fed as the pane feeds it.
    BrowserTable table(model().connection(), model().browsing(), model().runs());
    table.resize(600, 300);
    table.show();
    QScrollBar* bar = table.verticalScrollBar();
    // The view lays its rows out on the next turn of the event loop.
    const auto scrolledDown = [&] {
        QCoreApplication::processEvents();
        bar->setValue(bar->maximum());
        return bar->value();
    };

    table.sync(rows(QStringLiteral("a")), {}, first);
    const int bottom = scrolledDown();
    // With nothing to scroll, top and bottom would both be 0 and the steps below could not tell
    // them apart.
    ASSERT_GT(bottom, 0);

    struct Step {
        const char* name;
        QList<Item> items;
        QList<Item> path;
        bool top;
    };
    // One name changes but the number of rows does not, so the scroll range stays the same and the
    // old bottom remains the right value to compare with.
    QList<Item> renamed = rows(QStringLiteral("a"));
    renamed[5].name = QStringLiteral("changed");
    // The order matters: each path is judged against the one synced before it. The first step
    // repeats the path of the sync above, the second changes it, and the third repeats the second.
    const Step steps[] = {
        {"same path, changed rows", renamed, first, false},
        {"new path with rows", rows(QStringLiteral("b")), second, true},
        {"same path and rows", rows(QStringLiteral("b")), second, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Back to the bottom before every step, since the step that scrolls to the top would
        // otherwise leave the next one starting at 0.
        scrolledDown();
        table.sync(step.items, {}, step.path);
        QCoreApplication::processEvents();
        if (step.top)
            EXPECT_EQ(bar->value(), 0);
        else
            EXPECT_EQ(bar->value(), bottom);
    }
}

TEST_F(TableTest, TheModifiedColumnFitsTheWholeDateInEachLocale) {
    next->addFile(QStringLiteral("wide.txt"), "x");
    plugIn();
    // A default-constructed QLocale is the current default. It is put back at the end, because the
    // default belongs to the whole process and later tests format dates too. The loop uses EXPECT,
    // which does not return early, so a failed width still reaches that line.
    const QLocale saved;
    for (const char* name : {"en_US", "de_DE", "C"}) {
        SCOPED_TRACE(name);
        // The locale is set before build(), so that the new pane works out its column widths under
        // it.
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        build();
        show({});
        const QModelIndex cell = table()->rows().index(0, FileList::modified);
        // Two digits each for day, hour and minute make this a wide date; the row's own date might
        // happen to be a narrow one.
        const Item item{1, QStringLiteral("wide.txt"), false, 1,
                        QDateTime(QDate(2026, 9, 28), QTime(22, 58)).toUTC()};
        const QString text = FileList::dateText(item);
        const QFontMetrics metrics(cell.data(Qt::FontRole).value<QFont>());
        // The cell draws its text inside a few pixels of padding on each side.
        EXPECT_GE(table()->horizontalHeader()->sectionSize(FileList::modified),
                  metrics.horizontalAdvance(text) + 8)
            << text.toStdString();
        // The date must not get its room by squeezing the name column away.
        EXPECT_GE(table()->horizontalHeader()->sectionSize(FileList::name), 140);
    }
    QLocale::setDefault(saved);
}

TEST_F(TableTest, DropsGoIntoAFolderRowOrElseTheShownFolder) {
    const quint32 album = next->addFolder(QStringLiteral("Album"));
    next->addFile(QStringLiteral("loose.txt"), "y");
    plugIn();
    build();
    // Three different files, so that what one drop leaves on the phone cannot satisfy the check
    // for another.
    const QString folderDrop = localFile(QStringLiteral("onto folder.txt"), "1");
    const QString fileDrop = localFile(QStringLiteral("onto file.txt"), "2");
    const QString gapDrop = localFile(QStringLiteral("between.txt"), "3");

    struct Case {
        const char* name;
        QString file;
        QPoint at;
        quint32 into;
    };
    const QPoint belowRows(20, table()->viewport()->height() - 5);
    // Folders sort first: Album is row 0, loose.txt row 1 at the root.
    const Case cases[] = {
        {"onto a folder row", folderDrop, rowCentre(0), album},
        {"onto a file row", fileDrop, rowCentre(1), rootId},
        {"below the rows", gapDrop, belowRows, rootId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A send shows the folder it went into; start each drop from the root.
        show({});
        std::unique_ptr<QMimeData> data(filesData({c.file}));
        EXPECT_TRUE(dropOn(table()->viewport(), c.at, data.get()));
        settle();
        const QString name = QFileInfo(c.file).fileName();
        EXPECT_TRUE(phone->find(name, c.into).has_value());
        // Looks in the other of the two folders, so a file sent to both, or to the wrong one,
        // fails.
        EXPECT_FALSE(phone->find(name, c.into == rootId ? album : rootId).has_value());
    }
}

TEST_F(TableTest, ADroppedNameThatIsNotUtf8ArrivesUnderItsReadableName) {
    plugIn();
    build();
    show({});
    // Another program's drop: the URL carries the name's own bytes, percent-encoded.
    const QByteArray base = QFile::encodeName(dir.path());
    QDir(dir.path()).mkdir(QStringLiteral("Trip"));
    // The byte E9 followed by a full stop is not valid UTF-8. The files are made with open() from
    // raw bytes, because a QString could not carry the name to the disk unchanged.
    for (const QByteArray& file : {base + "/caf\xe9.txt", base + "/Trip/caf\xe9.txt"}) {
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "bytes", 5), 5);
        ::close(fd);
    }
    QMimeData data;
    // Slashes are left unencoded to keep the path's structure, and each line ends in CR LF as the
    // list format wants. The first entry is the file itself, the second a folder whose contents
    // hold another such name, so both ways to it are covered.
    data.setData(QStringLiteral("text/uri-list"), "file://" + base.toPercentEncoding("/") +
                                                      "/caf%E9.txt\r\nfile://" +
                                                      base.toPercentEncoding("/") + "/Trip\r\n");
    EXPECT_TRUE(dropOn(table()->viewport(), QPoint(20, table()->viewport()->height() - 5), &data));
    settle();
    ASSERT_FALSE(model().runs().problem()) << model().runs().notice().toStdString();
    // Decoding replaces the one bad byte with U+FFFD, so the name keeps its length and its ending.
    const QString shown = QStringLiteral("caf\uFFFD.txt");
    const std::optional<Item> alone = phone->find(shown);
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(phone->bytes(alone->id), QByteArray("bytes"));
    const std::optional<Item> trip = phone->find(QStringLiteral("Trip"));
    ASSERT_TRUE(trip.has_value());
    EXPECT_TRUE(phone->find(shown, trip->id).has_value());
}

TEST_F(TableTest, RefusesDropsItCannotTake) {
    next->addFile(QStringLiteral("loose.txt"), "y");
    plugIn();
    build();
    const QPoint at = rowCentre(0);

    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://example.org/"))});
    EXPECT_FALSE(dropOn(table()->viewport(), at, &link));

    // A row dragged out of this very table.
    OfferData own({FileOffer(model().connection(), model().runs(), table()->rows().items().first(),
                             model().connection().session())});
    EXPECT_FALSE(dropOn(table()->viewport(), at, &own));
    settle();
    EXPECT_EQ(phone->receives(), 0) << "hovering must not copy the row off the phone";

    std::unique_ptr<QMimeData> files(filesData({localFile(QStringLiteral("late.txt"))}));
    // With the lane held, the save below stays in the job list, and the drop is tried while a
    // transfer is certainly under way.
    gate.close(lane());
    panels->folders.push_back(folder(QStringLiteral("Held")));
    model().runs().chooseSave(QList<Item>{table()->rows().items().first()});
    // Without a waiting job the refusal that follows would prove nothing about transfers.
    ASSERT_FALSE(model().runs().jobs().isEmpty());
    EXPECT_FALSE(dropOn(table()->viewport(), at, files.get())) << "a transfer runs";
    // The lane has to be let go before settle(), which waits for its work. The last check then
    // shows that the refused drop was not merely put off until the transfer ended.
    gate.open();
    settle();
    EXPECT_FALSE(phone->find(QStringLiteral("late.txt")).has_value());
}

} // namespace
} // namespace ferrily::test
