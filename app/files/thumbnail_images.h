#pragma once

#include "phone/item.h"

#include <QCache>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QThreadPool>

namespace ferrily {

class Thumbnails;

// The phone's thumbnails as pictures the views draw: decoded off the main thread as they
// arrive, kept (bounded) while they are drawn. Main thread only.
class ThumbnailImages : public QObject {
    Q_OBJECT
public:
    // The edge, in pixels, thumbnails are decoded to: the icon view's size, which the list's
    // small icon is scaled down from.
    static constexpr int edge = 128;

    explicit ThumbnailImages(Thumbnails& thumbnails, QObject* parent = nullptr);
    ~ThumbnailImages() override;

    // The item's thumbnail as an icon; null while there is none (the views keep their icon).
    QIcon icon(const Item& item);
    // The decoded picture, null while there is none.
    QPixmap pixmap(const Item& item);
    // Blocks until every decoding started has finished and been taken in (tests).
    void settle();

signals:
    // The item's picture is ready to draw.
    void updated(quint32 id);

private:
    void decode(const Item& item);

    Thumbnails& thumbnails_;
    QCache<QString, QPixmap> pixmaps_;
    QSet<QString> decoding_;
    QThreadPool pool_;
};

} // namespace ferrily
