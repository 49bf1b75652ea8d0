/*
 * Builds the file pane as one column of bars around a stacked table area, then keeps its widgets
 * in step with the model. The click handlers connected here call the model or the file menu and
 * set no widget state themselves; the result comes back through redraw(), which writes texts,
 * visibility and enabled states from what the model says at that moment. Construction order
 * matters: the toolbar makes the button that the table area hands to PictureViews, and the file
 * menu and the folder keys need the table. redraw() uses widgets from all the bars, so its first
 * call comes last.
 */
#include "app/files/files.h"

#include "app/files/breadcrumb.h"
#include "app/files/browser_table.h"
#include "app/files/file_menu.h"
#include "app/files/go_keys.h"
#include "app/files/icon_view.h"
#include "app/looks/brand.h"
#include "app/looks/elided_label.h"
#include "app/looks/looks.h"
#include "app/looks/palette.h"
#include "app/looks/symbols.h"
#include "app/panels/receiver.h"
#include "app/shell/redraw.h"
#include "model/model.h"
#include "phone/words.h"

#include <QAction>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ferrily {

namespace {

QToolButton* symbolButton(const QString& symbol, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    // The style's own disabled form of a light symbol on the dark bar looks enabled; dim it.
    QIcon drawn;
    // Each state gets one pixmap for ratio 1 and one for ratio 2, so QIcon has a matching image on
    // ordinary and on doubled displays and need not enlarge the small one.
    for (const qreal ratio : {1.0, 2.0}) {
        drawn.addPixmap(Symbols::pixmap(symbol, 16, Qt::white, ratio), QIcon::Normal);
        drawn.addPixmap(Symbols::pixmap(symbol, 16, faded(quiet(), 0.35), ratio), QIcon::Disabled);
    }
    button->setIcon(drawn);
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    return button;
}

QPushButton* copyButton(const QString& title, const QString& name, const QColor& tint,
                        QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setIcon(QIcon(Brand::drop()));
    button->setIconSize(QSize(18, 18));
    button->setMinimumHeight(34);
    button->setFont(systemFont(13, QFont::DemiBold));
    // The disabled background is written as #AARRGGBB because plain name() gives #RRGGBB and would
    // drop any alpha in the faded colour. The 90 in rgba() counts out of 255, so disabled text is
    // about 35 percent opaque.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " border-radius: 8px; padding: 0 14px; }"
                                         "QPushButton:disabled { color: rgba(255,255,255,90);"
                                         " background: %2; }")
                              .arg(tint.name(), faded(tint, 0.45).name(QColor::HexArgb)));
    return button;
}

} // namespace

Files::Files(Model& model, QWidget* parent)
    : QWidget(parent)
    , m(model) {
    setObjectName(QStringLiteral("files"));
    fillBackground(this, paper());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    receiver_ = new Receiver(m.connection(), m.runs(), m.receiving(), m.preferences(), this);
    column->addWidget(receiver_);
    column->addWidget(toolbar());
    crumbs_ = new Breadcrumb(m.browsing(), m.runs(), this);
    column->addWidget(crumbs_);
    column->addWidget(divider(this));
    column->addWidget(tableArea(), 1);
    column->addWidget(divider(this));
    column->addWidget(bottomBar());
    menu_ = new FileMenu(m.connection(), m.browsing(), m.runs(), m.entries(), m.preferences(),
                         *table_, *this);
    // The returned pointers can be dropped: the actions are children of this pane or of the table,
    // and addGoKeys() keeps their enabled states current.
    addGoKeys(*this, *table_, m.browsing(), m.runs());

    // These are the parts whose state redraw() reads. If redraw() comes to depend on another part,
    // add it here too, or the pane may go on showing that part's old state.
    new Redraw(this, [this] { redraw(); },
               {&m.browsing(), &m.runs(), &m.receiving(), &m.preferences()});
    // The direct call fills the pane before the constructor returns, without waiting for a change
    // in the model.
    redraw();
}

QWidget* Files::toolbar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(18, 14, 18, 8);
    row->setSpacing(13);

    up_ = symbolButton(QStringLiteral("chevron.left"), QStringLiteral("up"), bar);
    up_->setToolTip(tr("Go up one folder  %1").arg(words::shortcut(QStringLiteral("↑"))));
    up_->setAccessibleName(tr("Up"));
    connect(up_, &QToolButton::clicked, this, [this] { m.browsing().up(); });
    row->addWidget(up_);

    title_ = new ElidedLabel(bar);
    title_->setObjectName(QStringLiteral("title"));
    title_->setFont(trackedFont(23, QFont::Bold, -0.4));
    colourText(title_, Qt::white);
    // The stretch of 1 gives the title the spare width, which keeps the filter box and the buttons
    // at the right edge.
    row->addWidget(title_, 1);

    auto* box = new QWidget(bar);
    box->setObjectName(QStringLiteral("filterBox"));
    box->setFixedWidth(168);
    box->setAttribute(Qt::WA_StyledBackground);
    // The first rule names the box by its object name, so the rounded fill does not spread to the
    // widgets inside it. The line edit is made transparent to let that fill show through.
    box->setStyleSheet(QStringLiteral("#filterBox { background: %1; border-radius: 8px; }"
                                      "QLineEdit { background: transparent; border: none; }")
                           .arg(ink().name()));
    auto* inside = new QHBoxLayout(box);
    inside->setContentsMargins(8, 5, 8, 5);
    inside->setSpacing(6);
    inside->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 13, quiet(), box));
    filter_ = new QLineEdit(box);
    filter_->setObjectName(QStringLiteral("filter"));
    filter_->setPlaceholderText(tr("Filter folder"));
    filter_->setAccessibleName(tr("Filter folder"));
    colourText(filter_, Qt::white);
    // textEdited comes only from the user's typing, so the setText() in redraw() does not lead
    // back here. The selection is emptied with each edit so that rows the new filter hides do not
    // stay selected for a later save.
    connect(filter_, &QLineEdit::textEdited, this, [this](const QString& text) {
        m.browsing().setFilter(text);
        m.browsing().setSelected({});
    });
    inside->addWidget(filter_, 1);
    clear_ = symbolButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("clearFilter"), box);
    clear_->setIconSize(QSize(12, 12));
    clear_->setAccessibleName(tr("Clear filter"));
    // The field is not touched here: redraw() sees that its text differs from the model's now
    // empty filter and clears it.
    connect(clear_, &QToolButton::clicked, this, [this] {
        m.browsing().setFilter(QString());
        m.browsing().setSelected({});
    });
    inside->addWidget(clear_);
    row->addWidget(box);

    // An action's shortcut works only once the action is added to a widget, hence addAction()
    // below. The window context lets it fire wherever the focus is in the window, and selecting
    // the old text lets the next typing replace it.
    auto* find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, this, [this] {
        filter_->setFocus(Qt::ShortcutFocusReason);
        filter_->selectAll();
    });
    addAction(find);
    // The widget context limits Escape to the moments when the filter field itself has the focus,
    // so the key keeps its meaning elsewhere. Focus then moves to the table, where the keys act on
    // rows again.
    auto* clearing = new QAction(filter_);
    clearing->setShortcut(QKeySequence(Qt::Key_Escape));
    clearing->setShortcutContext(Qt::WidgetShortcut);
    connect(clearing, &QAction::triggered, this, [this] {
        m.browsing().setFilter(QString());
        m.browsing().setSelected({});
        table_->setFocus(Qt::ShortcutFocusReason);
    });
    filter_->addAction(clearing);
    newFolder_ =
        symbolButton(QStringLiteral("folder.badge.plus"), QStringLiteral("newFolder"), bar);
    // Only the tip names these keys: unlike refresh_, this button sets no shortcut of its own, so
    // the text has to be kept in step with the place that binds them.
    newFolder_->setToolTip(
        tr("New folder  %1")
            .arg(words::shortcut(
                QKeySequence(Qt::SHIFT | Qt::Key_N).toString(QKeySequence::NativeText))));
    newFolder_->setAccessibleName(tr("New folder"));
    // menu_ is still null while this bar is being built, as is table_ in the Escape handler. Both
    // handlers capture this and read the member when they run, by which time the constructor has
    // set it.
    connect(newFolder_, &QToolButton::clicked, this, [this] { menu_->newFolder(); });
    row->addWidget(newFolder_);

    // Left without a handler or tooltip on purpose: PictureViews receives this button in
    // tableArea(), makes it checkable and connects it. toolbar() must therefore run before
    // tableArea(), which dereferences icons_.
    icons_ = symbolButton(QStringLiteral("photo.on.rectangle"), QStringLiteral("iconsButton"), bar);
    row->addWidget(icons_);

    refresh_ = symbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("refresh"), bar);
    refresh_->setToolTip(tr("Refresh  %1").arg(words::shortcut(QStringLiteral("R"))));
    refresh_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    refresh_->setAccessibleName(tr("Refresh"));
    // The same call as the F5 action in addGoKeys(); change the two together so that both ways of
    // refreshing stay alike.
    connect(refresh_, &QToolButton::clicked, this,
            [this] { m.browsing().browse(std::nullopt, std::nullopt, false, false); });
    row->addWidget(refresh_);
    return bar;
}

// Puts the table, the icon grid and the empty-state lines in the same grid cell. PictureViews
// shows one of the first two, and redraw() shows the lines when no row is visible. Later children
// are stacked above earlier ones, so empty_ has to be created after both views to be seen.
QWidget* Files::tableArea() {
    auto* area = new QWidget(this);
    auto* stack = new QGridLayout(area);
    stack->setContentsMargins(10, 4, 10, 4);
    table_ = new BrowserTable(m.connection(), m.browsing(), m.runs(), area);
    table_->setAccessibleName(tr("Files"));
    stack->addWidget(table_, 0, 0);
    pictures_ = new PictureViews(m, *table_, *icons_, area);
    stack->addWidget(pictures_->grid(), 0, 0);

    // Drawn over the table while nothing is shown; it takes no clicks or drops itself.
    empty_ = new QWidget(area);
    empty_->setObjectName(QStringLiteral("empty"));
    // emptyDrop_ lies lower, inside the table's viewport; without this attribute the lines would
    // catch the mouse events meant for it.
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* lines = new QVBoxLayout(empty_);
    lines->setSpacing(8);
    lines->addStretch(1);
    emptyIcon_ = new QLabel(empty_);
    emptyIcon_->setAlignment(Qt::AlignCenter);
    lines->addWidget(emptyIcon_);
    emptyTitle_ = textLabel(QString(), systemFont(16, QFont::DemiBold), Qt::white, empty_);
    emptyTitle_->setObjectName(QStringLiteral("emptyTitle"));
    emptyTitle_->setAlignment(Qt::AlignCenter);
    lines->addWidget(emptyTitle_);
    emptyDetail_ = textLabel(QString(), systemFont(13), quiet(), empty_);
    emptyDetail_->setObjectName(QStringLiteral("emptyDetail"));
    emptyDetail_->setAlignment(Qt::AlignCenter);
    lines->addWidget(emptyDetail_);
    lines->addStretch(1);
    stack->addWidget(empty_, 0, 0);

    // Over the rows only: the column headers stay clickable in an empty folder.
    emptyDrop_ = new DropZone::Target(table_->viewport());
    emptyDrop_->setObjectName(QStringLiteral("emptyDrop"));
    // This layout only makes the drop target follow the viewport's size. The rows are painted by
    // the table and are not affected by it.
    auto* fill = new QVBoxLayout(table_->viewport());
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(emptyDrop_);
    return area;
}

QWidget* Files::bottomBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(18, 12, 18, 14);
    row->setSpacing(12);

    send_ = copyButton(tr("Send to phone"), QStringLiteral("send"), blue(), bar);
    // Set after the title, because QAbstractButton::setText() replaces the shortcut with the new
    // text's mnemonic or clears it. Giving this button or save_ another title later would drop its
    // keys.
    send_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(send_, &QPushButton::clicked, this, [this] { m.runs().chooseSend(); });
    row->addWidget(send_);

    save_ = copyButton(words::saveToComputer(), QStringLiteral("save"), panel(), bar);
    save_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(save_, &QPushButton::clicked, this, [this] { m.runs().saveSelection(); });
    row->addWidget(save_);
    row->addStretch(1);

    saveAs_ = new QPushButton(tr("Save as…"), bar);
    saveAs_->setObjectName(QStringLiteral("saveAs"));
    saveAs_->setToolTip(tr("Choose a different folder for this copy"));
    connect(saveAs_, &QPushButton::clicked, this, [this] { m.runs().chooseSave(); });
    row->addWidget(saveAs_);

    selectedCount_ = textLabel(QString(), systemFont(12), quiet(), bar);
    selectedCount_->setObjectName(QStringLiteral("selectedCount"));
    row->addWidget(selectedCount_);

    // Shares the end of the bar with saveAs_ and selectedCount_: redraw() shows this button while
    // nothing is selected and those two while something is. Its text is also set there.
    companion_ = new QPushButton(bar);
    companion_->setObjectName(QStringLiteral("companion"));
    companion_->setFlat(true);
    companion_->setFont(systemFont(12));
    companion_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
            .arg(mint().name()));
    connect(companion_, &QPushButton::clicked, this, [this] { m.preferences().setOptions(true); });
    row->addWidget(companion_);
    return bar;
}

void Files::redraw() {
    // A run in progress blocks the controls on both bars that change folder, reload, create a
    // folder or start another copy; each of them is enabled only when idle is true.
    const bool idle = !m.runs().busy();
    const QList<Item>& visible = m.browsing().visible();

    // A path of one entry is the top and has nothing above it. With three entries the button is
    // on, provided no run is busy.
    up_->setEnabled(m.browsing().path().size() != 1 && idle);
    // constLast() needs a path with at least one entry, so Browsing must keep one even at the top.
    const Item& shown = m.browsing().path().constLast();
    // A place's own title comes first. At the root the title is taken from Place::all, not from
    // the root item's name; any other folder shows its name.
    title_->setText(m.browsing().placing()      ? m.browsing().placing()->title()
                    : shown.id == Item::root.id ? Place(Place::all).title()
                                                : shown.name);
    // setText() moves the cursor to the end and clears the undo history, so it is called only on a
    // real difference. After typing in the middle of the text the model already holds the same
    // string, and the cursor stays put.
    if (filter_->text() != m.browsing().filter())
        filter_->setText(m.browsing().filter());
    clear_->setVisible(!m.browsing().filter().isEmpty());
    refresh_->setEnabled(idle);
    newFolder_->setEnabled(idle && !m.browsing().placing());
    crumbs_->redraw();

    table_->sync(visible, m.browsing().selected(), m.browsing().path());

    const bool nothing = visible.isEmpty();
    empty_->setVisible(nothing);
    if (nothing) {
        QString symbol;
        QString title;
        QString detail;
        // Loading is tested first, since an empty list says nothing about matches until the folder
        // has been read. An active filter comes next, so the invitation to drop files appears only
        // when neither explains the empty list.
        if (m.browsing().loading()) {
            symbol = QStringLiteral("cable.connector");
            title = tr("Reading files…");
        } else if (!m.browsing().filter().isEmpty()) {
            symbol = QStringLiteral("magnifyingglass");
            title = tr("No matching files");
        } else {
            symbol = QStringLiteral("folder.badge.plus");
            title = tr("Drop files here");
            detail = words::dragHint();
        }
        // The title stands for the symbol and the detail as well, which saves drawing the pixmap
        // on each redraw. A new empty state needs a title of its own, or the icon and detail of
        // the previous one would stay.
        if (emptyTitle_->text() != title) {
            emptyIcon_->setPixmap(Symbols::pixmap(symbol, 31, blue(), devicePixelRatioF()));
            emptyTitle_->setText(title);
            emptyDetail_->setText(detail);
        }
        // Only the last case has a detail. Hiding the label otherwise also frees its space in the
        // column, which keeps the icon and title centred.
        emptyDetail_->setVisible(!detail.isEmpty());
    }
    emptyDrop_->setVisible(nothing && !m.browsing().placing());
    emptyDrop_->setConfig(DropZone{&m.connection(), &m.runs(), std::nullopt, true, {}});

    // Disabling a button also stops its shortcut, so Ctrl+O and Ctrl+S cannot start a copy while a
    // run is busy.
    send_->setEnabled(idle && !m.browsing().placing());
    const bool chosen = !m.browsing().selected().isEmpty();
    save_->setEnabled(chosen && idle);
    setPlainTip(save_, tr("Save selected files in %1")
                           .arg(QDir::toNativeSeparators(m.preferences().destination())));
    saveAs_->setVisible(chosen);
    saveAs_->setEnabled(idle);
    selectedCount_->setVisible(chosen);
    // The count is passed as tr()'s number so that a translation can choose its plural form, and
    // %Ln writes it in the locale's digits. With nothing selected the label is hidden, so a zero
    // is not seen.
    selectedCount_->setText(tr("%Ln selected", nullptr, int(m.browsing().selected().size())));
    companion_->setVisible(!chosen);
    // Without a phoneBuild() the button offers the Android app or says that the installer was
    // copied; otherwise it shows the version the phone reported.
    if (!m.receiving().phoneBuild())
        companion_->setText(m.receiving().installerCopied() ? tr("Installer copied")
                                                            : tr("Android app…"));
    else
        companion_->setText(m.receiving().phoneVersion());
    companion_->setToolTip(m.receiving().phoneVersion());
}

} // namespace ferrily
