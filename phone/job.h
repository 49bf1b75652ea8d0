#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace ferrily {

// The handle of one piece of long phone work: its stop flag and throttled progress.
class Job {
public:
    // Receives the current item's label and the fraction done (absent when the total is 0).
    using Progress = std::function<void(const QString& detail, std::optional<double> fraction)>;

    // Receives, on the lane, the one sentence of a failure that escaped the work the job was
    // posted with (Lane::post).
    using Failure = std::function<void(const QString& sentence)>;

    // Set before the job is handed to the lane; not changed afterwards.
    Progress progress = [](const QString&, std::optional<double>) {};
    Failure failed = [](const QString&) {};

    // Any thread. Once stopped, a job stays stopped.
    void cancel();
    bool stopped() const;

    // Lane only: a new item starts.
    void begin(const QString& name);
    // The same for an item of which done of total bytes are already there.
    void begin(const QString& name, quint64 done, quint64 total);
    // Lane only, from the transfer's progress callback: 0 goes on, 1 abandons the transfer.
    int update(quint64 sent, quint64 total);
    // Lane only: every byte is out and the phone still works on the item; note says so.
    void finishing(const QString& note);
    // Lane only: work counted in items rather than bytes (a delete) finished one more. Numbers
    // the item as begin does and reports done of total, throttled as update is.
    void step(const QString& name, quint64 done, quint64 total);

    // Lane only.
    QString detail() const { return detail_; }
    int index() const { return index_; }

private:
    void report(quint64 done, quint64 total);

    mutable std::mutex lock_;
    bool stop_ = false; // guarded by lock_
    double last_ = 0;
    QString detail_;
    int index_ = 0;
};

// The separator between pieces of a progress or notice line.
inline const QString separator = QStringLiteral("   \u00B7   ");

} // namespace ferrily
