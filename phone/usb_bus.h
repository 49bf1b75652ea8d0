#pragma once

#include "phone/holder_scan.h"
#include "phone/usb_link.h"

#include <QList>
#include <QString>

#include <optional>

namespace ferrily {

// One interface of a USB device, as the bus describes it.
struct USBInterface {
    // The interface's own name on the bus (e.g. "1-2:1.0").
    QString node;
    // The interface's name string; empty when the device gives none.
    QString name;
    // The interface class; 0 when unknown.
    int kind = 0;

    friend bool operator==(const USBInterface&, const USBInterface&) = default;
};

// What stays the same when a device re-enumerates, even as another product (a phone switching
// between file transfer, debugging and camera modes changes its product id).
struct USBIdentity {
    // The device's serial number string; empty when it gives none.
    QString serial;
    // Where it is plugged in (e.g. "1-2"); empty when unknown.
    QString port;

    friend bool operator==(const USBIdentity&, const USBIdentity&) = default;
};

// What discovery and recovery read from the USB bus. Opens no device.
class USBBus {
public:
    virtual ~USBBus() = default;

    virtual QList<USBLink> detect() const = 0;
    virtual std::optional<qint32> cameraOwner(const USBLink& link) const = 0;
    // The process holding the device, camera service or not; absent where the bus cannot tell.
    virtual std::optional<Holder> holder(const USBLink& /*link*/) const { return std::nullopt; }
    // The interfaces of the device with that registry id; absent when it is gone.
    virtual std::optional<QList<USBInterface>> interfaces(quint64 registry) const = 0;
    // The serial and port of the device with that registry id; absent when unknown or gone.
    virtual std::optional<USBIdentity> identity(quint64 /*registry*/) const { return std::nullopt; }

    // The process's bus: sysfs unless a test or the model installed another.
    static const USBBus& current();
    // Installs a bus (not owned) for the whole process; nullptr restores sysfs.
    static void install(const USBBus* bus);

protected:
    USBBus() = default;
    USBBus(const USBBus&) = default;
    USBBus& operator=(const USBBus&) = default;
};

} // namespace ferrily
