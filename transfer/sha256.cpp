#include "transfer/sha256.h"

#include "transfer/thread_priority.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <openssl/evp.h>
#include <thread>

namespace ferrily {

struct SHA256::Context {
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> evp{EVP_MD_CTX_new()};
};

// OpenSSL's SHA-256 runs at the CPU's speed (its own SHA instructions where there are any).
SHA256::SHA256()
    : context_(std::make_unique<Context>()) {
    if (!context_->evp || EVP_DigestInit_ex(context_->evp.get(), EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

SHA256::~SHA256() = default;

void SHA256::add(QByteArrayView bytes) {
    if (!bytes.isEmpty())
        EVP_DigestUpdate(context_->evp.get(), bytes.data(), static_cast<size_t>(bytes.size()));
}

QByteArray SHA256::finish() {
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    EVP_DigestFinal_ex(context_->evp.get(), reinterpret_cast<unsigned char*>(digest.data()), &size);
    digest.truncate(static_cast<qsizetype>(size));
    return digest;
}

QByteArray SHA256::of(QByteArrayView bytes) {
    SHA256 hash;
    hash.add(bytes);
    return hash.finish();
}

struct BackgroundSHA256::State {
    // Enough to keep the thread busy while the cable brings the next one.
    static constexpr std::size_t waiting = 4;

    SHA256 hash;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<QByteArray> blocks;
    bool ending = false;
    std::thread worker;

    void run() {
        for (;;) {
            QByteArray block;
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [this] { return ending || !blocks.empty(); });
                if (blocks.empty())
                    return;
                block = std::move(blocks.front());
                blocks.pop_front();
            }
            changed.notify_all();
            hash.add(block);
        }
    }

    void end() {
        {
            const std::lock_guard guard(lock);
            ending = true;
        }
        changed.notify_all();
        if (worker.joinable())
            worker.join();
    }
};

BackgroundSHA256::BackgroundSHA256()
    : state_(std::make_unique<State>()) {
    state_->worker = std::thread([state = state_.get()] {
        // Below the copy's own threads: woken for each block, the hash would otherwise often
        // preempt the thread that receives the next one, and the two then share a processor. On
        // a processor of its own it keeps up all the same; on a busy machine it still gets its
        // share, and the copy waits for it when it falls four blocks behind.
        lowerPriority(10);
        state->run();
    });
}

BackgroundSHA256::~BackgroundSHA256() {
    if (!state_->worker.joinable())
        return;
    // Nothing more is hashed: the copy failed or was stopped.
    {
        const std::lock_guard guard(state_->lock);
        state_->blocks.clear();
    }
    state_->end();
}

void BackgroundSHA256::add(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    QByteArray block = bytes.toByteArray();
    std::unique_lock guard(state_->lock);
    state_->changed.wait(guard, [this] { return state_->blocks.size() < State::waiting; });
    state_->blocks.push_back(std::move(block));
    guard.unlock();
    state_->changed.notify_all();
}

QByteArray BackgroundSHA256::finish() {
    // What is queued is hashed before the thread ends.
    state_->end();
    return state_->hash.finish();
}

} // namespace ferrily
