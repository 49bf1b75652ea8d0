#pragma once

#include <optional>
#include <sys/types.h>

namespace ferrily {

// The process's file mode creation mask as it is now, where the system reports it without it being
// changed; absent where it does not.
std::optional<mode_t> currentUmask();

// The mask as it was when the process started, read before any thread could create a file.
mode_t startingUmask();

} // namespace ferrily
