#pragma once

#include <QColor>

namespace ferrily {

// The brand's six colours, in sRGB. Each is made once, on first use.
const QColor& ink();
const QColor& paper();
const QColor& panel();
const QColor& blue();
const QColor& mint();
const QColor& quiet();

// A palette colour at a lower opacity.
QColor faded(const QColor& colour, double opacity);

} // namespace ferrily
