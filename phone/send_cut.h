#pragma once

#include "phone/transfer_error.h"

namespace ferrily {

// A send that the cable or the phone ended before the phone had every byte (not the user's
// stop): the phone may keep what it got, under the name it was given.
class SendCut : public TransferError {
public:
    using TransferError::TransferError;
};

} // namespace ferrily
