/*
 * Turns errno values and caught exceptions into text for the user.
 */
#include "phone/file_error.h"

#include "phone/sentences.h"
#include "phone/transfer_error.h"

#include <cstring>

namespace ferrily {

// The members are initialized in declaration order, so utf8_ can be made from description_;
// keeping it lets what() return a pointer that lives as long as the error.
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

QString describe(const std::exception_ptr& error) {
    try {
        // Rethrowing is the way to reach the object behind an exception_ptr.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        return sentences::unexpected();
    }
}

} // namespace ferrily
