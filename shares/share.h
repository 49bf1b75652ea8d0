#pragma once

#include "phone/item.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

namespace ferrily {

class Job;

// One file the companion app left in the phone's inbox for Ferrily to copy.
struct Share {
    // The inbox file, named as the shared file itself after name safety; never a folder.
    Item item;
    // 32 lowercase hex digits from the file name, or 64 computed from a legacy file's identity.
    QString key;
    // The first 12 bytes of the content's SHA-256 as the phone computed them, in lowercase hex;
    // absent for legacy shares.
    std::optional<QString> stamp;

    // The share an inbox entry stands for; nothing when it is not one.
    static std::optional<Share> make(const Item& item, bool legacy);

    // Checks a completed local copy against the stamp, then marks it for the system's safety
    // checks. False when the file system keeps no user attributes, so the copy stays unmarked.
    // Throws TransferError or FileError.
    bool verify(const QString& file, Job& job) const;
    // The same for a copy whose SHA-256 was taken while it was written, so the file is not read.
    bool verify(const QString& file, QByteArrayView digest) const;
};

// SHA-256, fed in pieces; the one hash the shares use.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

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
class BackgroundSha256 {
public:
    BackgroundSha256();
    // Ends the thread; an unfinished digest is dropped.
    ~BackgroundSha256();
    BackgroundSha256(const BackgroundSha256&) = delete;
    BackgroundSha256& operator=(const BackgroundSha256&) = delete;

    // Copies the bytes for the thread; waits while the thread is that far behind.
    void add(QByteArrayView bytes);
    // The 32-byte digest of everything added, once the thread has hashed it all.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Each byte as two lowercase hexadecimal digits.
QString hex(QByteArrayView bytes);

} // namespace ferrily
