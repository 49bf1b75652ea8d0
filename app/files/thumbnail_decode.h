#pragma once

#include <QByteArray>
#include <QImage>

namespace ferrily {

// The largest picture a thumbnail may claim to be, each way; phones send 160 or 256 pixels.
inline constexpr int thumbnailEdgeMax = 2048;

// A thumbnail from the phone as an image of at most edge pixels each way, or a null image for
// anything unfit: empty, over the size bound, not a picture Qt reads, one that claims a size
// beyond thumbnailEdgeMax or none. Any thread.
QImage decodeThumbnail(const QByteArray& bytes, int edge);

// A whole picture for the preview, fitted within edge pixels; null when it does not decode or
// claims more than 100 megapixels. Any thread.
QImage decodePicture(const QString& file, int edge);

} // namespace ferrily
