/*
 * Finds the photos and videos on a phone, drops those the record already holds, and looks up local
 * files that have the same content. surveyPhone walks the source folders into a list of Found;
 * planImport sets that list against an ImportRecord and sorts what is left by date. Separately,
 * DestinationIndex walks a local folder once and groups its files by size, and holding reads a
 * file's content only when a file of just that size is asked for. Dates are matched against the
 * record in whole seconds, through importSeconds.
 */
#include "transfer/import_plan.h"

#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/local_path.h"
#include "phone/phone.h"
#include "phone/read_chunks.h"
#include "phone/sentences.h"
#include "phone/transfer_error.h"
#include "phone/unique_fd.h"
#include "transfer/import_record.h"
#include "transfer/resolve.h"
// The hash of shares, for the files already in the destination.
#include "transfer/sha256.h"

#include <QSet>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace ferrily {

namespace {

// Deeper than any camera or gallery app nests its folders.
constexpr int deepest = 32;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

QStringList defaultImportSources() {
    return {QStringLiteral("DCIM"), QStringLiteral("Pictures"), QStringLiteral("Movies")};
}

bool isPhotoOrVideo(const QString& name) {
    static const QSet<QString> kinds{
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("avif"),
        QStringLiteral("webp"), QStringLiteral("gif"),  QStringLiteral("bmp"),
        QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("dng"),
        QStringLiteral("raw"),  QStringLiteral("mp4"),  QStringLiteral("m4v"),
        QStringLiteral("mov"),  QStringLiteral("3gp"),  QStringLiteral("3g2"),
        QStringLiteral("mkv"),  QStringLiteral("webm"), QStringLiteral("avi"),
        QStringLiteral("mpg"),  QStringLiteral("mpeg"), QStringLiteral("mts"),
        QStringLiteral("ts")};
    // The last dot counts, so "a.png.MP4" is looked up as "mp4". A dot in first place (".jpg",
    // position 0) or no dot at all (-1) means no extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && kinds.contains(name.sliced(dot + 1).toLower());
}

// A date before 1970 becomes 0 and so counts as undated. The record's file stores this number as
// plain digits and has no room for a sign.
qint64 importSeconds(const Item& item) {
    return item.modified ? std::max<qint64>(item.modified->toSecsSinceEpoch(), 0) : 0;
}

QList<Found> surveyPhone(Phone& phone, const QStringList& sources, Job& job,
                         const QHash<quint32, Item>& known, QHash<quint32, Item>* seen,
                         const std::function<void()>& listed) {
    QList<Found> found;
    // Holds the ids of listed folders and of files taken alike. Overlapping sources such as "DCIM"
    // and "DCIM/Camera" therefore give each object once, and a folder listed inside itself cannot
    // keep the walk going.
    QSet<quint32> done;
    for (const QString& source : sources) {
        if (job.stopped())
            throw TransferError(sentences::stopped());
        const QStringList names = source.split(u'/', Qt::SkipEmptyParts);
        if (names.isEmpty())
            continue;
        QList<Item> chain;
        try {
            chain = resolve(phone, names, false, job);
        } catch (const TransferError&) {
            continue; // this phone has no such folder
        }
        struct Folder {
            quint32 id;
            QStringList names;
        };
        QStringList under;
        for (qsizetype i = 1; i < chain.size(); ++i)
            under.append(chain[i].name);
        QList<Folder> open{{chain.last().id, under}};
        while (!open.isEmpty()) {
            if (job.stopped())
                throw TransferError(sentences::stopped());
            const Folder folder = open.takeLast();
            if (done.contains(folder.id))
                continue;
            done.insert(folder.id);
            const QList<Item> children = phone.listKnown(folder.id, job, known);
            if (listed)
                listed();
            for (const Item& child : children) {
                // Noted before any filter, so seen also receives hidden entries, folders and files
                // of other kinds.
                if (seen)
                    seen->insert(child.id, child);
                if (child.name.startsWith(u'.'))
                    continue; // thumbnails and trash
                if (child.folder) {
                    // The names count from the storage root: a folder 32 names deep is still
                    // listed, but the folders inside it are not opened.
                    if (folder.names.size() < deepest)
                        open.append({child.id, QStringList(folder.names) << child.name});
                } else if (isPhotoOrVideo(child.name) && !done.contains(child.id)) {
                    done.insert(child.id);
                    found.append({folder.names, child});
                }
            }
        }
    }
    return found;
}

ImportPlan planImport(const QList<Found>& found, const ImportRecord& record) {
    ImportPlan plan;
    for (const Found& one : found) {
        const Item& item = one.item;
        if (record.contains(one.folder, item.name, item.size, importSeconds(item))) {
            ++plan.known;
            continue;
        }
        plan.fresh.append(one);
        plan.bytes += item.size;
        // Undated items count in fresh and bytes but leave the date range alone; when no item has
        // a date, oldest and newest stay empty.
        if (item.modified) {
            if (!plan.oldest || *item.modified < *plan.oldest)
                plan.oldest = item.modified;
            if (!plan.newest || *item.modified > *plan.newest)
                plan.newest = item.modified;
        }
    }
    // Oldest first, so a stopped import leaves everything up to one date behind it.
    std::stable_sort(plan.fresh.begin(), plan.fresh.end(), [](const Found& a, const Found& b) {
        const qint64 x = importSeconds(a.item);
        const qint64 y = importSeconds(b.item);
        // Exactly one of the two is undated, and it goes last: x = 500 and y = 0 gives true, so
        // the dated item comes first.
        if ((x == 0) != (y == 0))
            return y == 0;
        if (x != y)
            return x < y;
        if (a.folder != b.folder)
            return a.folder < b.folder;
        return a.item.name < b.item.name;
    });
    return plan;
}

// An item dated March 2026 in local time goes to "2026/2026-03"; the padded month keeps the
// folders in date order when sorted by name. An undated item goes straight into the destination.
QString importFolder(const QString& destination, const Item& item, bool byMonth) {
    if (!byMonth || !item.modified)
        return destination;
    const QDateTime local = item.modified->toLocalTime();
    const QString year = QString::number(local.date().year());
    return destination + u'/' + year + u'/' + year + u'-' +
           QString::number(local.date().month()).rightJustified(2, u'0');
}

DestinationIndex::DestinationIndex(const QString& folder) {
    walk(folder, 0);
}

void DestinationIndex::walk(const QString& folder, int depth) {
    UniqueFd fd(
        ::open(localBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return;
    // The stream owns the descriptor only once fdopendir has succeeded, so fd lets go of it after
    // the null check; until then fd closes it.
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd.get()));
    if (!dir)
        return;
    const int at = fd.release(); // the folder stream closes it now
    QStringList folders;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat status {};
        // A link is reported as a link, hence neither as a folder nor as a regular file, and is
        // passed over. Links back up the tree cannot make the walk loop.
        if (::fstatat(at, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString path = folder + u'/' + localPath(entry->d_name);
        if (S_ISDIR(status.st_mode)) {
            if (depth < deepest)
                folders.append(path);
        } else if (S_ISREG(status.st_mode) && status.st_size >= 0) {
            bySize_[static_cast<quint64>(status.st_size)].append({path, {}, false});
            ++files_;
        }
    }
    // This folder's stream stays open during the inner walks, so the depth limit also bounds the
    // open descriptors: depths 0 to 32, 33 at most.
    for (const QString& inner : folders)
        walk(inner, depth + 1);
}

std::optional<QString> DestinationIndex::holding(quint64 size, const QByteArray& sha256,
                                                 const std::function<void()>& check) {
    const auto at = bySize_.find(size);
    if (at == bySize_.end())
        return std::nullopt;
    // Taken by reference so that the digest, or the failure to read, stays in the index and later
    // calls do not read the file again.
    for (File& file : *at) {
        if (file.sha256.isEmpty() && !file.unreadable) {
            // Asked before the file is read. If it throws, this entry is unchanged and a later
            // call can still hash it.
            if (check)
                check();
            try {
                SHA256 hash;
                readChunks(file.path, [&](QByteArrayView chunk) { hash.add(chunk); });
                file.sha256 = hash.finish();
                ++hashed_;
            } catch (const FileError&) {
                file.unreadable = true; // gone or unreadable: it holds nothing for us
            }
        }
        if (file.sha256 == sha256)
            return file.path;
    }
    return std::nullopt;
}

// Makes a file that arrived after the walk findable too. As its digest comes with it, holding can
// compare it without reading it.
void DestinationIndex::add(const QString& path, quint64 size, const QByteArray& sha256) {
    bySize_[size].append({path, sha256, false});
    ++files_;
}

} // namespace ferrily
