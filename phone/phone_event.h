#pragma once

#include <QtGlobal>

namespace ferrily {

// What a phone says on its own about a change of its objects or storages.
struct PhoneEvent {
    enum class Kind { added, removed, changed, storeAdded, storeRemoved };

    Kind kind = Kind::added;
    // The object, or the storage for the store events.
    quint32 id = 0;

    friend bool operator==(const PhoneEvent&, const PhoneEvent&) = default;
};

} // namespace ferrily
