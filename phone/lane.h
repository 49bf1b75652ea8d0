#pragma once

#include "phone/phone.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ferrily {

class Job;

// The one serial worker through which all phone work runs; it owns the open session.
class Lane {
public:
    Lane();
    ~Lane();
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    // Queues work to run after everything queued before it. A failure that escapes the work ends
    // that work alone: the lane goes on with the next, and job, when given, hears it as one
    // sentence (Job::failed).
    void post(std::function<void()> work, std::shared_ptr<Job> job = nullptr);

    // Lane only. Resetting phone releases the session and its device.
    std::unique_ptr<Phone> phone;
    // Lane only: the connection the open phone belongs to.
    QUuid session = QUuid::createUuid();

    // True when nothing is queued or running.
    bool idle() const;
    // Blocks until the lane is idle. Never call it on the lane.
    void waitIdle() const;
    // True on the lane's own thread.
    bool onLane() const { return std::this_thread::get_id() == worker_.get_id(); }

private:
    struct Work {
        std::function<void()> run;
        std::shared_ptr<Job> job;
    };

    void loop();
    // Runs one piece of work, keeping whatever it throws on the lane.
    static void run(Work& work);

    mutable std::mutex lock_;
    mutable std::condition_variable wake_;
    mutable std::condition_variable quiet_;
    std::deque<Work> queue_; // guarded by lock_
    bool running_ = false;   // guarded by lock_
    bool closing_ = false;   // guarded by lock_
    std::thread worker_;
};

// Queues fn on the main thread bound to context: dropped if context is gone by then.
void toMain(QObject* context, std::function<void()> fn);
// How many toMain calls have neither run nor been dropped yet.
int pendingOnMain();

} // namespace ferrily
