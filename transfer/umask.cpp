#include "transfer/umask.h"

#include <sys/stat.h>

namespace ferrily {

namespace {

// umask() can only be read by setting it, which would race other threads creating files; while
// the program's objects are made, before main, there are none, so it is read and put back here.
const mode_t started = [] {
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}();

} // namespace

mode_t startingUmask() {
    return started;
}

} // namespace ferrily
