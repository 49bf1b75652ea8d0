#pragma once

#include "phone/item.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ferrily {

class ImportRecord;
class Job;
class Phone;

// A photo or video on the phone with the names of its folder below the storage root.
struct Found {
    QStringList folder;
    Item item;
};

// What an import would take: the items no import took before, oldest first.
struct ImportPlan {
    QList<Found> fresh;
    quint64 bytes = 0;
    // Items the record already holds.
    int known = 0;
    std::optional<QDateTime> oldest;
    std::optional<QDateTime> newest;
};

// The folders an import looks in when the user chose none, each with its subfolders.
QStringList defaultImportSources();
// Whether a file name is one of a photo or a video, by its extension.
bool isPhotoOrVideo(const QString& name);
// The phone date of an item in seconds, 0 when it has none, as the record keeps it.
qint64 importSeconds(const Item& item);

// Every photo and video in the sources (folder paths below the storage root, "DCIM" or
// "Pictures/Screenshots") and their subfolders, hidden folders left out; a source the phone does
// not have is skipped. Each object once, however the sources overlap. Lane only. Throws
// TransferError.
// Entries in known (by id, from an earlier survey of this connection) are taken as they are and
// only the others read from the phone; seen, when given, receives every entry listed. listed is
// told after each folder's listing.
QList<Found> surveyPhone(Phone& phone, const QStringList& sources, Job& job,
                         const QHash<quint32, Item>& known = {},
                         QHash<quint32, Item>* seen = nullptr,
                         const std::function<void()>& listed = {});

// The found items that no entry of the record holds with the same folder, name, size and date,
// oldest first (undated ones last).
ImportPlan planImport(const QList<Found>& found, const ImportRecord& record);

// The folder an item goes into: the destination, or its month's folder below it ("2026/2026-12",
// from the item's date in local time) when sorting by month.
QString importFolder(const QString& destination, const Item& item, bool byMonth);

// The regular files below a local folder by size, so that the files a new item could equal are
// found without reading any, and only those are hashed, each at most once.
class DestinationIndex {
public:
    DestinationIndex() = default;
    // Walks the folder (hidden entries and links left out). A missing folder holds nothing.
    explicit DestinationIndex(const QString& folder);

    int files() const { return files_; }
    // Files read to compare so far.
    int hashed() const { return hashed_; }

    bool mayHold(quint64 size) const { return bySize_.contains(size); }
    // A file of this size and content. Between files, check may throw to end the search.
    std::optional<QString> holding(quint64 size, const QByteArray& sha256,
                                   const std::function<void()>& check = {});
    void add(const QString& path, quint64 size, const QByteArray& sha256);

private:
    struct File {
        QString path;
        QByteArray sha256; // empty until read
        bool unreadable = false;
    };
    void walk(const QString& folder, int depth);

    QHash<quint64, QList<File>> bySize_;
    int files_ = 0;
    int hashed_ = 0;
};

} // namespace ferrily
