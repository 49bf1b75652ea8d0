/*
 * Turns a symbol name into an icon or a one-colour pixmap from two sources: the desktop's icon
 * theme, reached through a name table, and PNG files among the program's resources. icon() asks
 * the theme first and keeps the file as fallback, while pixmap() tries the file first and the
 * theme second. Both accept unknown names: icon() then gives a null icon and pixmap() a blank
 * picture.
 */
#include "app/looks/symbols.h"

#include "app/looks/brand.h"
#include "phone/bundle.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>

namespace ferrily {

namespace {

// Built once, on first use. Two symbols may share a theme name, as "folder" and "folder.fill" do;
// a symbol without an entry is looked up as a bundled file alone.
const QHash<QString, QString>& themeNames() {
    static const QHash<QString, QString> names{
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next")},
        {QStringLiteral("chevron.up"), QStringLiteral("go-up")},
        {QStringLiteral("chevron.down"), QStringLiteral("go-down")},
        {QStringLiteral("xmark"), QStringLiteral("window-close")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("cable.connector"), QStringLiteral("network-wired")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-default")},
        {QStringLiteral("tray.and.arrow.down.fill"), QStringLiteral("folder-download")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("doc"), QStringLiteral("text-x-generic")},
        {QStringLiteral("smartphone"), QStringLiteral("phone")},
        {QStringLiteral("lock.shield"), QStringLiteral("security-high")},
        {QStringLiteral("bolt.horizontal.circle"), QStringLiteral("network-transmit-receive")},
        {QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("music.note"), QStringLiteral("folder-music")},
        {QStringLiteral("viewfinder"), QStringLiteral("applets-screenshooter")},
        {QStringLiteral("camera"), QStringLiteral("camera-photo")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("folder-download")},
        {QStringLiteral("photo.on.rectangle"), QStringLiteral("folder-pictures")},
        {QStringLiteral("film"), QStringLiteral("folder-videos")},
        {QStringLiteral("macbook"), QStringLiteral("computer")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("go-jump")},
    };
    return names;
}

} // namespace

QString Symbols::themeName(const QString& name) {
    return themeNames().value(name);
}

QString Symbols::bundled(const QString& name) {
    const QString resources = Bundle::resources();
    // Without this check the path would start at "/symbols/" in the root of the file system.
    if (resources.isEmpty())
        return {};
    const QString file = resources + QStringLiteral("/symbols/") + name + QStringLiteral(".png");
    return QFileInfo::exists(file) ? file : QString();
}

QIcon Symbols::icon(const QString& name) {
    const QString file = bundled(name);
    QIcon fallback = file.isEmpty() ? QIcon() : QIcon(file);
    const QString themed = themeName(name);
    if (themed.isEmpty())
        return fallback;
    // The fallback is used when the current theme lacks the icon, so a table entry does not have
    // to exist on each desktop.
    return QIcon::fromTheme(themed, fallback);
}

QPixmap Symbols::pixmap(const QString& name, int size, const QColor& colour, qreal ratio) {
    // Everything up to the last step is in device pixels: size 16 at a ratio of 1.5 is drawn at
    // 24.
    const int pixels = qRound(size * ratio);
    QPixmap drawing;
    const QString file = bundled(name);
    if (!file.isEmpty() && drawing.load(file)) {
        // Fits the drawing inside the square without stretching it, so one of 48 × 24 becomes 24 ×
        // 12.
        drawing = drawing.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        const QIcon themed = QIcon::fromTheme(themeName(name));
        if (!themed.isNull())
            drawing = themed.pixmap(pixels, pixels);
    }
    // Reached when the file is absent or fails to load and the theme has no icon either. The blank
    // square keeps the expected size and spares the tinting a null pixmap.
    if (drawing.isNull()) {
        drawing = QPixmap(pixels, pixels);
        drawing.fill(Qt::transparent);
    }
    QPixmap result = Brand::tinted(drawing, colour);
    // Tells Qt that the 24 pixels stand for 16 logical ones; without it the symbol would be laid
    // out too large.
    result.setDevicePixelRatio(ratio);
    return result;
}

} // namespace ferrily
