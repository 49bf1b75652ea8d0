/*
 * Holds each named colour in a function-local static, so the references handed out stay valid
 * until the program ends.
 */
#include "app/looks/palette.h"

namespace ferrily {

const QColor& ink() {
    static const QColor colour = QColor::fromRgbF(0.031f, 0.08f, 0.148f);
    return colour;
}

const QColor& paper() {
    static const QColor colour = QColor::fromRgbF(0.052f, 0.117f, 0.201f);
    return colour;
}

const QColor& panel() {
    static const QColor colour = QColor::fromRgbF(0.073f, 0.193f, 0.314f);
    return colour;
}

const QColor& blue() {
    static const QColor colour = QColor::fromRgbF(0.1f, 0.405f, 0.643f);
    return colour;
}

const QColor& mint() {
    static const QColor colour = QColor::fromRgb(99, 196, 244);
    return colour;
}

const QColor& quiet() {
    static const QColor colour = QColor::fromRgbF(0.67f, 0.77f, 0.86f);
    return colour;
}

// Replaces the alpha instead of multiplying it: a colour already at 0.5, faded to 0.4, ends at
// 0.4, not 0.2.
QColor faded(const QColor& colour, double opacity) {
    QColor result = colour;
    result.setAlphaF(static_cast<float>(opacity));
    return result;
}

} // namespace ferrily
