/*
 * Hands out the process-wide clock through one atomic pointer, where null stands for the system
 * clock.
 */
#include "phone/clock.h"

#include <atomic>
#include <chrono>

namespace ferrily {

namespace {

class SystemClock final : public Clock {
public:
    double uptime() const override {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration<double>(since).count();
    }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

const SystemClock systemClock;
std::atomic<const Clock*> installed{nullptr};

} // namespace

const Clock& Clock::current() {
    // Acquire pairs with the release in install: a thread that sees the new pointer also sees the
    // clock fully built.
    const Clock* clock = installed.load(std::memory_order_acquire);
    return clock != nullptr ? *clock : systemClock;
}

// Only the pointer is kept, so the clock must outlive every use of it.
void Clock::install(const Clock* clock) {
    installed.store(clock, std::memory_order_release);
}

} // namespace ferrily
