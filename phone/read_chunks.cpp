/*
 * Reads local files with plain POSIX calls in pieces of at most 1 MiB; readAll joins those pieces
 * into one array.
 */
#include "phone/read_chunks.h"

#include "phone/file_error.h"
#include "phone/unique_fd.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace ferrily {

namespace {

constexpr qsizetype chunkSize = 1024 * 1024;

} // namespace

void readChunks(const QString& file, const std::function<void(QByteArrayView chunk)>& each) {
    const UniqueFd fd(::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        throw FileError(errno);
    const auto chunk = std::make_unique<char[]>(chunkSize);
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk.get(), chunkSize);
        if (got < 0) {
            // A signal came before any byte was read, so nothing is lost by trying again.
            if (errno == EINTR)
                continue;
            throw FileError(errno);
        }
        if (got == 0)
            return;
        // The view points into the one buffer that the next read overwrites, so a callback that
        // keeps bytes must copy them.
        each(QByteArrayView(chunk.get(), got));
    }
}

QByteArray readAll(const QString& file) {
    QByteArray bytes;
    readChunks(file, [&bytes](QByteArrayView chunk) { bytes.append(chunk); });
    return bytes;
}

} // namespace ferrily
