/*
 * Checks FileList, the table model of the file view, without a window or a phone. Rows and path go
 * in through update(), which resets the model only when one of them differs and says in its result
 * which it was, and the sort goes in through sortBy(), which moves the arrow between the column
 * titles. The results are read back through Qt's ordinary model calls, for which small helpers
 * build items and fetch cell and header texts.
 */
#include "app/files/file_list.h"
#include "phone/bundle.h"
#include "tests/app_files/view_fixture.h"
#include "tests/support/test_support.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace ferrily::test {
namespace {

// A fixed time, so no test depends on the machine's clock. It is far enough from New Year to read
// as 2026 in any time zone.
const QDateTime noon(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);

// Folders carry size 0 and no date, and CellTexts expects a dash for both.
Item folder(quint32 id, const QString& name) {
    return Item{id, name, true, 0, std::nullopt};
}

Item file(quint32 id, const QString& name, quint64 size, std::optional<QDateTime> modified) {
    return Item{id, name, false, size, modified};
}

// An invalid value turns into an empty string here, so a cell that must have no value is checked
// on data() directly.
QString cell(const FileList& list, int row, FileList::Column column, int role = Qt::DisplayRole) {
    return list.data(list.index(row, column), role).toString();
}

QString title(const FileList& list, FileList::Column column) {
    return list.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

TEST(FileList, PassesTheItemModelTesterThroughUpdates) {
    FileList list;
    // In fatal mode the first broken model rule aborts the program. The tester watches the model's
    // signals from here on, so the updates below are themselves part of the test.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QList<Item> root{Item::root};
    const QList<Item> deeper{Item::root, folder(1, QStringLiteral("DCIM"))};

    list.update({folder(1, QStringLiteral("DCIM")), file(2, QStringLiteral("a.txt"), 3, noon)},
                root);
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.columnCount(), 3);
    list.update({}, deeper);
    EXPECT_EQ(list.rowCount(), 0);
    list.update({file(5, QStringLiteral("b.jpg"), 10, std::nullopt)}, deeper);
    list.sortBy(Order::size, false);
    EXPECT_EQ(list.rowCount(), 1);
    // With one row, only 0 is a valid position; others give null instead of reading outside the
    // list.
    EXPECT_EQ(list.item(1), nullptr);
    EXPECT_EQ(list.item(-1), nullptr);
    EXPECT_FALSE(list.index(0, 0).parent().isValid());
    // The table is flat. For a valid parent the count must be 0, or a view would look for rows
    // inside rows.
    EXPECT_EQ(list.rowCount(list.index(0, 0)), 0);
}

// A model reset makes a view drop its selection and current row, so needless ones would disturb
// the user. The spy counts them.
TEST(FileList, ReloadsOnlyWhenRowsOrPathChange) {
    FileList list;
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    const QList<Item> rows{file(2, QStringLiteral("a.txt"), 3, noon)};
    const QList<Item> root{Item::root};
    const QList<Item> camera{Item::root, folder(1, QStringLiteral("Camera"))};

    FileList::Change change = list.update(rows, root);
    EXPECT_TRUE(change.reloaded);
    EXPECT_TRUE(change.pathChanged);
    EXPECT_EQ(resets.count(), 1);

    change = list.update(rows, root);
    EXPECT_FALSE(change.reloaded);
    EXPECT_EQ(resets.count(), 1) << "an equal update must not reload";

    // Same ids, one field different: still a change.
    QList<Item> resized = rows;
    resized[0].size = 4;
    change = list.update(resized, root);
    EXPECT_TRUE(change.reloaded);
    EXPECT_FALSE(change.pathChanged);

    change = list.update(resized, camera);
    EXPECT_TRUE(change.reloaded);
    EXPECT_TRUE(change.pathChanged);
    // Four updates led to three resets; only the one with equal rows and an equal path caused
    // none.
    EXPECT_EQ(resets.count(), 3);
}

TEST(FileList, CellTexts) {
    FileList list;
    list.update({folder(1, QStringLiteral("Music")),
                 file(2, QStringLiteral("song.mp3"), 3'000'000, noon),
                 file(3, QStringLiteral("undated.bin"), 999, std::nullopt)},
                {Item::root});

    EXPECT_EQ(cell(list, 0, FileList::name), QStringLiteral("Music"));
    EXPECT_EQ(cell(list, 0, FileList::size), QStringLiteral("\u2014"));
    EXPECT_EQ(cell(list, 0, FileList::modified), QStringLiteral("\u2014"));
    // The units are decimal: 3,000,000 bytes are 3 MB, whereas steps of 1024 would give about 2.9.
    EXPECT_EQ(cell(list, 1, FileList::size), QStringLiteral("3 MB"));
    EXPECT_EQ(cell(list, 2, FileList::size), QStringLiteral("999 bytes"));
    EXPECT_EQ(cell(list, 2, FileList::modified), QStringLiteral("\u2014"));
    EXPECT_TRUE(cell(list, 1, FileList::modified).contains(QStringLiteral("2026")));
    EXPECT_EQ(shownTip(cell(list, 1, FileList::name, Qt::ToolTipRole)), QStringLiteral("song.mp3"));

    const auto alignment = [&](FileList::Column column) {
        return list.data(list.index(1, column), Qt::TextAlignmentRole).value<Qt::Alignment>();
    };
    EXPECT_TRUE(alignment(FileList::size) & Qt::AlignRight);
    EXPECT_TRUE(alignment(FileList::name) & Qt::AlignLeft);

    // Folders take drops, files do not; neither can be edited.
    EXPECT_TRUE(list.flags(list.index(0, 0)) & Qt::ItemIsDropEnabled);
    EXPECT_FALSE(list.flags(list.index(1, 0)) & Qt::ItemIsDropEnabled);
    EXPECT_FALSE(list.flags(list.index(1, 0)) & Qt::ItemIsEditable);
    // Row 7 does not exist, so index() returns an invalid index, and data() must answer it with an
    // invalid value.
    EXPECT_FALSE(list.data(list.index(7, 0), Qt::DisplayRole).isValid());
}

TEST(FileList, EveryRowHasAnIconEvenWithoutAnIconTheme) {
    Bundle::setResources(QStringLiteral(FERRILY_TEST_RESOURCES));
    const QIcon folderIcon = FileList::icon(folder(1, QStringLiteral("DCIM")));
    const QIcon unknown = FileList::icon(file(2, QStringLiteral("data.qqzzx"), 1, std::nullopt));
    const QIcon other = FileList::icon(file(3, QStringLiteral("blob.zzqqy"), 1, std::nullopt));
    EXPECT_FALSE(folderIcon.pixmap(21).isNull());
    EXPECT_FALSE(unknown.pixmap(21).isNull());
    // Equal cache keys mean that two icons share the same data, so the keys tell whether one
    // drawing or two are in use.
    EXPECT_NE(folderIcon.cacheKey(), unknown.cacheKey());
    // No content type for the extension: the one icon of generic data.
    EXPECT_EQ(unknown.cacheKey(), other.cacheKey());
    // The setting is static and would outlast this test, so it is set back at the end.
    Bundle::setResources(QString());
}

TEST(FileList, SizesBeyondTheSignedRangeAreClamped) {
    FileList list;
    // The largest unsigned value becomes -1 when it is simply cast to a signed one. Clamping gives
    // the text of the largest signed size instead, which is the text compared with below.
    list.update({file(1, QStringLiteral("huge"), std::numeric_limits<quint64>::max(), noon)},
                {Item::root});
    const QString largest = FileList::sizeText(file(
        9, QStringLiteral("x"), static_cast<quint64>(std::numeric_limits<qint64>::max()), noon));
    EXPECT_EQ(cell(list, 0, FileList::size), largest);
}

TEST(FileList, TheArrowSitsOnTheSortColumnOnly) {
    struct Case {
        const char* name;
        Order order;
        bool ascending;
        // The expected title of each column. The underscore only keeps the Name column apart from
        // the case's own name.
        QString name_, modified, size;
    };
    const Case cases[] = {
        {"name ascending", Order::name, true, QStringLiteral("Name  \u2191"),
         QStringLiteral("Modified"), QStringLiteral("Size")},
        {"name descending", Order::name, false, QStringLiteral("Name  \u2193"),
         QStringLiteral("Modified"), QStringLiteral("Size")},
        {"date descending", Order::date, false, QStringLiteral("Name"),
         QStringLiteral("Modified  \u2193"), QStringLiteral("Size")},
        {"size ascending", Order::size, true, QStringLiteral("Name"), QStringLiteral("Modified"),
         QStringLiteral("Size  \u2191")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileList list;
        list.sortBy(c.order, c.ascending);
        EXPECT_EQ(title(list, FileList::name), c.name_);
        EXPECT_EQ(title(list, FileList::modified), c.modified);
        EXPECT_EQ(title(list, FileList::size), c.size);
    }
}

TEST(FileList, HeadersChangeOnlyWhenTheirTextDoes) {
    FileList list;
    QSignalSpy changes(&list, &QAbstractItemModel::headerDataChanged);
    list.sortBy(Order::name, true);
    EXPECT_EQ(changes.count(), 1);
    list.sortBy(Order::name, true);
    EXPECT_EQ(changes.count(), 1);
    list.sortBy(Order::size, false);
    // One signal is sent for each title that changes: 1 for the first sort, none for the repeated
    // one, then 2 as the arrow moves.
    EXPECT_EQ(changes.count(), 3) << "the arrow leaves Name and arrives at Size";
}

} // namespace
} // namespace ferrily::test
