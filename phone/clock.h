#pragma once

#include <QDateTime>

namespace ferrily {

// Monotonic uptime and wall-clock time, behind one seam so tests can set them.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary fixed point; never goes back.
    virtual double uptime() const = 0;
    virtual QDateTime now() const = 0;

    // The process-wide clock: the system's unless a test installed its own.
    static const Clock& current();
    // Installs a clock (not owned) for the whole process; nullptr restores the system clock.
    static void install(const Clock* clock);
};

} // namespace ferrily
