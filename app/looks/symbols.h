#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace ferrily {

// System symbols by the names the views use ("chevron.left", "folder.fill", …): the desktop's
// icon theme where it has the matching freedesktop icon, else the bundled drawing.
class Symbols {
public:
    // The icon for a symbol; a null icon for a name that is neither themed nor bundled.
    static QIcon icon(const QString& name);
    // The symbol drawn in one colour at size × size logical pixels, as the palette wants it.
    // Themed icons are full-colour, so this uses the bundled single-colour drawing first.
    static QPixmap pixmap(const QString& name, int size, const QColor& colour, qreal ratio = 1.0);
    // The freedesktop icon name that stands for a symbol; empty when there is none.
    static QString themeName(const QString& name);
    // The bundled drawing's file; empty when none ships.
    static QString bundled(const QString& name);
};

} // namespace ferrily
