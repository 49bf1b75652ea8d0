#pragma once

#include "phone/clock.h"
#include "phone/lane.h"

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>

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

} // namespace ferrily::test
