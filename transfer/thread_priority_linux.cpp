#include "transfer/thread_priority.h"

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace ferrily {

// Linux keeps a niceness per thread, named by its thread id.
void lowerPriority(int steps) {
    const id_t thread = static_cast<id_t>(gettid());
    const int nice = getpriority(PRIO_PROCESS, thread);
    setpriority(PRIO_PROCESS, thread, std::min(nice + steps, 19));
}

} // namespace ferrily
