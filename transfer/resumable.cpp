/*
 * Keeps the bytes of an unfinished copy beside its destination so that a later run can go on from
 * them. An origin has a pair of files there: the part with the bytes, and a JSON record of whose
 * they are, how many count and the hash of a sample. keep flushes the part before writing the
 * record; take checks the part against the record and deletes both when they disagree. An index of
 * folders, shared under indexLock, lets removeElsewhere find other copies of the same origin, and
 * removeResumables clears out stale files.
 */
#include "transfer/resumable.h"

#include "phone/unique_fd.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ferrily {

namespace {

const QString prefix = QStringLiteral(".ferrily-resume-");
const QString partSuffix = QStringLiteral(".part");
const QString recordSuffix = QStringLiteral(".record");
const QString writingSuffix = QStringLiteral(".record-new");
const QString format = QStringLiteral("ferrily-resume");
// Raising it makes parseRecord refuse the records already on disk, and take then deletes them with
// their parts.
constexpr int version = 2;
// A record is a few hundred bytes; anything much larger is not one.
constexpr qint64 recordLimit = 64 * 1024;
constexpr qint64 indexLimit = 1024 * 1024;
// Past this many the folder noted longest ago falls out; its files stay, but removeElsewhere no
// longer looks there.
constexpr qsizetype indexedFolders = 64;
// How much of each end of the kept bytes the sample covers.
constexpr quint64 sampleSpan = 1024 * 1024;

// Set as the program loads. A lone part or a half-written record changed before this moment
// belongs to an earlier run, so keep's sweep may delete it.
const std::chrono::system_clock::time_point started = fileTimeNow();

// Held over the whole reading, changing and writing of the index, so that two threads cannot undo
// each other's entries; it guards indexFile too.
QMutex indexLock;
QString indexFile;

QString join(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The phone, folder and name written here also feed the hash in keyOf: writing them differently
// changes the file names, and copies already kept are no longer found.
QJsonObject originObject(const Origin& origin) {
    QJsonObject object;
    object.insert(QStringLiteral("phone"), origin.phone);
    object.insert(QStringLiteral("folder"), QJsonArray::fromStringList(origin.folder));
    object.insert(QStringLiteral("name"), origin.name);
    // Decimal text: a JSON number is a double and loses bytes past 2^53.
    object.insert(QStringLiteral("size"), QString::number(origin.size));
    // No date is written as null, which parseRecord tells apart from a date of 0.
    object.insert(QStringLiteral("modified"),
                  origin.modified ? QJsonValue(QString::number(*origin.modified)) : QJsonValue());
    return object;
}

// The phone, folder and name only: a file changed since (another size or date) finds the kept copy
// of its old self, which its record then throws away.
QString keyOf(const Origin& origin) {
    QJsonObject object = originObject(origin);
    object.remove(QStringLiteral("size"));
    object.remove(QStringLiteral("modified"));
    // The document's keys are sorted, so the same origin always gives the same text.
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Half of the digest, 16 bytes, gives 32 uppercase hex digits. resumableFile matches exactly
    // that form and removeResumables cuts that length out of a name, so the three must change
    // together.
    return QString::fromLatin1(
        QCryptographicHash::hash(text, QCryptographicHash::Sha256).left(16).toHex().toUpper());
}

std::optional<quint64> unsignedOf(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    bool ok = false;
    const quint64 number = text.toULongLong(&ok);
    // Only the form recordText writes: no sign, no spaces, no leading zeros.
    if (!ok || text != QString::number(number))
        return std::nullopt;
    return number;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(fd, data, static_cast<size_t>(left));
        if (put < 0 && errno == EINTR)
            continue;
        // A write may take fewer bytes than asked, so the loop goes on from where it ended; one
        // that takes none counts as failed, or the loop might not end.
        if (put <= 0)
            return false;
        data += put;
        left -= put;
    }
    return true;
}

void syncFolder(const QString& folder) {
    const UniqueFd fd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Without it the rename may not survive a power cut; the record then reads as none.
    if (fd.valid())
        (void)::fsync(fd.get());
}

// Call with indexLock held. Empty when the system names no data folder; the callers then go
// without an index.
QString currentIndex() {
    if (!indexFile.isEmpty())
        return indexFile;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/resumable-folders.json");
}

// The folders of the index, which is outside input: anything but a list of absolute paths is
// taken as an empty list.
QStringList readIndex(const QString& file) {
    const std::optional<QByteArray> bytes = readOutside(file, indexLimit);
    if (!bytes)
        return {};
    // Bad JSON gives a document with an empty array, and a value that is not a string reads as an
    // empty one, which fails the test for a leading slash. A bad entry is dropped by itself; good
    // ones beside it stay.
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    QStringList folders;
    for (const QJsonValue& value : document.array()) {
        const QString folder = value.toString();
        if (folder.startsWith(u'/') && !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

// A failure is passed over: the index only helps to find copies in other folders, and take works
// without it.
void writeIndex(const QString& file, const QStringList& folders) {
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return;
    (void)replaceAtomically(file, file + QStringLiteral(".new"),
                            QJsonDocument(QJsonArray::fromStringList(folders)).toJson());
}

void noteFolder(const QString& folder) {
    const QMutexLocker guard(&indexLock);
    const QString file = currentIndex();
    if (file.isEmpty())
        return;
    QStringList folders = readIndex(file);
    // "/a/b/" and "/a/b" must be one entry, and removeElsewhere compares with the same cleaned
    // form.
    const QString clean = QDir::cleanPath(folder);
    // Taking the folder out and adding it at the end keeps the list in order of last use, so the
    // trimming below drops the one unused for longest: a 65th folder pushes out the first.
    folders.removeAll(clean);
    folders.append(clean);
    while (folders.size() > indexedFolders)
        folders.removeFirst();
    writeIndex(file, folders);
}

// A folder that cannot be opened reads as holding none, and removeElsewhere then drops it from the
// index.
bool holdsResumables(const QString& folder) {
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(listing)) {
        if (resumableFile(QFile::decodeName(entry->d_name)) != ResumableFile::none) {
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

// The change times of the files that share one key; an unset one means there is no such file.
struct Entry {
    std::optional<struct timespec> part;
    std::optional<struct timespec> record;
    std::optional<struct timespec> writing;
};

bool before(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

struct timespec timeOf(std::chrono::system_clock::time_point point) {
    const auto since =
        std::chrono::duration_cast<std::chrono::nanoseconds>(point.time_since_epoch());
    return {static_cast<time_t>(since.count() / 1'000'000'000),
            static_cast<long>(since.count() % 1'000'000'000)};
}

// Reads by offset and leaves the descriptor's own position where it was. A file that ends before
// length bytes is a failure, not a short result.
bool readAt(int fd, char* data, quint64 length, quint64 offset) {
    while (length > 0) {
        const ssize_t got =
            ::pread(fd, data, static_cast<size_t>(length), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        length -= static_cast<quint64>(got);
        offset += static_cast<quint64>(got);
    }
    return true;
}

} // namespace

// Linux stamps files from this coarse clock, which lags the fine one by up to a tick. If the tick
// stands at 10.000 and the fine clock says 10.002, a file made at 10.003 may be stamped 10.000 and
// would look older than a start taken from the fine clock.
std::chrono::system_clock::time_point fileTimeNow() {
    struct timespec now {};
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
        return std::chrono::system_clock::now();
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

// Opens first and checks the open descriptor, so what was checked is what gets used, even if the
// name is given to another file meanwhile. O_NOFOLLOW refuses a link as the last name, and
// O_NONBLOCK keeps a pipe from holding up the open. On success status describes the file.
UniqueFd openOutside(const QString& path, int flags, struct stat& status) {
    UniqueFd fd(::open(QFile::encodeName(path).constData(),
                       flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // A second name would let a write here change a file elsewhere; another owner's file was put
    // here by someone else.
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_nlink != 1 || status.st_uid != ::geteuid() || status.st_size < 0)
        return UniqueFd();
    return fd;
}

std::optional<QByteArray> readOutside(const QString& path, qint64 limit) {
    struct stat status {};
    const UniqueFd fd = openOutside(path, O_RDONLY, status);
    // Tested before the buffer is made, so an oversized file costs no memory. An empty file passes
    // and gives empty bytes, not nothing.
    if (!fd.valid() || status.st_size > limit)
        return std::nullopt;
    QByteArray bytes(static_cast<qsizetype>(status.st_size), '\0');
    if (!readAt(fd.get(), bytes.data(), static_cast<quint64>(bytes.size()), 0))
        return std::nullopt;
    return bytes;
}

// Whoever opens path finds the old content or the whole new one. Both names must lie on one file
// system, as rename does not cross between them. The folder itself is not flushed here; keep does
// that through syncFolder.
bool replaceAtomically(const QString& path, const QString& writing, const QByteArray& bytes) {
    const QByteArray staged = QFile::encodeName(writing);
    // Whatever a killed run or anyone else left at the writing name goes first; the exclusive
    // create then writes only a file of its own.
    (void)::unlink(staged.constData());
    UniqueFd fd(::open(staged.constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd.valid())
        return false;
    // The flush comes before the rename: otherwise a power cut could leave the final name on
    // content that had not reached the disk.
    const bool written = writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    // close stands first in the test so that it runs after a failed write too, and its own failure
    // also stops the rename.
    if (!fd.close() || !written ||
        ::rename(staged.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(staged.constData());
        return false;
    }
    return true;
}

// Hashes the first and last 1 MiB of the given count, so the cost does not grow with the file: for
// 5 MiB it reads 0 to 1 and 4 to 5. Below 1 MiB both reads cover the same bytes, which are hashed
// twice. An empty result means a read failed.
QByteArray sampleOf(int fd, quint64 bytes) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(static_cast<qsizetype>(std::min(bytes, sampleSpan)), '\0');
    const quint64 length = static_cast<quint64>(buffer.size());
    if (!readAt(fd, buffer.data(), length, 0))
        return {};
    hash.addData(buffer);
    if (!readAt(fd, buffer.data(), length, bytes - length))
        return {};
    hash.addData(buffer);
    return hash.result().toHex();
}

QByteArray recordText(const Kept& kept) {
    QJsonObject object = originObject(kept.origin);
    object.insert(QStringLiteral("format"), format);
    object.insert(QStringLiteral("version"), version);
    object.insert(QStringLiteral("kept"), QString::number(kept.bytes));
    object.insert(QStringLiteral("sample"), QString::fromLatin1(kept.sample));
    return QJsonDocument(object).toJson();
}

std::optional<Kept> parseRecord(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing key is undefined and equals neither value, so it is refused here as well.
    if (object.value(QStringLiteral("format")) != format ||
        object.value(QStringLiteral("version")) != version)
        return std::nullopt;
    const QJsonValue phone = object.value(QStringLiteral("phone"));
    const QJsonValue folder = object.value(QStringLiteral("folder"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue modified = object.value(QStringLiteral("modified"));
    const QJsonValue sample = object.value(QStringLiteral("sample"));
    static const QRegularExpression sampleForm(QStringLiteral("^[0-9a-f]{64}$"));
    const std::optional<quint64> size = unsignedOf(object.value(QStringLiteral("size")));
    const std::optional<quint64> bytes = unsignedOf(object.value(QStringLiteral("kept")));
    // A missing date is undefined rather than null and is refused. A sample that is not a string
    // reads as empty and fails the pattern.
    if (!phone.isString() || !folder.isArray() || !name.isString() || !size || !bytes ||
        *bytes > *size || !(modified.isNull() || modified.isString()) ||
        !sampleForm.match(sample.toString()).hasMatch())
        return std::nullopt;
    Kept kept;
    kept.sample = sample.toString().toLatin1();
    kept.origin.phone = phone.toString();
    kept.origin.name = name.toString();
    kept.origin.size = *size;
    kept.bytes = *bytes;
    for (const QJsonValue& part : folder.toArray()) {
        if (!part.isString())
            return std::nullopt;
        kept.origin.folder.append(part.toString());
    }
    if (modified.isString()) {
        bool ok = false;
        // A date may be negative, so unsignedOf does not fit; the same printing back refuses forms
        // such as "+5" or "05".
        const qint64 seconds = modified.toString().toLongLong(&ok);
        if (!ok || modified.toString() != QString::number(seconds))
            return std::nullopt;
        kept.origin.modified = seconds;
    }
    return kept;
}

// The whole name must match, so a file that merely begins with the prefix is left alone by the
// sweeps. The pattern spells out the prefix and suffixes again and must agree with the constants
// above.
ResumableFile resumableFile(const QString& name) {
    static const QRegularExpression form(
        QStringLiteral("^\\.ferrily-resume-[0-9A-F]{32}\\.(part|record|record-new)$"));
    const QRegularExpressionMatch match = form.match(name);
    if (!match.hasMatch())
        return ResumableFile::none;
    const QStringView kind = match.capturedView(1);
    if (kind == u"part")
        return ResumableFile::part;
    return kind == u"record" ? ResumableFile::record : ResumableFile::writing;
}

// Only works out the paths and touches no file, so removeElsewhere can build one for another
// folder just to delete what is there.
Resumable::Resumable(const QString& folder, const Origin& origin)
    : folder_(folder)
    , origin_(origin) {
    const QString base = join(folder, prefix + keyOf(origin));
    path_ = base + partSuffix;
    record_ = base + recordSuffix;
}

// Returns how many bytes stand and can be built on; 0 means that removal of both files was tried
// and the copy starts afresh. The record stays after a success, until forget or remove.
quint64 Resumable::take(bool usable) {
    const std::optional<QByteArray> text =
        usable ? readOutside(record_, recordLimit) : std::nullopt;
    const std::optional<Kept> kept = text ? parseRecord(*text) : std::nullopt;
    // A record of nothing kept would have the fresh copy create a file where one stands.
    if (!kept || kept->origin != origin_ || kept->bytes == 0) {
        remove();
        return 0;
    }
    struct stat status {};
    UniqueFd fd = openOutside(path_, O_RDWR, status);
    // The order matters: the length is checked before the sample is read, and the cut comes only
    // once the sample agrees. With 5,000 bytes recorded and 5,200 in the part, the last 200 have
    // no record to vouch for them and are cut off.
    if (!fd.valid() || static_cast<quint64>(status.st_size) < kept->bytes ||
        sampleOf(fd.get(), kept->bytes) != kept->sample ||
        ::ftruncate(fd.get(), static_cast<off_t>(kept->bytes)) != 0) {
        remove();
        return 0;
    }
    // From here on the copy goes through this descriptor, never the name again.
    file_ = std::move(fd);
    return kept->bytes;
}

// True when the part and its record both stand; on false both have been given up, and the next
// take starts from nothing.
bool Resumable::keep() {
    Kept kept{origin_, 0, {}};
    {
        struct stat status {};
        const UniqueFd fd = openOutside(path_, O_RDONLY, status);
        // Only what is flushed counts as kept: the record must never promise more.
        if (!fd.valid() || ::fsync(fd.get()) != 0 || status.st_size <= 0) {
            remove();
            return false;
        }
        // parseRecord refuses a count above the size, so it is capped: for a size of 1,000 and a
        // part of 1,200 the record says 1,000.
        kept.bytes = std::min(static_cast<quint64>(status.st_size), origin_.size);
        kept.sample = sampleOf(fd.get(), kept.bytes);
    }
    if (kept.sample.isEmpty() ||
        !replaceAtomically(record_, record_.chopped(recordSuffix.size()) + writingSuffix,
                           recordText(kept))) {
        remove();
        return false;
    }
    // Flushed after the rename, since it is the folder that holds the new name.
    syncFolder(folder_);
    noteFolder(folder_);
    // Last, so that the new pair is complete and is counted with the others against the folder's
    // limit.
    removeResumables(folder_, started, std::chrono::system_clock::now());
    return true;
}

void Resumable::forget() {
    ::unlink(QFile::encodeName(record_).constData());
}

// The record goes first. Stopped in between, this leaves a part without a record, which take
// rejects, rather than a record of bytes that are gone.
void Resumable::remove() {
    forget();
    ::unlink(QFile::encodeName(path_).constData());
}

// The lock spans reading and writing, so a folder that noteFolder adds meanwhile is not lost from
// the index.
void Resumable::removeElsewhere() const {
    const QMutexLocker guard(&indexLock);
    const QString file = currentIndex();
    if (file.isEmpty())
        return;
    const QStringList folders = readIndex(file);
    if (folders.isEmpty())
        return;
    const QString here = QDir::cleanPath(folder_);
    QStringList still;
    for (const QString& folder : folders) {
        if (folder != here)
            Resumable(folder, origin_).remove();
        // Asked after the removal, so a folder whose last kept file just went leaves the index.
        // This object's own folder is tested too, though nothing in it is deleted.
        if (holdsResumables(folder))
            still.append(folder);
    }
    if (still != folders)
        writeIndex(file, still);
}

// Returns the number of files deleted. A folder lists its files in no set order, so they are first
// gathered by key and judged once all are known; only names that leftover picks out are deleted
// during the listing.
int removeResumables(const QString& folder, std::chrono::system_clock::time_point started,
                     std::chrono::system_clock::time_point now, bool (*leftover)(const char*)) {
    const int dir =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    // From here the listing owns dir, and closedir closes it, so every deletion through dir has to
    // come before that.
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return 0;
    }
    int removed = 0;
    const struct timespec start = timeOf(started);
    std::map<QString, Entry> entries;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        const ResumableFile kind = resumableFile(name);
        struct stat status {};
        if (kind == ResumableFile::none && leftover && leftover(entry->d_name)) {
            // The change time, not the modification time: a copy in progress is given the
            // phone's date before it is moved into place, and no one can set a change time back.
            if (::fstatat(dir, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(status.st_mode) && before(status.st_ctim, start) &&
                ::unlinkat(dir, entry->d_name, 0) == 0)
                ++removed;
            continue;
        }
        // The status is that of the name itself, so a link or a folder with a fitting name is
        // passed over.
        if (kind == ResumableFile::none ||
            ::fstatat(dir, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        // The change time, which no one can set back.
        Entry& found = entries[name.mid(prefix.size(), 32)];
        (kind == ResumableFile::part     ? found.part
         : kind == ResumableFile::record ? found.record
                                         : found.writing) = status.st_ctim;
    }

    const auto unlink = [&](const QString& key, const QString& suffix) {
        if (::unlinkat(dir, QFile::encodeName(prefix + key + suffix).constData(), 0) == 0)
            ++removed;
    };
    const struct timespec expiry = timeOf(now - resumeLife);
    std::vector<std::pair<struct timespec, QString>> kept;
    for (const auto& [key, entry] : entries) {
        // A record still being written belongs to a copy of this process; older ones to none.
        if (entry.writing && before(*entry.writing, start))
            unlink(key, writingSuffix);
        if (entry.record && !entry.part) {
            // keep writes a record only for a part that exists, so a record alone has nothing to
            // resume and goes whatever its age.
            unlink(key, recordSuffix);
        } else if (entry.part && !entry.record) {
            // A copy of this process writes its file before any record exists.
            if (before(*entry.part, start))
                unlink(key, partSuffix);
        } else if (entry.part && entry.record) {
            // A pair is as old as the newer of its two files, so a part that was written to
            // recently keeps its older record alive.
            const struct timespec newest =
                before(*entry.part, *entry.record) ? *entry.record : *entry.part;
            if (before(newest, expiry)) {
                unlink(key, recordSuffix);
                unlink(key, partSuffix);
            } else {
                kept.emplace_back(newest, key);
            }
        }
    }
    // Newest first, so the pairs past the first resumablePerFolder are the oldest.
    std::sort(kept.begin(), kept.end(),
              [](const auto& a, const auto& b) { return before(b.first, a.first); });
    for (std::size_t i = resumablePerFolder; i < kept.size(); ++i) {
        unlink(kept[i].second, recordSuffix);
        unlink(kept[i].second, partSuffix);
    }
    ::closedir(listing);
    return removed;
}

// An empty name returns to the standard place. Folders noted in the former file are not carried
// over.
void useResumableIndex(const QString& file) {
    const QMutexLocker guard(&indexLock);
    indexFile = file;
}

} // namespace ferrily
