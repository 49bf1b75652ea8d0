#include "phone/phone.h"

#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/transfer_error.h"
#include "phone/unique_fd.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace ferrily {

void Phone::receive(const Item& item, const QString& file, Job& job, const Received& received) {
    receive(item, file, job);
    if (!received)
        return;
    const UniqueFd fd(::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        throw FileError(errno);
    constexpr qsizetype chunkSize = 1024 * 1024;
    const auto chunk = std::make_unique<char[]>(chunkSize);
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk.get(), chunkSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(errno);
        }
        if (got == 0)
            return;
        if (job.stopped())
            throw TransferError(QStringLiteral("Copy stopped. Completed files were kept."));
        received(QByteArrayView(chunk.get(), got));
    }
}

} // namespace ferrily
