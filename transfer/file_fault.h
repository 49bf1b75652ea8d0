#pragma once

#include "phone/transfer_error.h"

namespace ferrily {

// A copy that failed because of the one file itself, not the cable, the phone or the folder it
// goes to: the next file of the same run may well succeed.
class FileFault : public TransferError {
public:
    enum class Kind {
        // Its bytes did not give the digest the phone stamped it with.
        mismatch,
        // Fewer bytes came than were listed.
        shorter,
        // More bytes came than were listed: the file was still being written.
        grown,
    };

    FileFault(Kind kind, QString reason)
        : TransferError(std::move(reason))
        , kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

} // namespace ferrily
