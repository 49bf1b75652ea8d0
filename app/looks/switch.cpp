/*
 * Paints a checkable button as a text with a rounded track at its right edge. QAbstractButton
 * handles clicks, keys and the checked state; paintEvent reads that state each time, so the tint
 * is all the class stores.
 */
#include "app/looks/switch.h"

#include <QPainter>
#include <QPainterPath>

namespace ferrily {

namespace {

constexpr int trackWidth = 32;
constexpr int trackHeight = 18;
constexpr int gap = 7;

} // namespace

Switch::Switch(const QString& text, const QColor& tint, QWidget* parent)
    : QAbstractButton(parent)
    , tint_(tint) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab and not by a click, so clicking the switch does not bring up the focus
    // ring.
    setFocusPolicy(Qt::TabFocus);
}

QSize Switch::sizeHint() const {
    const int label = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + gap;
    return {label + trackWidth, qMax(trackHeight, fontMetrics().height())};
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal opacity = isEnabled() ? 1.0 : 0.45;
    painter.setOpacity(opacity);

    const QRectF track(width() - trackWidth, (height() - trackHeight) / 2.0, trackWidth,
                       trackHeight);
    if (!text().isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(0, 0, track.left() - gap, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    QPainterPath capsule;
    capsule.addRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    painter.fillPath(capsule, isChecked() ? tint_ : QColor(255, 255, 255, 60));
    // The knob is 14 across, two pixels clear of the track all round. Its left edge sits at
    // track.left() + 2 when off and at track.left() + 16 when on (32 - 2 - 14).
    const qreal knob = trackHeight - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(tint_, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(capsule);
    }
}

} // namespace ferrily
