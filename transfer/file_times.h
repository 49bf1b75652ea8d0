#pragma once

#include <ctime>
#include <sys/stat.h>

namespace ferrily {

// A file's times from its status, under whatever names the system gives them.
timespec modifiedTime(const struct stat& status);
timespec changedTime(const struct stat& status);

} // namespace ferrily
