/*
 * Keeps decoded thumbnails in a cache bounded by bytes and fills it from worker threads. An
 * arriving thumbnail, or a cache miss whose bytes are still held, starts a decode; its result
 * returns by a queued call, enters the cache and is announced with updated. The cache and the set
 * of running keys are touched only outside the workers, so neither needs a lock.
 */
#include "app/files/thumbnail_images.h"

#include "app/files/thumbnail_decode.h"
#include "model/thumbnails.h"

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>

namespace ferrily {

namespace {

// About 2,000 decoded thumbnails of 128 pixels.
constexpr qsizetype pixmapBytesMax = 128 * 1024 * 1024;

} // namespace

ThumbnailImages::ThumbnailImages(Thumbnails& thumbnails, QObject* parent)
    : QObject(parent)
    , thumbnails_(thumbnails)
    , pixmaps_(pixmapBytesMax) {
    pool_.setMaxThreadCount(2);
    connect(&thumbnails_, &Thumbnails::arrived, this, &ThumbnailImages::decode);
}

ThumbnailImages::~ThumbnailImages() {
    pool_.waitForDone();
}

QPixmap ThumbnailImages::pixmap(const Item& item) {
    if (!Thumbnails::pictured(item))
        return {};
    if (const QPixmap* kept = pixmaps_.object(thumbnails_.key(item)))
        return *kept;
    // Read before but no longer decoded: decode it again, the icon stays meanwhile.
    if (thumbnails_.bytes(item) != nullptr)
        decode(item);
    return {};
}

QIcon ThumbnailImages::icon(const Item& item) {
    const QPixmap picture = pixmap(item);
    return picture.isNull() ? QIcon() : QIcon(picture);
}

void ThumbnailImages::decode(const Item& item) {
    const QString key = thumbnails_.key(item);
    const QByteArray* bytes = thumbnails_.bytes(item);
    // A view may ask for the same picture many times before it is ready; the key in decoding_
    // keeps that to one decode.
    if (bytes == nullptr || decoding_.contains(key))
        return;
    decoding_.insert(key);
    // The worker gets its own QByteArray, so it does not depend on the pointer into thumbnails_.
    pool_.start([this, item, key, bytes = *bytes] {
        QImage image = decodeThumbnail(bytes, edge);
        // The pool is waited for before this object goes, so the queued call finds it.
        QMetaObject::invokeMethod(
            this,
            [this, item, key, image = std::move(image)] {
                decoding_.remove(key);
                if (image.isNull()) {
                    thumbnails_.refuse(item);
                    return;
                }
                const QPixmap picture = QPixmap::fromImage(image);
                // The cache owns the new pixmap and counts 4 bytes a pixel: 128 × 96 costs 49,152.
                pixmaps_.insert(key, new QPixmap(picture),
                                static_cast<qsizetype>(picture.width()) * picture.height() * 4);
                emit updated(item.id);
            },
            Qt::QueuedConnection);
    });
}

void ThumbnailImages::settle() {
    // Waiting comes first, so that the finished workers' queued calls are already posted when
    // events are processed.
    pool_.waitForDone();
    QCoreApplication::processEvents();
}

} // namespace ferrily
