/*
 * Loads the brand images from disk and offers helpers to place or recolour them. Each accessor
 * keeps its image in a local static, loaded at the first call because a QPixmap needs the running
 * GUI application. A missing file's clear substitute is kept the same way until the program ends.
 */
#include "app/looks/brand.h"

#include "phone/bundle.h"

#include <QDir>
#include <QLabel>
#include <QPainter>

namespace ferrily::Brand {

QPixmap load(const QString& name) {
    const QString file = name + QStringLiteral(".png");
    const QString resources = Bundle::resources();
    QPixmap image;
    if (!resources.isEmpty() && image.load(QDir(resources).filePath(file)))
        return image;
    if (image.load(QDir::current().filePath(QStringLiteral("Brand/") + file)))
        return image;
    QPixmap empty(1, 1);
    empty.fill(Qt::transparent);
    return empty;
}

const QPixmap& logo() {
    static const QPixmap image = load(QStringLiteral("Orvel"));
    return image;
}

const QPixmap& title() {
    static const QPixmap image = load(QStringLiteral("Wordmark"));
    return image;
}

const QPixmap& signature() {
    static const QPixmap image = load(QStringLiteral("Quillet"));
    return image;
}

const QPixmap& drop() {
    static const QPixmap image = load(QStringLiteral("Drop"));
    return image;
}

QWidget* mark(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(18, 18);
    label->setScaledContents(true);
    label->setPixmap(drop());
    label->setAccessibleName(QString());
    // Clicks on the mark reach the widget beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QPixmap tinted(const QPixmap& image, const QColor& colour) {
    QPixmap result(image.size());
    // Set before painting, so that an image with a ratio of 2 fills the result instead of a
    // quarter of it.
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(0, 0, image);
    // SourceIn keeps the alpha already drawn and replaces the colour, so clear pixels stay clear.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), colour);
    return result;
}

} // namespace ferrily::Brand
