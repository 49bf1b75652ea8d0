#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ferrily {

class USBBus;

// One attached USB device that may be a phone: a snapshot, never refreshed.
struct USBLink {
    // Changes whenever the device re-enumerates (a reset, a mode change on the phone).
    quint64 registry = 0;
    int product = 0;
    int vendor = 0;
    // One of its interfaces offers file transfer.
    bool advertised = false;

    friend bool operator==(const USBLink&, const USBLink&) = default;

    static constexpr int macVendor = 0x05AC;
    static constexpr int googleVendor = 0x18D1;
    static constexpr int stillImageClass = 6;

    // Every attached device that may be a phone, on the process's bus unless told otherwise.
    static QList<USBLink> detect();
    static QList<USBLink> detect(const USBBus& bus);

    // Whether one interface, given by its label (name string, a space, its own name) and class
    // (0 when unknown), offers file transfer.
    static bool offersFiles(int vendor, int product, const QString& label, int kind);

    static bool googleFiles(int product);
    static bool googleRange(int product);
    static bool phoneVendor(int vendor);

    // The process id of a camera service holding one of the device's interfaces.
    std::optional<qint32> cameraOwner() const;
    std::optional<qint32> cameraOwner(const USBBus& bus) const;
};

} // namespace ferrily
