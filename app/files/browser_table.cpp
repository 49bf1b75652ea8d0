/*
 * Ties a table view to the browsing state in both directions and handles its keys, drags and
 * drops. sync pushes rows, selection and sort arrows into the view, while selectionFromUser and
 * sortClicked carry the user's changes back. The syncing_ flag keeps the first direction from
 * triggering the second. Rows dragged out become file offers, and local files dropped in go to
 * runs_ for upload. During such a drop, dropping_ holds the hovered target, which the drag
 * handlers set and paintEvent outlines.
 */
#include "app/files/browser_table.h"

#include "app/files/file_offer.h"
#include "app/looks/palette.h"
#include "model/browsing.h"
#include "model/connection.h"
#include "model/runs.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <array>

namespace ferrily {

namespace {

// Both arrays are indexed by FileList's column values, so their order has to follow that enum.
constexpr std::array<int, FileList::columns> widths{300, 143, 88};
constexpr std::array<int, FileList::columns> minimums{140, 118, 63};

} // namespace

BrowserTable::BrowserTable(const Connection& connection, Browsing& browsing, Runs& runs,
                           QWidget* parent)
    : QTableView(parent)
    , connection_(connection)
    , browsing_(browsing)
    , runs_(runs) {
    // The view gets its selection model from setModel, so this must come before the connection to
    // selectionChanged below.
    setModel(&list_);
    setObjectName(QStringLiteral("fileTable"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control rather than from cell to cell.
    setTabKeyNavigation(false);
    setShowGrid(false);
    setAlternatingRowColors(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setIconSize(QSize(21, 21));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setCornerButtonEnabled(false);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; }"));
    viewport()->setAutoFillBackground(false);

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(35);

    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    // The header knows a single minimum for all sections. The larger ones are enforced by the
    // sectionResized handler below.
    header->setMinimumSectionSize(minimums[FileList::size]);
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (int column = 0; column < FileList::columns; ++column)
        header->resizeSection(column, widths[column]);
    // Wide enough for the locale's whole date and time, with the cell's padding.
    header->resizeSection(FileList::modified,
                          std::max(widths[FileList::modified], FileList::widestDate() + 16));
    connect(header, &QHeaderView::sectionClicked, this, &BrowserTable::sortClicked);
    // Resizing from inside the handler emits the signal again, but then with the minimum itself,
    // so it stops after one extra round.
    connect(header, &QHeaderView::sectionResized, this, [header](int column, int, int size) {
        if (column >= 0 && column < FileList::columns && size < minimums[column])
            header->resizeSection(column, minimums[column]);
    });

    // Out of the program as copies only; Ferrily's own drops refuse its rows (draggedURLs).
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setDropIndicatorShown(false);

    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const Item* item = list_.item(index.row()))
            browsing_.enter(*item);
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BrowserTable::selectionFromUser);

    // Both defaults hold guarded pointers, so a copy of the function that outlives its target does
    // nothing.
    open = [table = QPointer<BrowserTable>(this)] {
        if (table)
            table->openSelected();
    };
    up = [browsing = QPointer<Browsing>(&browsing_)] {
        if (browsing)
            browsing->up();
    };
}

void BrowserTable::sync(const QList<Item>& items, const QSet<quint32>& selection,
                        const QList<Item>& path) {
    // Selecting rows below emits selectionChanged. Without the flag, selectionFromUser would write
    // that selection back to browsing_ in the middle of the update.
    syncing_ = true;
    const FileList::Change change = list_.update(items, path);
    // Rows that arrive while the path stays the same do not scroll, so a reader further down is
    // not thrown back to the top.
    if (change.reloaded && change.pathChanged && !items.isEmpty())
        // Row 0 is the top; the view lays out the new rows only later, so set the scroller itself.
        scrollToTop();

    // The selection is given as ids, so it is turned into row numbers for this list. Ids with no
    // row here are skipped.
    QList<int> wanted;
    for (int row = 0; row < items.size(); ++row)
        if (selection.contains(items[row].id))
            wanted << row;
    QList<int> current;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        current << index.row();
    // selectedRows promises no order, while wanted is ascending by construction. The comparison
    // needs both sorted.
    std::sort(current.begin(), current.end());
    if (wanted != current) {
        // Runs of adjacent rows as one range each, so a large selection stays cheap.
        QItemSelection chosen;
        const int last = FileList::columns - 1;
        // Rows 2, 3, 4 and 7 become two ranges, 2 to 4 and 7 to 7.
        for (int at = 0; at < wanted.size();) {
            int end = at;
            while (end + 1 < wanted.size() && wanted[end + 1] == wanted[end] + 1)
                ++end;
            chosen.select(list_.index(wanted[at], 0), list_.index(wanted[end], last));
            at = end + 1;
        }
        selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    }

    // This changes the header titles only. The rows keep the order in which items lists them.
    list_.sortBy(browsing_.order(), browsing_.ascending());
    syncing_ = false;
}

void BrowserTable::selectionFromUser() {
    if (syncing_)
        return;
    // The whole selection is sent each time, as ids, because row numbers lose their meaning when
    // the list is sorted or reloaded.
    QSet<quint32> ids;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (const Item* item = list_.item(index.row()))
            ids.insert(item->id);
    browsing_.setSelected(ids);
}

void BrowserTable::openSelected() {
    const QModelIndexList chosen = selectionModel()->selectedRows();
    if (chosen.isEmpty())
        return;
    if (chosen.size() >= 2) {
        runs_.chooseSave();
        return;
    }
    if (const Item* item = list_.item(chosen.first().row()))
        browsing_.enter(*item);
}

void BrowserTable::sortClicked(int column) {
    if (column < 0 || column >= FileList::columns)
        return;
    const Order key = FileList::key(static_cast<FileList::Column>(column));
    // The same column flips the direction. A new one starts ascending for names and descending for
    // date and size, so the newest or largest come first.
    if (key == browsing_.order())
        browsing_.setAscending(!browsing_.ascending());
    else
        browsing_.setAscending(key == Order::name);
    browsing_.setOrder(key);
}

void BrowserTable::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The rows are one column to the user: Home and End go to the first and last row.
    if ((key == Qt::Key_Home || key == Qt::Key_End) && event->modifiers() == Qt::NoModifier &&
        list_.rowCount() > 0) {
        event->accept();
        const QModelIndex row = list_.index(key == Qt::Key_Home ? 0 : list_.rowCount() - 1, 0);
        // Making the row current also selects it, in place of the earlier selection.
        setCurrentIndex(row);
        scrollTo(row);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        // Goes through the replaceable open function, unlike a double-click, which enters the
        // folder or file directly.
        open();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        if (key == Qt::Key_Up) {
            event->accept();
            up();
            return;
        }
        if (key == Qt::Key_Down) {
            event->accept();
            open();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void BrowserTable::startDrag(Qt::DropActions) {
    if (runs_.busy())
        return;
    QList<FileOffer> offers;
    QModelIndexList chosen = selectionModel()->selectedRows();
    // Offers follow the order on screen whatever order the rows were selected in, and the topmost
    // one lends the drag its icon.
    std::sort(chosen.begin(), chosen.end());
    for (const QModelIndex& index : chosen)
        if (const Item* item = list_.item(index.row()))
            offers.append(FileOffer(connection_, runs_, *item, connection_.session()));
    if (offers.isEmpty())
        return;
    auto* data = new OfferData(offers);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(FileList::icon(offers.first().item()).pixmap(32, 32));
    data->announce();
    // The drag owns the data once it is set, and exec runs an event loop in which the data may be
    // deleted. The guarded pointer shows whether it is still there afterwards.
    const QPointer<OfferData> offered(data);
    data->begin();
    const Qt::DropAction done = drag->exec(Qt::CopyAction, Qt::CopyAction);
    // The drag lives on for a target that reads after the drop.
    if (offered)
        offered->end(done);
}

bool BrowserTable::acceptsDrop(const QMimeData* data) const {
    return !runs_.busy() && !browsing_.placing() && !draggedURLs(data).isEmpty();
}

int BrowserTable::dropRow(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    const Item* item = index.isValid() ? list_.item(index.row()) : nullptr;
    // A file row and the empty area both give -1, so a drop on either goes to the shown folder.
    return item && item->folder ? index.row() : -1;
}

// The base class is not called in the drag handlers, so acceptance and highlighting are decided
// here alone.
void BrowserTable::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    dropping_ = dropRow(event->position().toPoint());
    viewport()->update();
    // The action is forced to copy and then accepted, whatever the source proposed.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void BrowserTable::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDrop(event->mimeData())) {
        dropping_.reset();
        viewport()->update();
        event->ignore();
        return;
    }
    const int row = dropRow(event->position().toPoint());
    // An absent value differs from every row, even from -1, so the outline also returns when a
    // refused drag becomes acceptable again. An unchanged target costs no repaint.
    if (dropping_ != row) {
        dropping_ = row;
        viewport()->update();
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void BrowserTable::dragLeaveEvent(QDragLeaveEvent* event) {
    dropping_.reset();
    viewport()->update();
    event->accept();
}

void BrowserTable::dropEvent(QDropEvent* event) {
    dropping_.reset();
    viewport()->update();
    const QStringList files = draggedURLs(event->mimeData());
    if (runs_.busy() || files.isEmpty()) {
        event->ignore();
        return;
    }
    const int row = dropRow(event->position().toPoint());
    std::optional<Item> folder;
    // item gives null for -1, which leaves folder empty. The item is copied, so the upload does
    // not depend on a pointer into the list.
    if (const Item* item = list_.item(row))
        folder = *item;
    runs_.upload(files, std::nullopt, folder);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// The outline is drawn after the rows so that it lies on top of them. It surrounds one row, or the
// whole viewport when dropping_ is -1.
void BrowserTable::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (!dropping_)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(blue(), 2));
    painter.setBrush(Qt::NoBrush);
    QRect area = viewport()->rect();
    if (*dropping_ >= 0) {
        const QModelIndex first = list_.index(*dropping_, 0);
        const QModelIndex last = list_.index(*dropping_, FileList::columns - 1);
        area = visualRect(first).united(visualRect(last));
    }
    // Moving the edges in by 1 keeps the 2 wide line from being cut off at the border.
    painter.drawRoundedRect(QRectF(area).adjusted(1, 1, -1, -1), 6, 6);
}

void BrowserTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitName();
}

void BrowserTable::fitName() {
    // Only the name column absorbs the table's own resizing.
    QHeaderView* header = horizontalHeader();
    // With a viewport of 600 and the other columns at 143 and 88, the name gets 369. At 340 only
    // 109 would be left, so it stays at its minimum of 140.
    const int others =
        header->sectionSize(FileList::modified) + header->sectionSize(FileList::size);
    header->resizeSection(FileList::name,
                          std::max(minimums[FileList::name], viewport()->width() - others));
}

} // namespace ferrily
