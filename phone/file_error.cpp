#include "phone/file_error.h"

#include "phone/transfer_error.h"

#include <cstring>

namespace ferrily {

FileError::FileError(int code)
    : code_(code)
    , description_(QString::fromLocal8Bit(std::strerror(code)) + QLatin1Char('.'))
    , utf8_(description_.toUtf8()) {}

QString describe(const std::exception& error) {
    if (const auto* transfer = dynamic_cast<const TransferError*>(&error))
        return transfer->reason();
    if (const auto* file = dynamic_cast<const FileError*>(&error))
        return file->description();
    return QString::fromUtf8(error.what());
}

} // namespace ferrily
