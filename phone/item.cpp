/*
 * Turns the phone's count of seconds into a UTC time, or nothing.
 */
#include "phone/item.h"

namespace ferrily {

std::optional<QDateTime> phoneTime(qint64 seconds) {
    if (seconds <= 0)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace ferrily
