/*
 * Keeps the list of imported items for each phone in a text file: a header line, then one line of
 * six tab-separated fields per item. load reads the file and has parse check it, and one bad line
 * refuses the whole record, which is then set aside. In memory the entries stay in one list, and
 * index enters each position in two hash tables, one by place and one by size and date, from which
 * contains, alike and sameContent answer. add changes only the memory; the entries reach the disk
 * when save writes the complete file anew.
 */
#include "transfer/import_record.h"

#include "phone/file_error.h"
#include "phone/local_path.h"
#include "phone/unique_fd.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrily {

namespace {

// Set before any record is read (tests).
QString& usedFolder() {
    static QString folder;
    return folder;
}

// parse accepts only text that begins with exactly this line, so changing it makes load set every
// existing record aside.
const QByteArray header = QByteArrayLiteral("ferrily-imports 1\n");
// In order: folder, name, size, date, digest and local path. text writes them and parseLine reads
// them in this order, so the two must change together.
constexpr int fields = 6;

// Only narrows the search: different places may share a hash, so contains still compares the
// fields themselves.
size_t placeHash(const QStringList& folder, const QString& name, quint64 size, qint64 modified) {
    return qHashMulti(0, folder, name, size, modified);
}

// Everything but ASCII letters, digits and "-._~" is escaped, so a tab, line end or slash inside a
// name cannot be taken for a separator.
QByteArray encoded(const QString& text) {
    return text.toUtf8().toPercentEncoding();
}

// Most fields hold no escaped byte and are taken as they are.
QByteArray decoded(QByteArrayView field) {
    return field.contains('%') ? QByteArray::fromPercentEncoding(field.toByteArray())
                               : field.toByteArray();
}

// A name as the phone gave it: not empty, not a way out of its folder, no separator or zero.
std::optional<QString> decodedName(QByteArrayView field) {
    // The checks look at the decoded bytes, so "%2E%2E" is refused just like "..", and "%2F" like
    // a slash.
    const QByteArray bytes = decoded(field);
    if (bytes.isEmpty() || bytes == "." || bytes == ".." || bytes.contains('/') ||
        bytes.contains('\0') || !QUtf8StringView(bytes).isValidUtf8())
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

// The largest quint64, 18446744073709551615, has 20 digits; a larger number of 20 digits passes
// the length check but fails in the conversion. Testing each character first keeps out signs and
// spaces, which the conversion would accept.
std::optional<quint64> decimal(QByteArrayView field) {
    if (field.isEmpty() || field.size() > 20)
        return std::nullopt;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
    const quint64 value = field.toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<QStringList> decodedFolder(QByteArrayView field) {
    QStringList folder;
    // An empty field is the storage root itself, a folder without names. Empty names within a
    // path, as in "DCIM//Camera" or "DCIM/", are refused by decodedName.
    if (field.isEmpty())
        return folder;
    for (qsizetype at = 0;;) {
        const qsizetype end = field.indexOf('/', at);
        const std::optional<QString> name =
            decodedName(field.sliced(at, (end < 0 ? field.size() : end) - at));
        if (!name)
            return std::nullopt;
        folder.append(*name);
        if (end < 0)
            return folder;
        at = end + 1;
    }
}

// One line of a record. The folder of the line before is shared when it is the same, as it is
// for most photos.
std::optional<Imported> parseLine(QByteArrayView line, QByteArrayView& lastFolder,
                                  QStringList& folder) {
    QByteArrayView parts[fields];
    qsizetype at = 0;
    for (int i = 0; i < fields; ++i) {
        const qsizetype end = line.indexOf('\t', at);
        // A tab must follow each of the first five fields and none may follow the sixth, so a line
        // with too few or too many fields is refused.
        if ((end < 0) != (i == fields - 1))
            return std::nullopt;
        parts[i] = line.sliced(at, (end < 0 ? line.size() : end) - at);
        at = end + 1;
    }
    Imported entry;
    // Compares the undecoded bytes, which spares decoding a repeated folder. lastFolder points
    // into the text being parsed and is valid only while that text lives; its null data marks the
    // first line.
    if (parts[0] != lastFolder || lastFolder.data() == nullptr) {
        std::optional<QStringList> names = decodedFolder(parts[0]);
        if (!names)
            return std::nullopt;
        folder = std::move(*names);
        lastFolder = parts[0];
    }
    entry.folder = folder;
    const std::optional<QString> name = decodedName(parts[1]);
    const std::optional<quint64> size = decimal(parts[2]);
    const std::optional<quint64> modified = decimal(parts[3]);
    // A date above the qint64 maximum would turn negative in the cast below.
    if (!name || !size || !modified || *modified > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    entry.name = *name;
    entry.size = *size;
    entry.modified = static_cast<qint64>(*modified);
    const QByteArrayView digest = parts[4];
    if (digest.size() != 64)
        return std::nullopt;
    // fromHex skips characters that are not hex digits and would return a shorter digest, so they
    // are refused here. Only lower case passes, as toHex writes it.
    for (const char c : digest) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    }
    entry.sha256 = QByteArray::fromHex(digest.toByteArray());
    const QByteArray local = decoded(parts[5]);
    if (!local.startsWith('/') || local.contains('\0'))
        return std::nullopt;
    // Unlike a phone name, a local path that is not valid UTF-8 is kept, by way of localPath,
    // because local file names can be any bytes.
    entry.local =
        QUtf8StringView(local).isValidUtf8() ? QString::fromUtf8(local) : localPath(local);
    return entry;
}

// Writes all of bytes or throws.
void writeAll(int fd, const QByteArray& bytes) {
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write may take only part of the bytes, so the loop goes on from where it stopped; a call
        // interrupted by a signal is simply repeated.
        const ssize_t wrote = ::write(fd, at, static_cast<size_t>(left));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(errno);
        }
        at += wrote;
        left -= wrote;
    }
}

} // namespace

ImportRecord::ImportRecord(QString file)
    : file_(std::move(file)) {}

// The folder given here comes first, then the one set with useFolder, then the application's data
// folder.
QString ImportRecord::fileFor(const QString& phone, const QString& folder) {
    const QString in = !folder.isEmpty() ? folder
                       : !usedFolder().isEmpty()
                           ? usedFolder()
                           : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                 QStringLiteral("/imports");
    // Any text names a phone; the file's name is the same few safe characters for each.
    const QByteArray digest =
        QCryptographicHash::hash(phone.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return in + u'/' + QString::fromLatin1(digest) + QStringLiteral(".record");
}

void ImportRecord::useFolder(const QString& folder) {
    usedFolder() = folder;
}

QByteArray ImportRecord::text(const QList<Imported>& entries) {
    QByteArray text = header;
    text.reserve(header.size() + entries.size() * 160);
    for (const Imported& entry : entries) {
        for (qsizetype i = 0; i < entry.folder.size(); ++i) {
            if (i > 0)
                text += '/';
            text += encoded(entry.folder[i]);
        }
        text += '\t';
        text += encoded(entry.name);
        text += '\t';
        text += QByteArray::number(entry.size);
        text += '\t';
        // The minus sign of a negative date would make parse refuse the whole record, so such a
        // date is written as 0.
        text += QByteArray::number(std::max<qint64>(entry.modified, 0));
        text += '\t';
        text += entry.sha256.toHex();
        text += '\t';
        // Slashes stay readable because the path is one field and is never split; tabs and line
        // ends are still escaped.
        text += localBytes(entry.local).toPercentEncoding("/");
        text += '\n';
    }
    return text;
}

std::optional<QList<Imported>> ImportRecord::parse(const QByteArray& text) {
    // The final line end shows that the last line is not cut off, and it guarantees that every
    // search for a line's end below succeeds. The header alone is a valid, empty record.
    if (!text.startsWith(header) || !text.endsWith('\n'))
        return std::nullopt;
    QList<Imported> entries;
    entries.reserve(text.count('\n'));
    QByteArrayView lastFolder;
    QStringList folder;
    qsizetype at = header.size();
    while (at < text.size()) {
        const qsizetype end = text.indexOf('\n', at);
        std::optional<Imported> entry =
            parseLine(QByteArrayView(text).sliced(at, end - at), lastFolder, folder);
        if (!entry)
            return std::nullopt;
        entries.append(std::move(*entry));
        at = end + 1;
    }
    return entries;
}

ImportRecord ImportRecord::load(const QString& file) {
    ImportRecord record(file);
    const QByteArray path = localBytes(file);
    // Not a link, a pipe or a device, and nothing larger than a record can be.
    UniqueFd fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // No file yet just means an empty record. Any other failure to open, such as a link in its
    // place, goes on to be set aside.
    if (!fd.valid() && errno == ENOENT)
        return record;
    std::optional<QList<Imported>> entries;
    struct stat status {};
    if (fd.valid() && ::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_size <= largest) {
        // One byte more than measured makes growth visible: for a file of 100 bytes the buffer has
        // 101, and filling it means the file is no longer the one measured.
        QByteArray text(static_cast<qsizetype>(status.st_size) + 1, Qt::Uninitialized);
        qsizetype got = 0;
        for (;;) {
            const ssize_t n =
                ::read(fd.get(), text.data() + got, static_cast<size_t>(text.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
            if (got == text.size())
                break;
        }
        // A file that grew while it was read is not the one measured.
        if (got <= status.st_size) {
            text.truncate(got);
            entries = parse(text);
        }
    }
    // Reached when the file could not be opened, is not a regular file, is too large, grew or did
    // not parse. The caller gets an empty record and can tell from its state and aside_ what
    // happened.
    if (!entries) {
        record.state_ = State::setAside;
        record.aside_ =
            file + u'.' +
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss")) +
            QStringLiteral(".unreadable");
        // Kept for a person to look at; if even the rename fails, the next save replaces it.
        (void)::rename(path.constData(), localBytes(record.aside_).constData());
        return record;
    }
    record.state_ = State::read;
    record.entries_ = std::move(*entries);
    record.byPlace_.reserve(record.entries_.size());
    record.bySizeDate_.reserve(record.entries_.size());
    for (qsizetype i = 0; i < record.entries_.size(); ++i)
        record.index(i);
    return record;
}

void ImportRecord::save() const {
    const QString folder = file_.left(file_.lastIndexOf(u'/'));
    if (!QDir().mkpath(folder))
        throw FileError(errno != 0 ? errno : EACCES);
    // The temporary file is in the record's own folder, so the rename stays within one file system
    // and replaces the old record in one step.
    QByteArray temp = localBytes(file_) + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid())
        throw FileError(errno);
    try {
        writeAll(fd.get(), text(entries_));
        // The content must be on the disk before the rename; otherwise a power cut could leave the
        // record's name on an incomplete file. Closing can report a write error too, so its result
        // counts.
        if (::fsync(fd.get()) != 0 || !fd.close())
            throw FileError(errno);
        if (::rename(temp.constData(), localBytes(file_).constData()) != 0)
            throw FileError(errno);
    } catch (...) {
        ::unlink(temp.constData());
        throw;
    }
    // The rename itself reaches the disk with its folder.
    const UniqueFd dir(::open(localBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new record is already in place here, so a failure to sync the folder is not reported.
    if (dir.valid())
        (void)::fsync(dir.get());
}

bool ImportRecord::contains(const QStringList& folder, const QString& name, quint64 size,
                            qint64 modified) const {
    const auto [from, to] = byPlace_.equal_range(placeHash(folder, name, size, modified));
    for (auto at = from; at != to; ++at) {
        const Imported& entry = entries_[*at];
        if (entry.size == size && entry.modified == modified && entry.name == name &&
            entry.folder == folder)
            return true;
    }
    return false;
}

// Needs no digest. When this is false, sameContent finds nothing for the same size and date,
// whatever the content.
bool ImportRecord::alike(quint64 size, qint64 modified) const {
    return bySizeDate_.contains({size, modified});
}

// Folder and name play no part, so an item renamed or moved on the phone is still found. The
// pointer leads into entries_ and must not be used after the next add, which may move the list.
const Imported* ImportRecord::sameContent(quint64 size, qint64 modified,
                                          const QByteArray& sha256) const {
    const auto [from, to] = bySizeDate_.equal_range({size, modified});
    for (auto at = from; at != to; ++at) {
        const Imported& entry = entries_[*at];
        if (entry.sha256 == sha256)
            return &entry;
    }
    return nullptr;
}

void ImportRecord::add(const Imported& entry) {
    entries_.append(entry);
    index(entries_.size() - 1);
}

// Expects the entry to be in entries_ already and to be indexed once. The tables keep positions
// rather than pointers, so they stay right when the list grows, but removing or reordering entries
// would break them.
void ImportRecord::index(qsizetype at) {
    const Imported& entry = entries_[at];
    byPlace_.insert(placeHash(entry.folder, entry.name, entry.size, entry.modified), at);
    bySizeDate_.insert({entry.size, entry.modified}, at);
}

} // namespace ferrily
