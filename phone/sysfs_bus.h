#pragma once

#include "phone/usb_bus.h"

#include <QList>
#include <QString>

#include <optional>

namespace ferrily {

// The Linux bus as sysfs shows it, below a root folder that stands for /sys.
class SysfsBus final : public UsbBus {
public:
    // The real sysfs, or the folder FERRILY_SYSFS names when it is read.
    SysfsBus() = default;
    explicit SysfsBus(QString root);

    static QString defaultRoot();
    QString root() const { return root_.isEmpty() ? defaultRoot() : root_; }

    QList<USBLink> detect() const override;
    // Linux has no camera service that claims phones.
    std::optional<qint32> cameraOwner(const USBLink& link) const override;
    std::optional<QList<UsbInterface>> interfaces(quint64 registry) const override;
    // The serial file and the device's own name, its port path.
    std::optional<UsbIdentity> identity(quint64 registry) const override;

    // Whether one of the interfaces offers file transfer.
    static bool advertised(const QList<UsbInterface>& interfaces, int vendor, int product);

private:
    QString devices() const;

    QString root_;
};

} // namespace ferrily
