#include "phone/mtp_owners.h"
#include "phone/mtp_phone.h"

namespace ferrily {

std::optional<QByteArray> MTPPhone::thumbnail(quint32 id) {
    LIBMTP_Clear_Errorstack(handle_.get());
    unsigned char* data = nullptr;
    unsigned int size = 0;
    const int result = LIBMTP_Get_Thumbnail(handle_.get(), id, &data, &size);
    const mtp::Buffer<unsigned char> owned(data);
    // libmtp has read it whole by now; what is too big is still not taken further.
    if (result != 0 || data == nullptr || size == 0 || size > static_cast<unsigned>(thumbMax))
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace ferrily
