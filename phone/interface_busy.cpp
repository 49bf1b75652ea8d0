/*
 * Picks the sentence for a busy interface once, at construction; with takenBack set, camera has no
 * effect on it.
 */
#include "phone/interface_busy.h"

#include "phone/words.h"

namespace ferrily {

// The sentence is built from holder_ because the parameter has already been moved from.
InterfaceBusy::InterfaceBusy(bool camera, std::optional<Holder> holder, bool takenBack)
    : camera_(camera)
    , holder_(std::move(holder))
    , description_(takenBack ? words::phoneTakenBack(holder_) : words::phoneHeld(camera_, holder_))
    , utf8_(description_.toUtf8()) {}

} // namespace ferrily
