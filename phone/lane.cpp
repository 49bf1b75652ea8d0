#include "phone/lane.h"

#include <QMetaObject>

#include <atomic>
#include <pthread.h>

namespace ferrily {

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

void Lane::post(std::function<void()> work) {
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(work));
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
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        guard.unlock();
        work();
        work = nullptr;
        guard.lock();
        running_ = false;
        if (queue_.empty())
            quiet_.notify_all();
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
