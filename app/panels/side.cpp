/*
 * Builds the window's left column and keeps it in step with the connection and the folder being
 * browsed. The Side constructor lays the column out from top to bottom and ends with a first
 * redraw(), which sets the phone card, passes on to the rows and shows or hides the free space. A
 * PlaceRow works out its look in redraw() and stores it, and its paintEvent() draws from what was
 * stored. The rules for the current row, the tooltip and the free-space text are static functions
 * of Side that take the connection as an argument, so rows can use them without holding a Side.
 */
#include "app/panels/side.h"

#include "app/looks/brand.h"
#include "app/looks/looks.h"
#include "app/looks/palette.h"
#include "app/looks/symbols.h"
#include "app/panels/sound_switch.h"
#include "app/shell/redraw.h"
#include "model/browsing.h"
#include "model/connection.h"
#include "model/preferences.h"
#include "model/runs.h"
#include "phone/bundle.h"
#include "transfer/byte_count.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

namespace ferrily {

namespace {

// Shared by the column's fixed width and the rows' size hint, so the two change together.
constexpr int sideWidth = 226;
const QColor orange(255, 159, 10);

// The switch has no default, so a compiler that checks enum switches can point out a place added
// without a symbol. A value outside the cases falls through to an empty name.
QString symbolOf(const Place& place) {
    switch (place.value()) {
    case Place::all:
        return QStringLiteral("internaldrive");
    case Place::music:
        return QStringLiteral("music.note");
    case Place::shots:
        return QStringLiteral("viewfinder");
    case Place::camera:
        return QStringLiteral("camera");
    case Place::download:
        return QStringLiteral("arrow.down.circle");
    case Place::pictures:
        return QStringLiteral("photo.on.rectangle");
    case Place::video:
        return QStringLiteral("film");
    case Place::pickup:
        return QStringLiteral("macbook");
    }
    return {};
}

// Caps the count at the largest qint64 before formatting, so that a huge unsigned figure cannot
// turn negative if it is handled as a signed number.
QString fileSize(quint64 bytes) {
    constexpr quint64 largest = std::numeric_limits<qint64>::max();
    return byteCount(std::min(bytes, largest));
}

// The style rule selects the widget by its object name, so the name must be set before this call
// and must not change afterwards. Selecting by name also keeps the background from spreading to
// child widgets. A plain QWidget paints a style sheet background only with WA_StyledBackground
// set. Calling this again replaces the widget's whole style sheet, which is how redraw() recolours
// the dot.
void fill(QWidget* widget, const QColor& colour, int radius) {
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: %3px; }")
                              .arg(widget->objectName(), colour.name(QColor::HexArgb))
                              .arg(radius));
}

} // namespace

// The zone is made as a child of the row and belongs to no layout; resizeEvent() gives it its
// geometry and redraw() its configuration. The references are kept as they are, so the connection,
// the browsing and the runs must outlive the row.
PlaceRow::PlaceRow(const Connection& connection, Browsing& browsing, Runs& runs, Place place,
                   QWidget* parent)
    : QAbstractButton(parent)
    , connection_(connection)
    , browsing_(browsing)
    , runs_(runs)
    , place_(place)
    , zone_(new DropZone::Target(this)) {
    // Named by its folder, which no translation changes.
    setObjectName(QStringLiteral("place.") + place_.path().join(u'/'));
    setText(place_.title());
    setAccessibleName(place_.title());
    setFixedHeight(32);
    setFocusPolicy(Qt::TabFocus);
    // The mouse goes to the zone on top; the keyboard and assistive tools press the button.
    connect(this, &QAbstractButton::clicked, this, &PlaceRow::activate);
}

// The 24 taken off is the margin of 12 on either side that Side puts around a row: 226 - 24 = 202.
QSize PlaceRow::sizeHint() const {
    return {sideWidth - 24, 32};
}

// Both the button's click and the callback handed to the zone end here, so this one check covers
// the keyboard and the mouse when no phone is connected.
void PlaceRow::activate() {
    if (connection_.info())
        browsing_.browse(std::nullopt, place_, false, false);
}

// Called from Side::redraw(). Works out the new state first, then compares it with the stored one,
// so an unchanged row neither makes its symbol again nor repaints.
void PlaceRow::redraw() {
    const bool connected = connection_.info().has_value();
    const bool current = Side::current(connection_, browsing_, place_);
    const QString tip = Side::tooltip(connection_, place_);
    // The zone covers the row, so the mouse hovers over the zone and it needs the tooltip as well.
    if (toolTip() != tip) {
        setToolTip(tip);
        zone_->setToolTip(tip);
    }
    zone_->setConfig(DropZone{&connection_, &runs_, place_, true, [this] { activate(); }});
    // The null check covers the first call: without a phone both flags still equal their initial
    // false, and the row would otherwise stay without a symbol.
    if (connected != connected_ || current != current_ || symbol_.isNull()) {
        connected_ = connected;
        current_ = current;
        symbol_ = Symbols::pixmap(symbolOf(place_), 14, current_ ? mint() : faded(Qt::white, 0.72),
                                  devicePixelRatioF());
        update();
    }
}

// No layout manages the zone, so without this it would keep its old size and leave part of the row
// uncovered.
void PlaceRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    zone_->setGeometry(rect());
}

void PlaceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it dims the symbol and the title together while no phone is
    // connected.
    painter.setOpacity(connected_ ? 1.0 : 0.68);
    if (current_) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 11, 11);
        painter.fillPath(shape, faded(Qt::white, 0.13));
    }
    // The 14 px symbol is centred in a slot 20 wide that starts at 12: (20 - 14) / 2 = 3, so x is
    // 15. In a row 32 high, y is (32 - 14) / 2 = 9.
    painter.drawPixmap(QPointF(12 + 3, (height() - 14) / 2.0), symbol_);
    painter.setPen(Qt::white);
    painter.setFont(systemFont(13, current_ ? QFont::DemiBold : QFont::Medium));
    // The title starts after the left margin, the symbol's slot and a gap, 12 + 20 + 8 = 40, and
    // stops 12 short of the right edge. A row 202 wide leaves it 150.
    painter.drawText(QRect(12 + 20 + 8, 0, this->width() - 12 - 20 - 8 - 12, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, place_.title());
}

// The order of the blocks below is the order on screen. The members that redraw() touches have to
// exist before the call at the end, since it uses them without checking for null.
Side::Side(const Connection& connection, Browsing& browsing, Runs& runs, Preferences& preferences,
           QWidget* parent)
    : QWidget(parent)
    , connection_(connection)
    , browsing_(browsing)
    , runs_(runs)
    , preferences_(preferences) {
    setObjectName(QStringLiteral("side"));
    setFixedWidth(sideWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 33, 18, 0);
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(38, 38));
    icon->setFixedSize(38, 38);
    header->addWidget(icon);
    header->addStretch(1);
    auto* title = new QLabel(this);
    title->setPixmap(Brand::title().scaled(116, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    title->setAccessibleName(tr("Ferrily"));
    header->addWidget(title);
    column->addLayout(header);

    auto* cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(14, 14, 14, 0);
    cardRow->addWidget(card());
    column->addLayout(cardRow);
    // The index right after the header and the card, which is 2 here. addBelowCard() inserts at
    // this position later, so a block added above this line is counted by itself, while one placed
    // between the card and this line would separate the two.
    belowCard_ = column->count();

    auto* section = textLabel(tr("ON YOUR PHONE"), trackedFont(10, QFont::Bold, 1),
                              faded(Qt::white, 0.55), this);
    auto* sectionRow = new QHBoxLayout;
    sectionRow->setContentsMargins(24, 16, 12, 9);
    sectionRow->addWidget(section);
    column->addLayout(sectionRow);

    // Rows are made once, in the order of allCases(), and stay for the life of the column; a
    // redraw changes their look, not their number.
    for (const Place& place : Place::allCases()) {
        auto* row = new PlaceRow(connection_, browsing_, runs_, place, this);
        rows_ << row;
        auto* margins = new QHBoxLayout;
        margins->setContentsMargins(12, 1, 12, 1);
        margins->addWidget(row);
        column->addLayout(margins);
    }
    // Takes up the spare height, which keeps the sound switch, the free space and the footer at
    // the bottom.
    column->addStretch(1);

    auto* sound = new QHBoxLayout;
    sound->setContentsMargins(24, 0, 12, 14);
    sound->addWidget(new SoundSwitch(preferences_.settings(), this));
    sound->addStretch(1);
    column->addLayout(sound);

    space_ = new QWidget(this);
    space_->setObjectName(QStringLiteral("freeSpace"));
    auto* spaceColumn = new QVBoxLayout(space_);
    spaceColumn->setContentsMargins(23, 0, 23, 17);
    spaceColumn->setSpacing(6);
    used_ = new QProgressBar(space_);
    // A thousand steps rather than a hundred, so the bar moves in tenths of a percent. redraw()
    // scales the used share to this range, so the two numbers must agree.
    used_->setRange(0, 1000);
    used_->setTextVisible(false);
    used_->setFixedHeight(4);
    used_->setStyleSheet(
        QStringLiteral("QProgressBar { background: rgba(255,255,255,40);"
                       " border: none; border-radius: 2px; }"
                       "QProgressBar::chunk { background: %1; border-radius: 2px; }")
            .arg(mint().name()));
    spaceColumn->addWidget(used_);
    free_ = textLabel(QString(), systemFont(11), faded(Qt::white, 0.74), space_);
    free_->setObjectName(QStringLiteral("freeText"));
    spaceColumn->addWidget(free_);
    column->addWidget(space_);

    auto* rule = new QHBoxLayout;
    rule->setContentsMargins(17, 0, 17, 0);
    rule->addWidget(divider(this, faded(Qt::white, 0.11)));
    column->addLayout(rule);
    column->addWidget(footer());

    // redraw() is handed over as the callback together with the two objects whose state it shows.
    // The direct call after it fills in the first values, as the card's labels and the dot are
    // created blank.
    new Redraw(this, [this] { redraw(); }, {&connection_, &browsing_});
    redraw();
}

// Creates the card's widgets without their content: the symbol, the name, the dot's colour and the
// status come from redraw(). The names of the card and the dot are set here because fill() builds
// its selector from them.
QWidget* Side::card() {
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("phoneCard"));
    fill(card, faded(Qt::white, 0.065), 13);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(11);
    phoneSymbol_ = new QLabel(card);
    // Fixed to the size of the symbol drawn in redraw(), so the texts beside it do not move when
    // the picture is replaced.
    phoneSymbol_->setFixedSize(27, 27);
    row->addWidget(phoneSymbol_, 0, Qt::AlignVCenter);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(5);
    phoneName_ = textLabel(QString(), systemFont(14, QFont::DemiBold), Qt::white, card);
    phoneName_->setObjectName(QStringLiteral("phoneName"));
    lines->addWidget(phoneName_);
    auto* state = new QHBoxLayout;
    state->setSpacing(6);
    dot_ = new QWidget(card);
    dot_->setObjectName(QStringLiteral("phoneDot"));
    dot_->setFixedSize(6, 6);
    state->addWidget(dot_, 0, Qt::AlignVCenter);
    status_ = textLabel(QString(), systemFont(11, QFont::Medium), faded(Qt::white, 0.78), card);
    status_->setObjectName(QStringLiteral("phoneStatus"));
    state->addWidget(status_, 1);
    lines->addLayout(state);
    row->addLayout(lines, 1);
    return card;
}

QWidget* Side::footer() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(54);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(13, 0, 13, 0);
    row->setSpacing(6);

    auto* preferences = new QToolButton(bar);
    preferences->setObjectName(QStringLiteral("preferences"));
    preferences->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    preferences->setIcon(QIcon(Symbols::pixmap(QStringLiteral("gearshape"), 12,
                                               faded(Qt::white, 0.87), devicePixelRatioF())));
    preferences->setText(tr("Preferences"));
    preferences->setFont(systemFont(12, QFont::Medium));
    preferences->setAutoRaise(true);
    colourText(preferences, faded(Qt::white, 0.87));
    connect(preferences, &QToolButton::clicked, this, [this] { preferences_.setOptions(true); });
    row->addWidget(preferences);
    row->addStretch(1);

    auto* maker = new QPushButton(bar);
    maker->setObjectName(QStringLiteral("maker"));
    maker->setFixedHeight(28);
    maker->setIcon(QIcon(Brand::logo()));
    maker->setIconSize(QSize(30, 17));
    maker->setAccessibleName(tr("Open Orvel website"));
    maker->setToolTip(tr("Visit Orvel"));
    maker->setCursor(Qt::PointingHandCursor);
    fill(maker, panel(), 8);
    // An empty website address makes the click do nothing.
    connect(maker, &QPushButton::clicked, this, [] {
        const QString site = Bundle::website();
        if (!site.isEmpty())
            QDesktopServices::openUrl(QUrl(site));
    });
    // A layout inside the button puts the arrow at its right edge, while the logo is the button's
    // own icon.
    auto* arrow = new QHBoxLayout(maker);
    arrow->setContentsMargins(5, 0, 5, 0);
    arrow->addStretch(1);
    auto* mark = symbolLabel(QStringLiteral("arrow.up.right"), 9, mint(), maker);
    // The arrow lies on top of the button; without this attribute a click on it would go to the
    // label first instead of the button.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrow->addWidget(mark);
    // Leaves room for both pictures: 30 for the logo, 9 for the arrow, 5 of margin on either side
    // and a gap of 8, 57 in all.
    maker->setMinimumWidth(30 + 9 + 5 * 2 + 8);
    row->addWidget(maker);

    auto* signature = new QLabel(bar);
    signature->setPixmap(Brand::tinted(Brand::signature(), faded(Qt::white, 0.55))
                             .scaled(30, 26, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    signature->setFixedSize(30, 26);
    //: The maker's signature, a name.
    signature->setAccessibleName(tr("Quillet"));
    row->addWidget(signature);
    return bar;
}

// Without a phone no row is current, whatever the browsing still holds.
bool Side::current(const Connection& connection, const Browsing& browsing, const Place& place) {
    if (!connection.info())
        return false;
    // While placing() holds a place, it decides alone and the path is not looked at.
    if (browsing.placing())
        return *browsing.placing() == place;
    // Whole paths are compared, so a folder one level below a place's path does not mark that
    // place's row.
    return browsing.components() == place.path();
}

// Joins the path's parts with slashes after a leading one, so the parts "A" and "B" read as /A/B.
QString Side::tooltip(const Connection& connection, const Place& place) {
    if (!connection.info())
        return tr("Connect your phone first");
    //: A sidebar shortcut's tooltip; %1 is its folder's path on the phone.
    return tr("Open or drop files into /%1").arg(place.path().join(QLatin1Char('/')));
}

// A non-empty result also tells redraw() that the phone's info is present, that the capacity is
// not zero and that the free space does not exceed it. Its division relies on this, so loosening
// these checks means adding them there.
QString Side::freeText(const Connection& connection) {
    const auto& info = connection.info();
    if (!info || info->capacity == 0 || info->free > info->capacity)
        return {};
    return tr("%1 free of %2").arg(fileSize(info->free), fileSize(info->capacity));
}

// Advances the index after inserting, so lines appear in the order they were added: the first goes
// to 2, the next to 3. The cast holds because the constructor installs a QVBoxLayout. Adding the
// layout makes the column the line's parent, which then deletes it.
void Side::addBelowCard(QWidget* line) {
    auto* margins = new QHBoxLayout;
    margins->setContentsMargins(24, 10, 14, 0);
    margins->addWidget(line);
    static_cast<QVBoxLayout*>(layout())->insertLayout(belowCard_++, margins);
}

// Gives null when no row has that place, so the caller has to check.
PlaceRow* Side::row(const Place& place) const {
    for (PlaceRow* row : rows_)
        if (row->place() == place)
            return row;
    return nullptr;
}

void Side::redraw() {
    const auto& info = connection_.info();
    const bool connected = info.has_value();
    // card_ starts empty, and an empty optional differs from both true and false. The first call
    // therefore draws the symbol and the dot even when no phone is connected.
    if (card_ != connected) {
        card_ = connected;
        phoneSymbol_->setPixmap(Symbols::pixmap(QStringLiteral("smartphone"), 27,
                                                connected ? mint() : faded(Qt::white, 0.65),
                                                devicePixelRatioF()));
        fill(dot_, connected ? mint() : orange, 3);
    }
    // The name and the status are set on each redraw, as they can change while the connected state
    // stays the same.
    phoneName_->setText(connected ? info->name : tr("Android phone"));
    status_->setText(connection_.status());
    for (PlaceRow* row : std::as_const(rows_))
        row->redraw();

    const QString text = freeText(connection_);
    // Hides the bar and its text together, so missing or impossible figures leave no empty bar
    // behind.
    space_->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        free_->setText(text);
        // The bar shows the used part, the text the free one. With 32 free of 128 the share is 1 -
        // 0.25 = 0.75, and 750.5 is cut to 750; adding 0.5 rounds to the nearest step.
        const double share =
            1.0 - static_cast<double>(info->free) / static_cast<double>(info->capacity);
        used_->setValue(static_cast<int>(share * 1000.0 + 0.5));
    }
}

void Side::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ink());
}

} // namespace ferrily
