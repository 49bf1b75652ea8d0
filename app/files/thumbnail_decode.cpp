/*
 * Turns image data into a QImage within a square of edge pixels, or a null image. Both entry
 * points share one reader routine, which checks the claimed size before decoding and the real size
 * after. They differ in their source and in the limits they set.
 */
#include "app/files/thumbnail_decode.h"

#include "phone/phone.h"

#include <QBuffer>
#include <QImageReader>

namespace ferrily {

namespace {

// Fits size within edge × edge, never larger than it was.
QSize fitted(QSize size, int edge) {
    if (size.width() <= edge && size.height() <= edge)
        return size;
    // With edge 1600, 4000 × 3000 becomes 1600 × 1200. A very thin image would round to 0 on one
    // side, so each side stays at least 1.
    return size.scaled(edge, edge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage read(QImageReader& reader, int edge, qint64 pixelsMax) {
    // What the header claims decides before a single pixel is decoded.
    reader.setAutoTransform(true);
    const QSize claimed = reader.size();
    if (!claimed.isValid() || claimed.isEmpty() ||
        static_cast<qint64>(claimed.width()) * claimed.height() > pixelsMax)
        return {};
    reader.setScaledSize(fitted(claimed, edge));
    QImage image = reader.read();
    if (image.isNull() || image.width() > edge || image.height() > edge)
        return {};
    return image;
}

} // namespace

QImage decodeThumbnail(const QByteArray& bytes, int edge) {
    if (bytes.isEmpty() || bytes.size() > Phone::thumbMax || edge <= 0)
        return {};
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    const QSize claimed = reader.size();
    // The pixel limit alone would pass 4096 × 1024, which equals 2048 × 2048 in area.
    if (claimed.width() > thumbnailEdgeMax || claimed.height() > thumbnailEdgeMax)
        return {};
    return read(reader, edge, qint64{thumbnailEdgeMax} * thumbnailEdgeMax);
}

QImage decodePicture(const QString& file, int edge) {
    if (edge <= 0)
        return {};
    QImageReader reader(file);
    return read(reader, edge, 100'000'000);
}

} // namespace ferrily
