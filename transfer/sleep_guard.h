#pragma once

#include <QString>

#include <memory>

class QDBusPendingCallWatcher;

namespace ferrily {

// Keeps the computer from idle sleep while it lives, through logind's inhibitor lock on the
// system bus. Without a system bus or logind it silently holds nothing. Main thread only.
class SleepGuard {
public:
    explicit SleepGuard(const QString& why);
    ~SleepGuard();
    SleepGuard(const SleepGuard&) = delete;
    SleepGuard& operator=(const SleepGuard&) = delete;

    // True once logind has handed over the lock.
    bool held() const { return fd_ >= 0; }

    // Tests point the guard at a bus connection of their own (by its Qt connection name); an
    // empty name returns to the system bus.
    static void useBus(const QString& connectionName);

private:
    int fd_ = -1;
    // The answer arrives later, so that a slow logind never holds up the window.
    std::unique_ptr<QDBusPendingCallWatcher> pending_;
};

} // namespace ferrily
