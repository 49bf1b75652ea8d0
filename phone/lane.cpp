#include "phone/lane.h"

#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/sentences.h"
#include "phone/transfer_error.h"

#include <QMetaObject>

#include <atomic>
#include <pthread.h>

namespace ferrily {

namespace {

// The user's sentence for a failure that lane work let out. Only the two kinds that carry a
// sentence of their own keep it; anything else says what it is in the program's words.
QString sentenceOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TransferError& failure) {
        return failure.reason();
    } catch (const FileError& failure) {
        return failure.description();
    } catch (...) {
        return sentences::unexpected();
    }
}

} // namespace

Lane::Lane()
    : worker_([this] { loop(); }) {}

Lane::~Lane() {
    // Release the session on the lane itself, after all work queued before.
    post([this] { phone.reset(); });
    {
        std::lock_guard guard(lock_);
        closing_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void Lane::post(std::function<void()> work, std::shared_ptr<Job> job) {
    {
        std::lock_guard guard(lock_);
        queue_.push_back({std::move(work), std::move(job)});
    }
    wake_.notify_one();
}

bool Lane::idle() const {
    std::lock_guard guard(lock_);
    return queue_.empty() && !running_;
}

void Lane::waitIdle() const {
    std::unique_lock guard(lock_);
    quiet_.wait(guard, [this] { return queue_.empty() && !running_; });
}

void Lane::loop() {
    pthread_setname_np(pthread_self(), "Ferrily.mtp");
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) {
            if (closing_)
                return;
            continue;
        }
        Work work = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        guard.unlock();
        run(work);
        work = {};
        guard.lock();
        running_ = false;
        if (queue_.empty())
            quiet_.notify_all();
    }
}

void Lane::run(Work& work) {
    try {
        work.run();
    } catch (...) {
        // Let out, it would end the program and the phone's session with it.
        if (!work.job)
            return;
        const QString sentence = sentenceOf(std::current_exception());
        try {
            work.job->failed(sentence);
        } catch (...) {
            // The report is all the lane can do; the next work must still run.
        }
    }
}

namespace {

std::atomic<int> inFlight{0};

// Counts a hop while it exists, so a hop Qt drops with its context is counted out too.
struct Hop {
    Hop() { inFlight.fetch_add(1); }
    Hop(const Hop&) = delete;
    Hop& operator=(const Hop&) = delete;
    ~Hop() { inFlight.fetch_sub(1); }
};

} // namespace

void toMain(QObject* context, std::function<void()> fn) {
    auto hop = std::make_shared<Hop>();
    QMetaObject::invokeMethod(
        context, [hop, fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

int pendingOnMain() {
    return inFlight.load();
}

} // namespace ferrily
