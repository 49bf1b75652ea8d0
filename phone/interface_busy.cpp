#include "phone/interface_busy.h"

namespace ferrily {

namespace {

QString sentence(bool camera) {
    return camera ? QStringLiteral("The Mac camera service is using your phone. Quit Preview, "
                                   "Photos or Image Capture. Ferrily will retry.")
                  : QStringLiteral("Unlock your phone. If another app is using USB file transfer, "
                                   "quit it. Ferrily will retry.");
}

} // namespace

InterfaceBusy::InterfaceBusy(bool camera)
    : camera_(camera)
    , description_(sentence(camera))
    , utf8_(description_.toUtf8()) {}

} // namespace ferrily
