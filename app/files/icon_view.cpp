/*
 * Adds an icon grid that shares the file table's model and selection, and shows one of the two
 * views for each folder. A change of path in Browsing picks the view, from the saved setting or
 * else from the folder's name. Scrolling, resizing and model changes start one short timer, after
 * which the items on screen are handed to the thumbnails; updated images reach both views through
 * the shared row model. Space or the preview action opens a Preview on the files now visible.
 */
#include "app/files/icon_view.h"

#include "app/files/browser_table.h"
#include "app/files/preview.h"
#include "app/files/thumbnail_images.h"
#include "model/model.h"
#include "model/settings.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace ferrily {

namespace {

// The first row whose cell reaches into the viewport, found by halving: rows are laid out in
// order, top to bottom.
int firstOnScreen(const QAbstractItemView& view, int rows) {
    // With 20 rows, the first 8 scrolled away, the middles tried are 10, 5, 8 and 7, and both ends
    // meet at 8. The result equals rows when there are none or when all lie above the viewport, so
    // callers must check it before use.
    int low = 0;
    int high = rows;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (view.visualRect(view.model()->index(middle, 0)).bottom() < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// One cell of the icon view: the thumbnail (or the icon) fitted in the top, the name under it.
// Its size is the grid's, whatever the model says, so a cell drawn before its thumbnail came
// has the room for it.
class Cell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        Q_UNUSED(option);
        Q_UNUSED(index);
        return cellSize;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // The style is asked only for the panel behind the cell, such as the selection; picture
        // and name are drawn separately below.
        base.text.clear();
        base.icon = QIcon();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, widget);

        const QRect cell = option.rect.adjusted(4, 4, -4, -4);
        const QRect picture(cell.left(), cell.top(), cell.width(), pictureSize.height());
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        const QPixmap drawn = icon.pixmap(pictureSize);
        if (!drawn.isNull()) {
            const QSize fitted = drawn.size().scaled(pictureSize, Qt::KeepAspectRatio);
            // A pixmap larger than the picture box in either direction is scaled down with its
            // proportions kept. A smaller one is not enlarged but drawn at its logical size: 32
            // pixels at a device pixel ratio of 2 take up 16.
            const QSize shown =
                drawn.width() > pictureSize.width() || drawn.height() > pictureSize.height()
                    ? fitted
                    : drawn.size() / drawn.devicePixelRatio();
            QRect place(QPoint(), shown);
            place.moveCenter(picture.center());
            painter->drawPixmap(place, drawn);
        }
        const QRect text(cell.left(), picture.bottom() + 6, cell.width(),
                         cell.bottom() - picture.bottom() - 6);
        // Eliding in the middle keeps both the start of a long name and its extension readable.
        const QString name = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideMiddle, text.width());
        // The painter is shared with the cells drawn after this one, so the changed pen has to be
        // put back.
        painter->save();
        painter->setPen(option.state & QStyle::State_Selected
                            ? option.palette.color(QPalette::HighlightedText)
                            : index.data(Qt::ForegroundRole).value<QColor>());
        painter->drawText(text, Qt::AlignHCenter | Qt::AlignTop, name);
        painter->restore();
    }

    static constexpr QSize pictureSize{ThumbnailImages::edge, ThumbnailImages::edge * 3 / 4};
    // paint() depends on these margins. Of the 36 added to the height, 8 go to its inset of 4 at
    // top and bottom, 6 to the step below the picture and 22 to the name, which is room for a
    // single line.
    static constexpr QSize cellSize{ThumbnailImages::edge + 16, ThumbnailImages::edge * 3 / 4 + 36};
};

} // namespace

IconView::IconView(QWidget* parent)
    : QListView(parent) {
    setObjectName(QStringLiteral("icons"));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setWordWrap(true);
    setTextElideMode(Qt::ElideMiddle);
    setIconSize(Cell::pictureSize);
    setGridSize(Cell::cellSize + QSize(8, 8));
    setItemDelegate(new Cell(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFrameShape(QFrame::NoFrame);
    setDragEnabled(false);
}

void IconView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // PictureViews points open at the table's openSelected(), so Enter does the same in both
        // views. The base class is skipped, which keeps its own handling of Enter from running as
        // well.
        open();
        return;
    }
    QListView::keyPressEvent(event);
}

// Only the last component counts, compared exactly and with case: DCIM/Camera gives true,
// Camera/Trip and camera give false. An empty list gives false.
bool PictureViews::cameraPlace(const QStringList& components) {
    if (components.isEmpty())
        return false;
    const QString& last = components.last();
    return last == QLatin1String("Camera") || last == QLatin1String("Screenshots") ||
           last == QLatin1String("Pictures");
}

PictureViews::PictureViews(Model& model, BrowserTable& table, QToolButton& toggle, QWidget* area)
    : QObject(area)
    , m(model)
    , table_(table)
    , toggle_(toggle) {
    images_ = new ThumbnailImages(m.thumbnails(), this);
    FileList& rows = table_.rows();
    rows.picture = [this](const Item& item) { return images_->icon(item); };
    connect(images_, &ThumbnailImages::updated, &rows, &FileList::pictureChanged);

    grid_ = new IconView(area);
    grid_->setModel(&rows);
    grid_->setModelColumn(FileList::name);
    // Must follow setModel(), which gives the view a fresh selection model of its own. Sharing the
    // table's keeps the selection when the views are switched.
    grid_->setSelectionModel(table_.selectionModel());
    grid_->hide();
    grid_->open = [this] { table_.openSelected(); };
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const Item* item = table_.rows().item(index.row()))
            m.browsing().enter(*item);
    });

    icons_ = new QAction(tr("Show as Icons"), this);
    icons_->setObjectName(QStringLiteral("showIcons"));
    icons_->setCheckable(true);
    // Ctrl+I is the import's; Ctrl+2 is where GNOME's and KDE's file managers keep their grid.
    icons_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    // triggered, like clicked on the button below, comes from the user only. apply() calls
    // setChecked() on both, which emits neither, so a view picked by default is not saved as a
    // choice.
    connect(icons_, &QAction::triggered, this, [this](bool checked) { setIcons(checked); });
    toggle_.setCheckable(true);
    toggle_.setToolTip(tr("Show as icons"));
    toggle_.setAccessibleName(tr("Show as icons"));
    connect(&toggle_, &QToolButton::clicked, this, [this](bool checked) { setIcons(checked); });

    // Not "Preview": that names another system's program.
    preview_ = new QAction(tr("Show Picture"), this);
    preview_->setObjectName(QStringLiteral("preview"));
    connect(preview_, &QAction::triggered, this, &PictureViews::previewSelected);

    // Space previews from either view; it is no shortcut, so the filter field still types it.
    table_.installEventFilter(this);
    grid_->installEventFilter(this);

    // start() on a running timer begins its 60 ms again, so a burst of scrolling or model changes
    // ends in one feed() after the last of them.
    feedLater_.setSingleShot(true);
    feedLater_.setInterval(60);
    connect(&feedLater_, &QTimer::timeout, this, &PictureViews::feed);
    const auto later = [this] { feedLater_.start(); };
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(&table_), static_cast<QAbstractItemView*>(grid_)}) {
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, later);
        view->viewport()->installEventFilter(this);
    }
    connect(&rows, &QAbstractItemModel::modelReset, this, later);
    connect(&rows, &QAbstractItemModel::rowsInserted, this, later);
    connect(&rows, &QAbstractItemModel::layoutChanged, this, later);
    // Only a new path picks the view again. Other changes in Browsing leave the current view alone
    // and just update the preview action.
    connect(&m.browsing(), &Part::changed, this, [this] {
        if (path_ != m.browsing().path())
            folderShown();
        refresh();
    });
    connect(table_.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PictureViews::refresh);
    folderShown();
}

Preview* PictureViews::preview() const {
    return shown_.data();
}

bool PictureViews::icons() const {
    // Asks whether the grid itself is hidden, not whether it is on screen. isVisible() would be
    // false for both views while the window is not shown.
    return grid_->isVisibleTo(grid_->parentWidget());
}

void PictureViews::folderShown() {
    path_ = m.browsing().path();
    const QStringList components = m.browsing().components();
    // A saved choice, even a saved false, wins over the guess from the name. The guess goes to
    // apply() and not to setIcons(), so it is not stored.
    const std::optional<bool> chosen = m.settings().iconView(components.join(u'/'));
    apply(chosen.value_or(cameraPlace(components)));
}

void PictureViews::setIcons(bool icons) {
    // The key has to be built exactly as in folderShown(), or the choice would not be found on the
    // next visit.
    m.settings().setIconView(m.browsing().components().join(u'/'), icons);
    apply(icons);
}

void PictureViews::apply(bool icons) {
    // Read before the views are switched, because hiding the focused widget takes its focus away.
    // If the focus was elsewhere, as in the filter field, it stays there.
    const bool focused = table_.hasFocus() || grid_->hasFocus();
    grid_->setVisible(icons);
    table_.setVisible(!icons);
    icons_->setChecked(icons);
    toggle_.setChecked(icons);
    if (focused)
        (icons ? static_cast<QWidget*>(grid_) : &table_)->setFocus();
    feedLater_.start();
}

void PictureViews::refresh() {
    const QList<Item> chosen = m.browsing().selectedItems();
    preview_->setEnabled(chosen.size() == 1 && !chosen.first().folder);
}

void PictureViews::previewSelected() {
    // The same test as in refresh(), needed again because Space calls this directly and does not
    // pass through the action's enabled state.
    const QList<Item> chosen = m.browsing().selectedItems();
    if (chosen.size() != 1 || chosen.first().folder)
        return;
    QList<Item> pictures;
    qsizetype at = 0;
    for (const Item& item : m.browsing().visible()) {
        if (item.folder)
            continue;
        // The size of the list so far is the index the chosen file is about to get: with a folder,
        // a.jpg and b.jpg visible and b.jpg chosen, at becomes 1. If the chosen file is not among
        // the visible ones, at stays 0.
        if (item.id == chosen.first().id)
            at = pictures.size();
        pictures.append(item);
    }
    if (shown_)
        shown_->close();
    shown_ = new Preview(m.thumbnails(), *images_, pictures, at, table_.window());
    shown_->show();
}

QList<Item> PictureViews::onScreen() const {
    const QAbstractItemView& view =
        icons() ? static_cast<const QAbstractItemView&>(*grid_) : table_;
    QList<Item> shown;
    // While neither view is on screen the list is empty, and feed() passes that on as well.
    if (!view.isVisible())
        return shown;
    const FileList& rows = const_cast<BrowserTable&>(table_).rows();
    const int count = rows.rowCount();
    const int height = view.viewport()->height();
    for (int row = firstOnScreen(view, count); row < count; ++row) {
        const QRect cell = view.visualRect(rows.index(row, 0));
        // Rows run from top to bottom, so the first cell below the viewport ends the walk. Cells
        // side by side in the grid share a top and are all taken.
        if (cell.top() >= height)
            break;
        if (const Item* item = rows.item(row))
            shown.append(*item);
    }
    return shown;
}

void PictureViews::feed() {
    m.thumbnails().want(onScreen());
}

bool PictureViews::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == &table_ || watched == grid_)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Space with a modifier still goes to the view. Plain Space is consumed even when
        // previewSelected() finds nothing to show, so the view does not also use it to change the
        // selection.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            previewSelected();
            return true;
        }
    }
    // Either event can bring rows into sight without any scrolling. The event itself is passed on.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        feedLater_.start();
    return QObject::eventFilter(watched, event);
}

} // namespace ferrily
