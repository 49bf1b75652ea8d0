#include "transfer/file_times.h"

namespace ferrily {

// POSIX.1-2008 names, as Linux has them.
timespec modifiedTime(const struct stat& status) {
    return status.st_mtim;
}

timespec changedTime(const struct stat& status) {
    return status.st_ctim;
}

} // namespace ferrily
