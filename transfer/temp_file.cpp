#include "transfer/temp_file.h"

#include "phone/file_error.h"
#include "phone/unique_fd.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>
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

} // namespace

mode_t newFileMode() {
    // umask() can only be read by setting it, which would race other threads creating files, so
    // the kernel's own report of it is read instead.
    // It reports a size of 0, so it is read whole rather than up to its end.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return static_cast<mode_t>(0666 & ~mask);
        }
    }
    // Without the report the copy stays private rather than guess wider.
    return 0600;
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

void TempFile::commit() {
    // The hidden file was private while written; in place it reads as any new file of the user's.
    const UniqueFd file(
        ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0 || ::fchmod(file.get(), newFileMode()) != 0)
        throw FileError(errno);
    moveNoReplace(path_, destination_);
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
    if (::link(source.constData(), target.constData()) != 0)
        throw FileError(errno);
    // The copy is in place; a source that stays behind is removed by its owner.
    ::unlink(source.constData());
}

} // namespace ferrily
