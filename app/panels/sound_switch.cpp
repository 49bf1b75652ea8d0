/*
 * Draws an on/off switch for the transfer sounds whose state lives in Settings rather than in the
 * button. A click flips the mute setting and restarts the slide animation; redraw() copies the
 * setting into the checked state and the text. paintEvent() reads the setting for the direction
 * and colours, and the animation for how far the drop has come.
 */
#include "app/panels/sound_switch.h"

#include "app/looks/brand.h"
#include "app/looks/looks.h"
#include "app/looks/palette.h"
#include "app/shell/redraw.h"
#include "model/settings.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace ferrily {

namespace {

constexpr int capsuleWidth = 50;
constexpr int capsuleHeight = 26;
constexpr int dropSize = 21;
// The drop travels 50 - 2 * 4 - 21 = 21 px between its two resting places.
constexpr int inset = 4;
constexpr int spacing = 9;

const QColor& dropColour() {
    static const QColor colour = QColor::fromRgbF(0.36f, 0.17f, 0.08f);
    return colour;
}

// A free function has no tr(), so it names the class's translation context itself.
QString label(bool muted) {
    return muted ? QCoreApplication::translate("SoundSwitch", "Sound off")
                 : QCoreApplication::translate("SoundSwitch", "Sound on");
}

} // namespace

SoundSwitch::SoundSwitch(Settings& settings, QWidget* parent)
    : QAbstractButton(parent)
    , settings_(settings)
    , slide_(new QVariantAnimation(this)) {
    setFont(systemFont(12, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(tr("Transfer sounds"));
    // A switch: its state is the button's checked state, for a screen reader too.
    setCheckable(true);
    setToolTip(tr("Play a different sound for connection and delivery"));
    slide_->setDuration(140);
    slide_->setEasingCurve(QEasingCurve::InOutQuad);
    slide_->setStartValue(0.0);
    slide_->setEndValue(1.0);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, &SoundSwitch::toggle);
    new Redraw(
        this, [this] { redraw(); }, {}, &settings_);
    redraw();
    // Puts the animation at its end. Otherwise the first paint would take progress 0 and show the
    // drop at the opposite end.
    slide_->setCurrentTime(slide_->duration());
}

QSize SoundSwitch::sizeHint() const {
    const QFontMetrics metrics(font());
    // Measures both labels and takes the wider, so switching does not change the hint and move the
    // layout.
    const int text =
        qMax(metrics.horizontalAdvance(label(true)), metrics.horizontalAdvance(label(false)));
    return {text + spacing + capsuleWidth, qMax(capsuleHeight, metrics.height())};
}

void SoundSwitch::toggle() {
    // The setting changes before the slide restarts, because paintEvent() derives both ends from
    // it. A click during a slide starts again at 0, from the end the drop was heading for.
    settings_.setMute(!settings_.mute());
    slide_->stop();
    slide_->start();
}

// Starts no slide: with the animation at rest, the drop is simply drawn at the end the setting
// names.
void SoundSwitch::redraw() {
    const bool muted = settings_.mute();
    setChecked(!muted);
    setText(label(muted));
    update();
}

void SoundSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool muted = settings_.mute();

    const QRectF capsule(width() - capsuleWidth, (height() - capsuleHeight) / 2.0, capsuleWidth,
                         capsuleHeight);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, capsule.left() - spacing, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, label(muted));

    QPainterPath shape;
    // A radius of half the height, 13, turns the short sides into half circles.
    shape.addRoundedRect(capsule, capsuleHeight / 2.0, capsuleHeight / 2.0);
    painter.fillPath(shape, muted ? QColor(255, 255, 255, qRound(0.17 * 255)) : mint());

    // The drop slides from the end it left to the end the setting names.
    const qreal progress = slide_->currentValue().toReal();
    const qreal left = capsule.left() + inset;
    const qreal right = capsule.right() - inset - dropSize;
    // With the capsule from 100 to 150, left is 104 and right is 150 - 4 - 21 = 125. Muting slides
    // from 125 to 104, and halfway x is 114.5.
    const qreal from = muted ? right : left;
    const qreal to = muted ? left : right;
    const qreal x = from + (to - from) * progress;
    const QPixmap drop = Brand::tinted(Brand::drop(), muted ? QColor(Qt::white) : dropColour());
    painter.drawPixmap(
        QRectF(x, capsule.top() + (capsuleHeight - dropSize) / 2.0, dropSize, dropSize), drop,
        QRectF(drop.rect()));
}

} // namespace ferrily
