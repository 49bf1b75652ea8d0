/*
 * Lays the receiving controls out in one strip and passes their presses on to the model, while
 * redraw() reads the model back into the labels, the switch and the enabled states. A check by
 * hand goes through checkNow(), which raises the manual request flag. As long as that flag is set,
 * checkLabel() reports a check in progress and redraw() keeps the button disabled. A busy run
 * blocks both a change of folder and a check by hand.
 */
#include "app/panels/receiver.h"

#include "app/looks/looks.h"
#include "app/looks/palette.h"
#include "app/looks/switch.h"
#include "app/looks/symbols.h"
#include "app/services/file_manager.h"
#include "app/shell/redraw.h"
#include "model/connection.h"
#include "model/preferences.h"
#include "model/receiving.h"
#include "model/runs.h"
#include "phone/words.h"
#include "transfer/names.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace ferrily {

namespace {

// Room for the folder's name before it is shortened in the middle.
constexpr int folderRoom = 260;

} // namespace

Receiver::Receiver(const Connection& connection, Runs& runs, Receiving& receiving,
                   Preferences& preferences, QWidget* parent)
    : QWidget(parent)
    , connection_(connection)
    , runs_(runs)
    , receiving_(receiving)
    , preferences_(preferences) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(17, 13, 17, 13);
    row->setSpacing(13);

    row->addWidget(symbolLabel(QStringLiteral("tray.and.arrow.down.fill"), 24, mint(), this));

    auto* words = new QVBoxLayout;
    words->setSpacing(6);
    words->addWidget(
        textLabel(words::receiveOnComputer(), trackedFont(16, QFont::Bold, 0), Qt::white, this));
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    const QFont small = systemFont(12, QFont::Medium);
    folder_ = new QPushButton(this);
    folder_->setFlat(true);
    folder_->setFont(small);
    folder_->setIcon(
        QIcon(Symbols::pixmap(QStringLiteral("folder.fill"), 13, mint(), devicePixelRatioF())));
    folder_->setCursor(Qt::PointingHandCursor);
    folder_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }")
            .arg(mint().name()));
    // redraw() leaves this button enabled during a run, unlike Change…, which is why only the
    // latter has a disabled colour in its style.
    connect(folder_, &QPushButton::clicked, this,
            [this] { FileManager::reveal(runs_, preferences_.destination()); });
    line->addWidget(folder_);
    line->addWidget(textLabel(QStringLiteral("\u00B7"), small, quiet(), this));
    change_ = new QPushButton(tr("Change…"), this);
    change_->setFlat(true);
    change_->setFont(small);
    change_->setCursor(Qt::PointingHandCursor);
    change_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; }"
                                          "QPushButton:disabled { color: %2; }")
                               .arg(mint().name(), faded(mint(), 0.4).name(QColor::HexArgb)));
    connect(change_, &QPushButton::clicked, this, [this] { preferences_.chooseDestination(); });
    line->addWidget(change_);
    line->addStretch(1);
    words->addLayout(line);
    // The stretch gives the spare width to the text column, which pushes the switch and the check
    // button to the right edge.
    row->addLayout(words, 1);

    auto_ = new Switch(tr("Auto"), mint(), this);
    auto_->setFont(systemFont(12, QFont::Medium));
    colourText(auto_, Qt::white);
    auto_->setToolTip(tr("Automatically receive new phone shares"));
    connect(auto_, &Switch::clicked, this, [this](bool on) { receiving_.setAutoReceive(on); });
    row->addWidget(auto_);

    check_ = new QPushButton(this);
    // The design's 105 points, wider where a language's words need it.
    check_->setMinimumWidth(105);
    check_->setFixedHeight(34);
    check_->setFont(systemFont(13, QFont::DemiBold));
    check_->setCursor(Qt::PointingHandCursor);
    // The disabled background is written with HexArgb because name() alone would lose its alpha
    // channel.
    check_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                       " border-radius: 9px; padding: 0 12px; }"
                       "QPushButton:disabled { background: %3; }")
            .arg(ink().name(), mint().name(), faded(mint(), 0.45).name(QColor::HexArgb)));
    connect(check_, &QPushButton::clicked, this, &Receiver::checkNow);
    row->addWidget(check_);
    // Its own shortcut object: a button's text change resets the button's shortcut.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), this);
    // Goes through click() and not straight to checkNow(), so the keys act just as the button does
    // and have no effect while it is disabled.
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (check_->isEnabled())
            check_->click();
    });

    // Comes last, since redraw() uses the buttons and the switch created above; the direct call
    // then gives them their first text and state.
    new Redraw(this, [this] { redraw(); }, {&connection_, &runs_, &receiving_, &preferences_});
    redraw();
}

// The order of the tests decides: a check in progress outranks an earlier failure, so with both
// set the label reads “Checking…” and not “Retry”.
QString Receiver::checkLabel(const Receiving& receiving) {
    if (receiving.manualRequest())
        return tr("Checking…");
    if (receiving.failedInbox())
        return tr("Retry");
    return tr("Receive now");
}

// Both conditions are tested before the flag is raised. Raised with no check to follow, it could
// leave the button disabled and stuck at “Checking…”.
void Receiver::checkNow() {
    // With no phone the button stays enabled but a press does nothing.
    if (!connection_.info() || runs_.busy())
        return;
    // Raised before the check starts, so that checkInbox() already finds the request marked as one
    // made by hand.
    receiving_.setManualRequest(true);
    receiving_.checkInbox();
}

void Receiver::redraw() {
    const bool idle = !runs_.busy();
    const QString folder = preferences_.destination();
    // Only the folder's last part is shown, cut in the middle when it is wider than folderRoom in
    // the button's font; the tooltip holds the full path.
    folder_->setText(buttonText(
        folder_->fontMetrics().elidedText(lastComponent(folder), Qt::ElideMiddle, folderRoom)));
    setPlainTip(folder_, QDir::toNativeSeparators(folder));
    change_->setEnabled(idle);
    auto_->setChecked(receiving_.autoReceive());
    check_->setText(checkLabel(receiving_));
    // Testing the flag as well keeps a second press from asking for another check while the first
    // is still marked as running.
    check_->setEnabled(idle && !receiving_.manualRequest());
}

// Paints the strip's background beneath its child widgets. The area outside the rounded corners is
// left unpainted, so whatever lies behind shows there.
void Receiver::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel in from each edge, so that the one-pixel outline fits: on a strip 60 high the
    // path runs from 0.5 to 59.5 and the stroke covers 0 to 60.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
    painter.fillPath(shape, panel());
    painter.strokePath(shape, QPen(faded(mint(), 0.23), 1));
}

} // namespace ferrily
