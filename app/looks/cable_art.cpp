/*
 * Paints a laptop and a phone joined by a cable, with an arrow each way between them. All of it is
 * vector shapes at fixed coordinates that match the widget's fixed size of 385 × 123. Later shapes
 * cover earlier ones, so the order of the calls is part of the picture.
 */
#include "app/looks/cable_art.h"

#include "app/looks/palette.h"

#include <QPainter>
#include <QPainterPath>

#include <initializer_list>

namespace ferrily {

namespace {

const QColor steel = QColor::fromRgbF(0.65f, 0.72f, 0.86f);
const QColor pale = QColor::fromRgbF(0.82f, 0.87f, 1.0f);
const QColor navy = QColor::fromRgbF(0.13f, 0.21f, 0.36f);

// A radius of half the side gives a circle, as with the 4 × 4 camera at radius 2.
void box(QPainter& painter, qreal x, qreal y, qreal width, qreal height, qreal radius,
         const QColor& colour) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, width, height), radius, radius);
    painter.fillPath(path, colour);
}

// A path through the points, with round caps and joins.
void line(QPainter& painter, std::initializer_list<QPointF> points, const QColor& colour,
          qreal width) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    // The points are stroked as one path, so a corner such as an arrow's tip is a single round
    // join.
    painter.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

} // namespace

CableArt::CableArt(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(385, 123);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

void CableArt::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter);
}

void CableArt::draw(QPainter& painter) {
    // Saved here and restored at the end, so the caller's painter keeps its own settings.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    box(painter, 12, 112, 367, 6, 3, faded(steel, 0.23)); // ground shadow

    // The cable starts at (145, 99) under the laptop lid and ends at (323, 94) under the phone
    // body. Both are painted afterwards and hide its ends.
    QPainterPath cable(QPointF(145, 99));
    cable.cubicTo(QPointF(219, 143), QPointF(193, 44), QPointF(250, 84));
    cable.cubicTo(QPointF(273, 108), QPointF(315, 133), QPointF(323, 94));
    QPen cord(mint(), 5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    cord.setMiterLimit(10);
    painter.strokePath(cable, cord);

    box(painter, 25, 20, 143, 90, 9, ink());  // laptop lid
    box(painter, 30, 25, 133, 80, 5, navy);   // screen
    box(painter, 10, 102, 173, 10, 5, steel); // base
    box(painter, 79, 102, 34, 4, 2, quiet()); // notch
    box(painter, 52, 42, 39, 45, 6, mint());  // application tile
    // The five bars differ in height but share the tile's middle, y = 64.5: 60 + 9 / 2 and 50 + 29
    // / 2 both give it. Changing a height means moving y by half as much the other way.
    box(painter, 60, 60, 3, 9, 1.5, ink());   // sound bars on the tile
    box(painter, 65, 55.5, 3, 18, 1.5, ink());
    box(painter, 70, 50, 3, 29, 1.5, ink());
    box(painter, 75, 56.5, 3, 16, 1.5, ink());
    box(painter, 80, 61, 3, 7, 1.5, ink());
    box(painter, 101, 49, 38, 4, 2, Qt::white);
    box(painter, 101, 62, 30, 4, 2, steel);
    box(painter, 101, 75, 42, 4, 2, steel);

    box(painter, 297, 4, 58, 105, 12, ink());    // phone body
    box(painter, 301, 8, 50, 97, 9, pale);       // phone screen
    box(painter, 324, 12, 4, 4, 2, navy);        // camera
    box(painter, 308, 31, 36, 41, 6, Qt::white); // photo card
    box(painter, 313, 36, 26, 23, 3, blue());    // picture
    box(painter, 329, 40, 6, 6, 3, mint());      // sun
    line(painter, {{316, 55}, {322, 48}, {329, 55}, {334, 51}}, Qt::white, 2.4);
    box(painter, 315, 63, 22, 3, 1.5, steel);
    box(painter, 317, 99, 18, 2, 1, ink()); // home bar

    // The arrows span x from 200 to 255, in the gap between the laptop base, which ends at 183,
    // and the phone, which starts at 297. Each head's middle point is its shaft's end, so the two
    // must move together.
    line(painter, {{200, 34}, {255, 34}}, blue(), 3.5); // arrow to the phone
    line(painter, {{246, 25}, {255, 34}, {246, 43}}, blue(), 3.5);
    line(painter, {{209, 46}, {200, 55}, {209, 64}}, mint(), 3.5); // arrow to the computer
    line(painter, {{200, 55}, {255, 55}}, mint(), 3.5);

    painter.restore();
}

} // namespace ferrily
