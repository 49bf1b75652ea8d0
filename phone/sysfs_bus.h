#pragma once

#include "phone/usb_bus.h"

#include <QList>
#include <QString>

#include <optional>

namespace ferrily {

// The Linux bus as sysfs shows it, below a root folder that stands for /sys. Its device nodes are
// below another that stands for /dev/bus/usb, and their holders are read from /proc.
class SysfsBus final : public USBBus {
public:
    // The real trees, or the folders FERRILY_SYSFS and FERRILY_DEVFS name when they are read.
    SysfsBus() = default;
    explicit SysfsBus(QString root, QString devfs = {}, QString proc = {});

    static QString defaultRoot();
    static QString defaultDevfs();
    QString root() const { return root_.isEmpty() ? defaultRoot() : root_; }
    QString devfs() const { return devfs_.isEmpty() ? defaultDevfs() : devfs_; }

    QList<USBLink> detect() const override;
    // The desktop's own MTP service stands for the camera service, but only while nothing else
    // has the device open: a reset must never pull the phone from under another program.
    std::optional<qint32> cameraOwner(const USBLink& link) const override;
    // Another program before a desktop service, when both have the device open.
    std::optional<Holder> holder(const USBLink& link) const override;
    std::optional<QList<USBInterface>> interfaces(quint64 registry) const override;
    // The serial file and the device's own name, its port path.
    std::optional<USBIdentity> identity(quint64 registry) const override;

    // The device's node (devfs/BBB/DDD), from its registry id.
    QString node(quint64 registry) const;

    // Whether one of the interfaces offers file transfer.
    static bool advertised(const QList<USBInterface>& interfaces, int vendor, int product);

private:
    QString devices() const;
    QList<Holder> holders(const USBLink& link) const;

    QString root_;
    QString devfs_;
    QString proc_;
};

} // namespace ferrily
