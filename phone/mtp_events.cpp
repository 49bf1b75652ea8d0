// The phone's own word about its changes, read from the interrupt pipe between other requests.
#include "phone/mtp_phone.h"

#include <libmtp.h>

#include <algorithm>

namespace ferrily {

namespace {

// MTP's event codes.
constexpr uint16_t objectAdded = 0x4002;
constexpr uint16_t objectRemoved = 0x4003;
constexpr uint16_t storeAdded = 0x4004;
constexpr uint16_t storeRemoved = 0x4005;
constexpr uint16_t objectInfoChanged = 0x4007;

// Events read in one call at most, so a phone that talks without pause cannot hold the lane.
constexpr int mostAtOnce = 64;

} // namespace

bool MTPPhone::tellsChanges() const {
    if (!tells_) {
        tells_ = ferrily_event_supported(handle_.get(), objectAdded) != 0 &&
                 ferrily_event_supported(handle_.get(), objectRemoved) != 0;
    }
    return *tells_;
}

QList<PhoneEvent> MTPPhone::events(int waitMs) {
    QList<PhoneEvent> heard;
    if (!tellsChanges())
        return heard;
    unsigned int wait = static_cast<unsigned int>(std::max(waitMs, 1));
    for (int i = 0; i < mostAtOnce; ++i) {
        uint16_t code = 0;
        uint32_t param = 0;
        // A failed pipe is the cable: the connection loop hears of that from the bus.
        if (ferrily_event(handle_.get(), wait, &code, &param) != 1)
            break;
        // What is already waiting comes at once; no more waiting after the first.
        wait = 1;
        switch (code) {
        case objectAdded:
            heard.append({PhoneEvent::Kind::added, param});
            break;
        case objectRemoved:
            heard.append({PhoneEvent::Kind::removed, param});
            break;
        case objectInfoChanged:
            heard.append({PhoneEvent::Kind::changed, param});
            break;
        case storeAdded:
            heard.append({PhoneEvent::Kind::storeAdded, param});
            break;
        case storeRemoved:
            heard.append({PhoneEvent::Kind::storeRemoved, param});
            break;
        default:
            break;
        }
    }
    return heard;
}

} // namespace ferrily
