#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace ferrily {

// The system font at a size in pixels (the design's points at scale 1).
QFont systemFont(int pixels, QFont::Weight weight = QFont::Normal);
// The system font with its letters drawn closer (tracking in pixels, negative is tighter).
QFont trackedFont(int pixels, QFont::Weight weight, qreal tracking);

// Text and icons of the widget in one colour.
void colourText(QWidget* widget, const QColor& colour);
// The widget paints its whole area in one colour.
void fillBackground(QWidget* widget, const QColor& colour);

// An outside name (a phone's or the user's) on a button: its ampersands are shown, never taken
// as a keyboard shortcut.
QString buttonText(const QString& text);
// An outside name as a tooltip: shown as it is, even when it looks like markup.
QString plainTip(const QString& text);
// Gives widget text as its tooltip, through plainTip, and as its accessible description, which
// a screen reader reads as it is.
void setPlainTip(QWidget* widget, const QString& text);

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
// Text that wraps within width pixels and asks its layout for the height of every line.
QLabel* wrappedLabel(const QString& text, const QFont& font, const QColor& colour, int width,
                     QWidget* parent);
// A system symbol drawn size × size in one colour.
QLabel* symbolLabel(const QString& name, int size, const QColor& colour, QWidget* parent);
// A one-pixel horizontal rule.
QWidget* divider(QWidget* parent, const QColor& colour = QColor(255, 255, 255, 28));

} // namespace ferrily
