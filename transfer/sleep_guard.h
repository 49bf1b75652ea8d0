#pragma once

#include <QString>

#include <memory>

namespace ferrily {

// Keeps the computer from idle sleep while it lives, through logind's inhibitor lock on the
// system bus. Without a system bus or logind it silently holds nothing. Main thread only. How the
// lock is had stays in the .cpp, so another platform brings its own file and runs stay as they are.
class SleepGuard {
public:
    explicit SleepGuard(const QString& why);
    ~SleepGuard();
    SleepGuard(const SleepGuard&) = delete;
    SleepGuard& operator=(const SleepGuard&) = delete;

    // True once logind has handed over the lock.
    bool held() const;

    // Tests point the guard at a bus connection of their own (by its Qt connection name); an
    // empty name returns to the system bus.
    static void useBus(const QString& connectionName);

private:
    struct Lock;
    std::unique_ptr<Lock> lock_;
};

} // namespace ferrily
