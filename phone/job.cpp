/*
 * Carries a stop flag between threads and turns lane work into numbered, throttled progress lines.
 * begin or step sets the label, and update repeats it with new figures until the next item. Only
 * the flag is locked; the label, number and time of the last report belong to the lane.
 */
#include "phone/job.h"

#include "phone/clock.h"

#include <algorithm>

namespace ferrily {

void Job::cancel() {
    std::lock_guard guard(lock_);
    stop_ = true;
}

bool Job::stopped() const {
    std::lock_guard guard(lock_);
    return stop_;
}

void Job::begin(const QString& name) {
    index_ += 1;
    detail_ = QString::number(index_) + separator + name;
    progress(detail_, 0.0);
    // Restarts the interval, so updates in the next 0.08 seconds stay silent unless they report
    // the end.
    last_ = Clock::current().uptime();
}

void Job::begin(const QString& name, quint64 done, quint64 total) {
    index_ += 1;
    detail_ = QString::number(index_) + separator + name;
    // More bytes than expected still show as 1.0, and a total of 0 avoids the division.
    progress(detail_, total == 0
                          ? 0.0
                          : std::min(1.0, static_cast<double>(done) / static_cast<double>(total)));
    last_ = Clock::current().uptime();
}

void Job::finishing(const QString& note) {
    // After a stop the phone's last answer is awaited, not the file finished.
    if (stopped())
        return;
    progress(detail_ + separator + note, 1.0);
    last_ = Clock::current().uptime();
}

int Job::update(quint64 sent, quint64 total) {
    if (stopped())
        return 1;
    report(sent, total);
    return 0;
}

// last_ is left alone here, so quick steps raise the number even when their report is held back.
void Job::step(const QString& name, quint64 done, quint64 total) {
    index_ += 1;
    detail_ = QString::number(index_) + separator + name;
    report(done, total);
}

void Job::report(quint64 done, quint64 total) {
    // 0.05 seconds after a report, 3 of 10 is dropped but 10 of 10 goes out.
    const double now = Clock::current().uptime();
    // At most about twelve reports a second, but the end is always reported.
    if (now - last_ <= 0.08 && done != total)
        return;
    std::optional<double> fraction;
    if (total != 0)
        fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    progress(detail_, fraction);
    last_ = now;
}

} // namespace ferrily
