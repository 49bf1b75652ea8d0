#pragma once

#include <QList>
#include <QString>

namespace ferrily {

// A process that has a USB device's node open.
struct Holder {
    qint32 pid = 0;
    // The program's name as the process list shows it (the whole name where the kernel cut it).
    QString name;
    // One of the desktop's own automatic MTP services, which let go when the device re-enumerates.
    bool service = false;

    friend bool operator==(const Holder&, const Holder&) = default;
};

// Who has a device node open, read from the descriptor links below a root that stands for /proc.
// A process whose entries cannot be read is skipped, so what it holds stays unknown.
class HolderScan {
public:
    explicit HolderScan(QString proc = QStringLiteral("/proc"));

    // Every process but this one with the node open, by pid.
    QList<Holder> holders(const QString& node) const;

    // The gvfs MTP and gphoto2 daemons and KDE's MTP workers, by program name.
    static bool desktopService(const QString& program);

private:
    QString proc_;
};

} // namespace ferrily
