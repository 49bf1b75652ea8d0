#include "phone/interface_busy.h"

namespace ferrily {

namespace {

QString sentence(bool camera, const std::optional<Holder>& holder) {
    const bool named = holder && !holder->name.isEmpty();
    if (camera && named)
        return QStringLiteral("Your file manager’s phone service, %1 (process %2), is using your "
                              "phone. Eject the phone in the file manager. Ferrily will retry.")
            .arg(holder->name)
            .arg(holder->pid);
    if (camera)
        return QStringLiteral("Your file manager is using your phone. Eject the phone in the file "
                              "manager. Ferrily will retry.");
    if (named)
        return QStringLiteral("Another program, %1 (process %2), is using your phone. Quit it, "
                              "and Ferrily will retry when it lets go.")
            .arg(holder->name)
            .arg(holder->pid);
    return QStringLiteral("Unlock your phone. If another app is using USB file transfer, quit it. "
                          "Ferrily will retry.");
}

} // namespace

InterfaceBusy::InterfaceBusy(bool camera, std::optional<Holder> holder)
    : camera_(camera)
    , holder_(std::move(holder))
    , description_(sentence(camera_, holder_))
    , utf8_(description_.toUtf8()) {}

} // namespace ferrily
