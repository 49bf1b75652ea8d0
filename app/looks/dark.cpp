/*
 * Switches the whole application to Qt's Fusion style and gives it one palette, mixed from the
 * colour functions in palette.h and used for widgets and tooltips alike. Windows, views and
 * buttons get shades of their own, and translucent variants mark what is disabled.
 */
#include "app/looks/dark.h"

#include "app/looks/palette.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QToolTip>

namespace ferrily {

void applyDarkLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette dark;
    const QColor text(Qt::white);
    const QColor dim = faded(quiet(), 0.55);
    dark.setColor(QPalette::Window, paper());
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, ink());
    dark.setColor(QPalette::AlternateBase, paper());
    dark.setColor(QPalette::ToolTipBase, ink());
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::PlaceholderText, quiet());
    dark.setColor(QPalette::Button, panel());
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, mint());
    dark.setColor(QPalette::Highlight, blue());
    dark.setColor(QPalette::HighlightedText, text);
    dark.setColor(QPalette::Link, mint());
    // The bevel shades are worked out from panel(), so they follow it if it changes. Its HSV value
    // of about 0.31 becomes 0.41 at 130, 0.36 at 115 and 0.26 at darker(120).
    dark.setColor(QPalette::Light, panel().lighter(130));
    dark.setColor(QPalette::Midlight, panel().lighter(115));
    dark.setColor(QPalette::Mid, panel().darker(120));
    dark.setColor(QPalette::Dark, ink());
    dark.setColor(QPalette::Shadow, QColor(0, 0, 0, 160));
    // Must come after the plain setColor calls above: those write a role into every colour group,
    // Disabled included, and would wipe these out.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(QPalette::Disabled, role, dim);
    }
    dark.setColor(QPalette::Disabled, QPalette::Button, faded(panel(), 0.6));
    QApplication::setPalette(dark);
    // Tooltips keep a palette of their own, white unless told.
    QToolTip::setPalette(dark);
}

} // namespace ferrily
