#pragma once

#include "phone/clock.h"
#include "phone/lane.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

QT_BEGIN_NAMESPACE
// GoogleTest would print QString as raw bytes otherwise.
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QByteArray& bytes, std::ostream* out);
void PrintTo(const QDateTime& time, std::ostream* out);
QT_END_NAMESPACE

namespace ferrily::test {

// A clock that moves only when told to; installed for its lifetime.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double uptime = 1000.0,
                         QDateTime now = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    double uptime() const override;
    QDateTime now() const override;

    void advance(double seconds);
    void set(double uptime);
    void setNow(const QDateTime& now);

private:
    mutable std::mutex lock_;
    double uptime_;
    QDateTime now_;
};

// Runs the lane and the main event loop until both are idle.
void settle(const Lane& lane);
// Runs the main event loop until no hop to it is pending.
void settleMain();

// Runs the main event loop until condition holds or timeoutMs passes; returns the condition.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Writes bytes to a file, creating folders on the way; fails the test on error.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// What can stand at a name where this program keeps a file of its own between two runs, put
// there by someone else: a symbolic link to outside, a second name of outside, a pipe, a folder,
// a socket, a copy of outside owned by another user, or a copy of outside made 1 GiB long
// (sparse).
enum class Tamper { link, hardLink, fifo, folder, socket, otherOwner, sparse };
inline constexpr Tamper everyTamper[] = {Tamper::link,   Tamper::hardLink, Tamper::fifo,
                                         Tamper::folder, Tamper::socket,   Tamper::otherOwner,
                                         Tamper::sparse};
const char* nameOf(Tamper tamper);
// Removes whatever is at path and puts the tamper there. False, with a reason in why, when this
// process cannot make it (another owner takes root).
bool tamper(const QString& path, Tamper how, const QString& outside, std::string* why);
// Removes whatever is at path, a folder and its contents included.
void clear(const QString& path);

// Opens the other end of every pipe at these paths once after has passed without the watch
// ending, and closes it again, and so on while the watch lasts, so that code that waits on a
// pipe fails its test instead of hanging it.
class PipeWatch {
public:
    PipeWatch(QStringList paths, std::chrono::milliseconds after);
    ~PipeWatch();
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    // Whether anything had to be let go.
    bool fired() const;

private:
    void let(const QStringList& paths, std::unique_lock<std::mutex>& guard);

    mutable std::mutex lock_;
    std::condition_variable done_;
    bool ended_ = false;
    bool fired_ = false;
    std::thread thread_;
};

} // namespace ferrily::test
