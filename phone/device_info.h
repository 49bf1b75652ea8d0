#pragma once

#include <QString>

namespace ferrily {

// The phone's name and the figures of the chosen storage.
struct DeviceInfo {
    QString name;
    quint64 free = 0;
    quint64 capacity = 0;

    friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

} // namespace ferrily
