#pragma once

#include "phone/transfer_error.h"

#include <QCoreApplication>

namespace ferrily {

// The phone's device node is there but this user may not open it: udev has not given it to the
// seated user, which only rules for phones and a replug mend.
class AccessDenied : public TransferError {
public:
    AccessDenied()
        : TransferError(QCoreApplication::translate(
              "AccessDenied",
              "Ferrily has no permission to open your phone’s USB device; install the udev rules "
              "of libmtp-common and libmtp-runtime, then unplug and reconnect the phone.")) {}
};

} // namespace ferrily
