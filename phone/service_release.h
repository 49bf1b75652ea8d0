#pragma once

#include "phone/holder_scan.h"

#include <QString>

namespace ferrily {

// A phone as the desktop's MTP services name it.
struct ServicePhone {
    // The USB serial number string; empty when the phone gives none.
    QString serial;
    int busnum = 0;
    int devnum = 0;
};

// Asks the desktop's service that holds a phone to let go of it in the service's own way
// (GNOME's: unmount its mount of the phone, which a file manager's eject does), before anything
// is reset. True when the service agreed; it may still take a moment to close the node. False
// where the service offers no way (KDE's MTP daemon) or refused, as it does while it is busy.
// Blocks for at most a few seconds. Lane only.
bool askServiceToRelease(const Holder& holder, const ServicePhone& phone);

// The session bus connection the ask goes through, by name; empty: the session bus. For tests.
void useServiceBus(const QString& connection);

} // namespace ferrily
