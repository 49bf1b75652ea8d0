#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace ferrily {

// SHA-256, fed in pieces; the one hash the copies and the shares use.
class SHA256 {
public:
    SHA256();
    ~SHA256();
    SHA256(const SHA256&) = delete;
    SHA256& operator=(const SHA256&) = delete;

    void add(QByteArrayView bytes);
    // The 32-byte digest of everything added; the hash is spent afterwards.
    QByteArray finish();

    static QByteArray of(QByteArrayView bytes);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// A SHA-256 that hashes on a thread of its own, so a copy's next block arrives while the last is
// hashed: where the CPU hashes slower than the cable brings bytes, the copy costs the hash's time
// rather than both added. At most a few blocks wait, so memory stays flat.
class BackgroundSHA256 {
public:
    BackgroundSHA256();
    // Ends the thread; an unfinished digest is dropped.
    ~BackgroundSHA256();
    BackgroundSHA256(const BackgroundSHA256&) = delete;
    BackgroundSHA256& operator=(const BackgroundSHA256&) = delete;

    // Copies the bytes for the thread; waits while the thread is that far behind.
    void add(QByteArrayView bytes);
    // The 32-byte digest of everything added, once the thread has hashed it all.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace ferrily
