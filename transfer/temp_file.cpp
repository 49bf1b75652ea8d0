#include "transfer/temp_file.h"

#include "phone/file_error.h"
#include "phone/unique_fd.h"
#include "transfer/resumable.h"
#include "transfer/umask.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrily {

namespace {

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    return path.left(slash == 0 ? 1 : slash);
}

// When this process started, as the file system's clock tells time.
const std::chrono::system_clock::time_point started = fileTimeNow();

bool leftoverName(const char* name) {
    static const QRegularExpression form(QStringLiteral(
        "^\\.ferrily-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.part$"));
    return form.match(QString::fromUtf8(name)).hasMatch();
}

} // namespace

mode_t newFileMode() {
    // Where the system cannot tell the mask now, the one the program started with is the one it
    // has: nothing in it changes the mask.
    return static_cast<mode_t>(0666 & ~currentUmask().value_or(startingUmask()));
}

int sweepLeftovers(const QString& folder) {
    static QMutex lock;
    static QSet<QString> swept;
    {
        const QMutexLocker guard(&lock);
        const QString key = QDir::cleanPath(folder);
        if (swept.contains(key))
            return 0;
        swept.insert(key);
    }
    return removeLeftovers(folder, started);
}

int removeLeftovers(const QString& folder, std::chrono::system_clock::time_point before,
                    std::chrono::system_clock::time_point now) {
    // One reading of the folder for both kinds; the times are compared to the nanosecond, since a
    // killed run may have written its file in the second this one started.
    return removeResumables(folder, before, now, &leftoverName);
}

TempFile::TempFile(const QString& destination)
    : destination_(destination) {
    QString folder = folderOf(destination);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    path_ = folder + QStringLiteral(".ferrily-") + uuid + QStringLiteral(".part");
}

TempFile::~TempFile() {
    // A failed removal leaves nothing better to do; the copy's own error is what matters.
    if (!moved_)
        ::unlink(QFile::encodeName(path_).constData());
}

TempFile::TempFile(const QString& destination, const QString& hidden)
    : path_(hidden)
    , destination_(destination) {}

void TempFile::commit() {
    commit(destination_);
}

void TempFile::commit(const QString& destination) {
    // The hidden file was private while written; in place it reads as any new file of the user's.
    // A file system without modes (FAT) refuses the change, and the copy is good all the same.
    const UniqueFd file(
        ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0)
        throw FileError(errno);
    (void)::fchmod(file.get(), newFileMode());
    moveNoReplace(path_, destination);
    destination_ = destination;
    moved_ = true;
}

void moveNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return;
    const int code = errno;
    // Some file systems (and old kernels) do not know the flag; a plain rename would replace.
    if (code != EINVAL && code != ENOSYS)
        throw FileError(code);
    linkNoReplace(from, to);
}

void linkNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::link(source.constData(), target.constData()) != 0) {
        const int code = errno;
        // FAT and exFAT keep no hard links either.
        if (code != EPERM && code != EOPNOTSUPP && code != ENOSYS)
            throw FileError(code);
        reserveNoReplace(from, to);
        return;
    }
    // The copy is in place; a source that stays behind is removed by its owner.
    ::unlink(source.constData());
}

namespace {

bool same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the entry at target is still the empty file this process created there.
bool stillReserved(const QByteArray& target, const struct stat& reservation) {
    struct stat now;
    return ::lstat(target.constData(), &now) == 0 && same(now, reservation) &&
           S_ISREG(now.st_mode) && now.st_size == 0;
}

} // namespace

void reserveNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const int fd =
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw FileError(errno);
    struct stat reservation;
    const bool known = ::fstat(fd, &reservation) == 0;
    ::close(fd);
    if (!known) {
        const int code = errno;
        ::unlink(target.constData());
        throw FileError(code);
    }
    // Between the create and the rename another program could put its own file at the name; the
    // rename would replace it, so it goes ahead only over our own empty reservation.
    if (!stillReserved(target, reservation))
        throw FileError(EEXIST);
    if (::rename(source.constData(), target.constData()) != 0) {
        const int code = errno;
        if (stillReserved(target, reservation))
            ::unlink(target.constData());
        throw FileError(code);
    }
}

} // namespace ferrily
