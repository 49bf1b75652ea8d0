#include "transfer/copier.h"

#include "phone/clock.h"
#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/local_path.h"
#include "phone/phone.h"
#include "phone/send_cut.h"
#include "phone/sentences.h"
#include "phone/transfer_error.h"
#include "phone/unique_fd.h"
#include "phone/words.h"
#include "transfer/file_fault.h"
#include "transfer/file_times.h"
#include "transfer/names.h"
#include "transfer/resumable.h"
#include "transfer/sha256.h"
#include "transfer/temp_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrily {

namespace {

QString tooDeep() {
    return QCoreApplication::translate("Copier", "This folder has too many nested folders.");
}

QString nameExists() {
    //: %1 is the button that saves in the receiving folder, “Save to computer”.
    return QCoreApplication::translate("Copier",
                                       "That name already exists. Use %1 to keep both copies.")
        .arg(words::saveToComputer());
}

QString notLocal() {
    //: %1 is "from your file manager".
    return QCoreApplication::translate("Copier", "Choose local files %1.")
        .arg(words::fromFileManager());
}

QString incomplete(const QString& name) {
    return QCoreApplication::translate("Copier", "The copy of %1 was incomplete. Try again.")
        .arg(name);
}

QString symbolicLink(const QString& name) {
    return QCoreApplication::translate(
               "Copier", "Skipped a symbolic link named %1. Choose the original file.")
        .arg(name);
}

QString notRegular(const QString& name) {
    return QCoreApplication::translate("Copier",
                                       "Choose a regular file or folder. Couldn’t read %1.")
        .arg(name);
}

// The first bytes of a kept file, through the descriptor that was checked. Throws FileError.
void readKept(int fd, quint64 bytes, const std::function<void(QByteArrayView chunk)>& each) {
    constexpr quint64 chunkSize = 1024 * 1024;
    const auto chunk = std::make_unique<char[]>(chunkSize);
    for (quint64 offset = 0; offset < bytes;) {
        const ssize_t got = ::pread(fd, chunk.get(), std::min(chunkSize, bytes - offset),
                                    static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw FileError(errno);
        if (got == 0)
            throw FileError(EIO);
        each(QByteArrayView(chunk.get(), got));
        offset += static_cast<quint64>(got);
    }
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Only absolute paths name a local file; anything else came from somewhere it should not have.
bool isLocal(const QString& path) {
    return path.startsWith(u'/');
}

// A trailing slash would put the hidden file inside the destination instead of beside it.
QString withoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString join(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Anything at all, a dangling link included, holds the name.
bool exists(const QString& path) {
    struct stat status {};
    return ::lstat(localBytes(path).constData(), &status) == 0;
}

// The entries of a local folder in the file system's order, hidden ones left out.
QStringList visibleEntries(const QString& folder) {
    UniqueFd fd(
        ::open(localBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        throw FileError(errno);
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd.get()));
    if (!dir)
        throw FileError(errno);
    fd.release(); // the folder stream closes it now
    QStringList entries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                throw FileError(errno);
            break;
        }
        if (entry->d_name[0] == '.')
            continue;
        entries.append(join(folder, localPath(entry->d_name)));
    }
    return entries;
}

} // namespace

Copier::Copier(Phone& phone, Job& job)
    : phone_(phone)
    , job_(job) {}

void Copier::checkStopped() const {
    if (job_.stopped())
        throw TransferError(sentences::stopped());
}

void Copier::download(const Item& item, const QString& exactly, int depth,
                      const std::optional<Verification>& verification) {
    if (depth > maxDepth)
        throw TransferError(tooDeep());
    checkStopped();
    cleanName(item.name);
    if (!isLocal(exactly))
        throw TransferError(nameExists());
    const QString target = withoutTrailingSlash(exactly);
    if (exists(target))
        throw TransferError(nameExists());

    if (!item.folder) {
        const std::optional<QString> placed = downloadFile(item, target, verification);
        if (depth == 0 && placed)
            placed_.append(*placed);
        return;
    }
    if (::mkdir(localBytes(target).constData(), 0777) != 0)
        throw FileError(errno);
    // The children are one folder deeper on the phone, for as long as they are copied.
    const std::optional<QStringList> outer = source_;
    if (source_)
        source_->append(item.name);
    try {
        download(phone_.list(item.id, job_, {}), target, depth + 1);
    } catch (...) {
        source_ = outer;
        throw;
    }
    source_ = outer;
    if (depth == 0)
        placed_.append(target);
}

std::optional<QString> Copier::downloadFile(const Item& listed, const QString& exactly,
                                            const std::optional<Verification>& verification) {
    // A listing may show the low 32 bits of a size past 4 GiB: the copy goes by the phone's own.
    Item item = listed;
    item.size = phone_.sizeOf(listed);
    const QString here = exactly.left(std::max<qsizetype>(exactly.lastIndexOf(u'/'), 1));
    // A large copy goes into a hidden file named after its origin, which an interruption keeps.
    std::optional<Resumable> resumable;
    const std::optional<Origin> origin = originOf(item);
    if (origin)
        resumable.emplace(here, *origin);
    const quint64 from = resumable ? resumable->take(phone_.readsFrom(item)) : 0;
    // What the kept names could not lose (a folder, say) is not this copy's to write into.
    if (resumable && from == 0 && exists(resumable->path()))
        resumable.reset();
    std::optional<TempFile> temp;
    if (resumable)
        temp.emplace(exactly, resumable->path());
    else
        temp.emplace(exactly);
    if (from > 0)
        job_.begin(item.name, from, item.size);
    else
        job_.begin(item.name);

    // A file whose proof needs its hash (a stamped share), or whose keep test asks for it, is
    // hashed as it arrives, so it needs no second read; a kept beginning is hashed once here. The
    // hashing runs beside the copy, not between its blocks.
    std::optional<BackgroundSHA256> hash;
    if ((verification && verification->digest) || keep_)
        hash.emplace();
    // A share that brings more bytes than were listed is still being written: read in pieces, it
    // ends there rather than chase the writer to its end, and is read whole once it is finished.
    const bool cut = verification && phone_.readsFrom(item);
    quint64 arrived = from;
    const Phone::Received received = hash || cut ? Phone::Received([&](QByteArrayView bytes) {
        arrived += static_cast<quint64>(bytes.size());
        if (cut && arrived > item.size)
            throw FileFault(FileFault::Kind::grown, incomplete(item.name));
        if (hash)
            hash->add(bytes);
    })
                                                 : Phone::Received();
    try {
        if (from > 0) {
            if (hash)
                readKept(resumable->file(), from, [&](QByteArrayView chunk) {
                    checkStopped();
                    hash->add(chunk);
                });
            phone_.receiveFrom(item, resumable->file(), from, job_, received);
            // A close that fails may have lost written data.
            if (!resumable->closeFile())
                throw TransferError(incomplete(item.name));
        } else {
            phone_.receive(item, temp->path(), job_, received);
        }
    } catch (const FileFault&) {
        // What a file still being written left here is of no use to its finished copy.
        if (resumable)
            resumable->forget();
        throw;
    } catch (const TransferError&) {
        // The cable or the phone ended the copy: what arrived is kept for the next save of the
        // same file here, where the phone can go on from it. The user's stop keeps nothing.
        if (resumable && !job_.stopped() && phone_.readsFrom(item) && resumable->keep())
            temp->keep();
        else if (resumable)
            resumable->forget();
        throw;
    } catch (...) {
        if (resumable)
            resumable->forget();
        throw;
    }
    // Complete now: whatever follows either puts it in place or removes it.
    if (resumable)
        resumable->forget();
    checkStopped();

    // One descriptor for the size test and the date, so both see the file that was received.
    const UniqueFd file(
        ::open(localBytes(temp->path()).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0)
        throw FileError(errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throw FileError(errno);
    if (!S_ISREG(status.st_mode) || status.st_size < 0)
        throw TransferError(incomplete(item.name));
    if (static_cast<quint64>(status.st_size) != item.size)
        throw FileFault(static_cast<quint64>(status.st_size) > item.size ? FileFault::Kind::grown
                                                                         : FileFault::Kind::shorter,
                        incomplete(item.name));

    const QByteArray digest = hash ? hash->finish() : QByteArray();
    if (verification)
        unmarked_ += verification->check(temp->path(), digest) ? 0 : 1;
    checkStopped();
    if (keep_) {
        digest_ = digest;
        // The temporary file goes with its guard.
        if (!keep_(digest)) {
            dropped_ += 1;
            return std::nullopt;
        }
    }

    if (item.modified) {
        const qint64 ms = item.modified->toMSecsSinceEpoch();
        qint64 seconds = ms / 1000;
        qint64 rest = ms % 1000;
        if (rest < 0) {
            seconds -= 1;
            rest += 1000;
        }
        const timespec times[2] = {
            {0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(rest) * 1000000}};
        // A file without the phone's date is still a good copy.
        (void)::futimens(file.get(), times);
    }

    QString placed = exactly;
    try {
        temp->commit();
    } catch (const FileError& error) {
        if (error.code() != EEXIST)
            throw;
        // The name was taken while the copy ran: number it as if it had been taken before, rather
        // than throw the copy away.
        const qsizetype slash = exactly.lastIndexOf(u'/');
        const QString folder = exactly.left(slash);
        const QString name = uniqueName(exactly.sliced(slash + 1), [&](const QString& candidate) {
            return exists(join(folder, candidate));
        });
        placed = join(folder, name);
        temp->commit(placed);
        renamed_ += 1;
    }
    files_ += 1;
    bytes_ += item.size;
    if (from > 0)
        resumed_ += 1;
    // A copy kept from an interrupted save of this file into another folder is no longer needed.
    if (origin)
        Resumable(here, *origin).removeElsewhere();
    return placed;
}

std::optional<Origin> Copier::originOf(const Item& item) const {
    const QString identity = phone_.identity();
    if (item.size < resumeFrom || !source_ || identity.isEmpty())
        return std::nullopt;
    std::optional<qint64> modified;
    if (item.modified)
        modified = item.modified->toSecsSinceEpoch();
    return Origin{identity, *source_, item.name, item.size, modified};
}

void Copier::count(const QString& own, const QString& clean, const QString& name) {
    if (name != clean)
        renamed_ += 1;
    else if (name != own)
        cleaned_ += 1;
}

void Copier::download(const QList<Item>& items, const QString& into, int depth) {
    if (depth == 0) {
        struct stat status {};
        if (::stat(QFile::encodeName(into).constData(), &status) != 0 && errno == ENOENT)
            throw TransferError(QCoreApplication::translate(
                                    "Copier", "The folder “%1” is gone. Choose another folder.")
                                    .arg(lastComponent(into)));
        sweepLeftovers(into);
    }
    for (const Item& item : items) {
        checkStopped();
        const QString name = uniqueName(
            item.name, [&](const QString& candidate) { return exists(join(into, candidate)); });
        count(item.name, cleanName(item.name), name);
        download(item, join(into, name), depth, std::nullopt);
    }
}

void Copier::upload(const QStringList& locations, const QList<Item>& path) {
    QStringList names;
    for (const Item& folder : path)
        names.append(folder.name);
    where_ = names;
    upload(locations, path.isEmpty() ? rootId : path.last().id, 0);
}

void Copier::upload(const QStringList& locations, quint32 parent, int depth) {
    sent_ = true;
    if (depth > maxDepth)
        throw TransferError(tooDeep());
    const QList<Item> children = phone_.list(parent, job_, {});
    QSet<QString> taken;
    for (const Item& child : children)
        taken.insert(phoneKey(child.name));

    for (const QString& given : locations) {
        checkStopped();
        if (!isLocal(given))
            throw TransferError(notLocal());
        // With a trailing slash the system would look through a link to a folder.
        const QString location = withoutTrailingSlash(given);
        struct stat status {};
        if (::lstat(localBytes(location).constData(), &status) != 0)
            throw FileError(errno);
        // The phone gets the readable form of a name whose bytes are not UTF-8.
        const QString own = shownName(lastComponent(location));
        if (S_ISLNK(status.st_mode))
            throw TransferError(symbolicLink(own));

        if (S_ISREG(status.st_mode) && status.st_size >= 0) {
            const timespec time = modifiedTime(status);
            const qint64 modified = qint64{time.tv_sec} * 1000000000 + time.tv_nsec;
            sendFile(location, own, static_cast<quint64>(status.st_size), modified, parent,
                     children, taken);
            continue;
        }
        const QString name = uniquePhoneName(
            own, [&](const QString& candidate) { return taken.contains(phoneKey(candidate)); });
        count(own, phoneName(own), name);
        taken.insert(phoneKey(name));

        if (S_ISDIR(status.st_mode)) {
            // Read first, so that a folder that cannot be read leaves nothing on the phone.
            const QStringList entries = visibleEntries(location);
            const quint32 folder = phone_.mkdir(name, parent);
            const std::optional<QStringList> outer = where_;
            if (where_)
                where_->append(name);
            upload(entries, folder, depth + 1);
            where_ = outer;
        } else {
            throw TransferError(notRegular(name));
        }
    }
}

void Copier::sendFile(const QString& location, const QString& own, quint64 size, qint64 modified,
                      quint32 parent, const QList<Item>& children, QSet<QString>& taken) {
    const bool large = size >= resumeFrom && where_;
    const QString phone = phone_.serial().isEmpty() ? phone_.info().name : phone_.serial();
    std::optional<Item> partial;
    if (large) {
        if (const std::optional<SendRecord> earlier =
                records_.take(phone, *where_, location, size, modified)) {
            for (const Item& child : children) {
                if (!child.folder && child.name == earlier->name && child.size < size)
                    partial = child;
            }
        }
    }
    // The interrupted send's object keeps its name, numbered or not; any other file is numbered
    // past the names in use.
    const QString name = partial ? partial->name : uniquePhoneName(own, [&](const QString& c) {
        return taken.contains(phoneKey(c));
    });
    count(own, phoneName(own), name);
    taken.insert(phoneKey(name));

    job_.begin(name);
    try {
        if (partial)
            resumed_ += phone_.resume(location, *partial, size, parent, job_) > 0 ? 1 : 0;
        else
            phone_.send(location, name, size, parent, job_);
    } catch (const SendCut&) {
        if (large && !job_.stopped())
            records_.note({phone, *where_, name, location, size, modified, Clock::current().now()});
        throw;
    }
    files_ += 1;
    bytes_ += size;
}

} // namespace ferrily
