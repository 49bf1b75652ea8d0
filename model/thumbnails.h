#pragma once

#include "model/part.h"
#include "phone/item.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace ferrily {

class Model;

// The phone's own thumbnails of the pictures and videos on screen, as the phone sent them (the
// bytes; decoding is the views' business). Read on the lane only for the rows a view says it
// shows, one at a time and only while the lane has nothing else to do, so anything the user
// asks for goes first; what is still wanted is dropped when the folder or the connection
// changes. Kept per phone and object in memory (bounded) and in the user's cache folder
// (bounded, swept). Main thread only.
class Thumbnails : public Part {
    Q_OBJECT
public:
    explicit Thumbnails(Model& model);
    ~Thumbnails() override;

    // Whether a file's name says it is a picture or a video, the files phones keep one for.
    static bool pictured(const Item& item);

    // The rows a view shows now, most wanted first: those without a known thumbnail are read,
    // anything asked before and not read yet is dropped.
    void want(const QList<Item>& rows);
    // The thumbnail's bytes, when read; null otherwise.
    const QByteArray* bytes(const Item& item) const;
    // True once the phone was asked and had none (or sent something unusable).
    bool missing(const Item& item) const;
    // A view found the bytes unusable (they would not decode): the icon stays, nobody asks again.
    void refuse(const Item& item);
    // The key the caches know an item of the connected phone by.
    QString key(const Item& item) const;

    // Reads the whole file into the private preview folder at the lane's normal turn (the user
    // asked) and calls done on the main thread with its location, or an empty text when it
    // failed or the connection changed. Files over previewMax are not read.
    static constexpr quint64 previewMax = 256ull * 1024 * 1024;
    void preview(const Item& item, std::function<void(const QString& file)> done);

    // Where thumbnails and previews are kept: <cache>/thumbnails and <cache>/preview by default.
    QString cacheFolder() const { return cache_; }
    void setCacheFolder(const QString& folder);
    // Bounds: bytes kept in memory and on disk.
    static constexpr qint64 memoryMax = 24 * 1024 * 1024;
    static constexpr qint64 diskMax = 64 * 1024 * 1024;
    // Removes the oldest files of folder until it holds at most max bytes (a worker's job).
    static void sweep(const QString& folder, qint64 max);

    // Reads made on the phone since the model was made, and the thumbnails still to read.
    int reads() const { return reads_; }
    int queued() const { return static_cast<int>(queue_.size()); }
    // Blocks until the disk writer is done (tests).
    void waitForDisk();

signals:
    // A thumbnail arrived for an item of the connected phone.
    void arrived(const Item& item);

private:
    void pump();
    void reset();
    QString thumbFolder() const;
    QString previewFolder() const;

    Model& m_;
    QString cache_;
    QCache<QString, QByteArray> memory_{static_cast<qsizetype>(memoryMax)};
    QSet<QString> missing_;
    QList<Item> queue_;
    QSet<quint32> queuedIds_;
    QUuid session_;
    QString identity_;
    QList<Item> path_;
    bool reading_ = false;
    int reads_ = 0;
    int written_ = 0;
    QTimer retry_;
    // One writer for the disk cache, off the main thread and off the lane.
    QThreadPool disk_;
};

} // namespace ferrily
