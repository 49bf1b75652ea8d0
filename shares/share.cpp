#include "shares/share.h"

#include "phone/clock.h"
#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/read_chunks.h"
#include "phone/sentences.h"
#include "phone/transfer_error.h"
#include "phone/words.h"
#include "transfer/file_fault.h"
#include "transfer/names.h"

#include <QCoreApplication>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace ferrily {

namespace {

// Linux keeps attributes that programs may set in the user namespace.
constexpr char quarantineAttribute[] = "user.com.apple.quarantine";

bool isHexDigits(QStringView text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

// The shortest decimal that reads back as the same double, with ".0" on whole numbers.
QString secondsText(const std::optional<QDateTime>& time) {
    if (!time)
        return QStringLiteral("0.0");
    const double seconds = static_cast<double>(time->toMSecsSinceEpoch()) / 1000.0;
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QString legacyKey(const Item& item) {
    const QString identity = item.name + QChar(u'\0') + QString::number(item.size) + QChar(u'\0') +
                             secondsText(item.modified);
    return hex(Sha256::of(identity.toUtf8()));
}

QByteArray digestOf(const QString& file, Job& job) {
    Sha256 hash;
    readChunks(file, [&](QByteArrayView chunk) {
        if (job.stopped())
            throw TransferError(sentences::stopped());
        hash.add(chunk);
    });
    return hash.finish();
}

} // namespace

struct Sha256::Context {
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> evp{EVP_MD_CTX_new()};
};

// OpenSSL's SHA-256 runs at the CPU's speed (its own SHA instructions where there are any).
Sha256::Sha256()
    : context_(std::make_unique<Context>()) {
    if (!context_->evp || EVP_DigestInit_ex(context_->evp.get(), EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

Sha256::~Sha256() = default;

void Sha256::add(QByteArrayView bytes) {
    if (!bytes.isEmpty())
        EVP_DigestUpdate(context_->evp.get(), bytes.data(), static_cast<size_t>(bytes.size()));
}

QByteArray Sha256::finish() {
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    EVP_DigestFinal_ex(context_->evp.get(), reinterpret_cast<unsigned char*>(digest.data()), &size);
    digest.truncate(static_cast<qsizetype>(size));
    return digest;
}

QByteArray Sha256::of(QByteArrayView bytes) {
    Sha256 hash;
    hash.add(bytes);
    return hash.finish();
}

struct BackgroundSha256::State {
    // Enough to keep the thread busy while the cable brings the next one.
    static constexpr std::size_t waiting = 4;

    Sha256 hash;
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

BackgroundSha256::BackgroundSha256()
    : state_(std::make_unique<State>()) {
    state_->worker = std::thread([state = state_.get()] {
        // Below the copy's own threads: woken for each block, the hash would otherwise often
        // preempt the thread that receives the next one, and the two then share a processor. On
        // a processor of its own it keeps up all the same; on a busy machine it still gets its
        // share, and the copy waits for it when it falls four blocks behind.
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::min(nice + 10, 19));
        state->run();
    });
}

BackgroundSha256::~BackgroundSha256() {
    if (!state_->worker.joinable())
        return;
    // Nothing more is hashed: the copy failed or was stopped.
    {
        const std::lock_guard guard(state_->lock);
        state_->blocks.clear();
    }
    state_->end();
}

void BackgroundSha256::add(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    QByteArray block = bytes.toByteArray();
    std::unique_lock guard(state_->lock);
    state_->changed.wait(guard, [this] { return state_->blocks.size() < State::waiting; });
    state_->blocks.push_back(std::move(block));
    guard.unlock();
    state_->changed.notify_all();
}

QByteArray BackgroundSha256::finish() {
    // What is queued is hashed before the thread ends.
    state_->end();
    return state_->hash.finish();
}

QString hex(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

std::optional<Share> Share::make(const Item& item, bool legacy) {
    if (item.folder || item.name.startsWith(u'.'))
        return std::nullopt;

    QString name;
    QString key;
    std::optional<QString> stamp;
    if (legacy) {
        name = item.name;
        key = legacyKey(item);
    } else {
        const QStringView whole(item.name);
        const qsizetype first = whole.indexOf(u'_');
        const qsizetype second = first < 0 ? -1 : whole.indexOf(u'_', first + 1);
        const qsizetype third = second < 0 ? -1 : whole.indexOf(u'_', second + 1);
        if (third < 0 || whole.first(first) != u"DS1")
            return std::nullopt;
        const QStringView keyText = whole.sliced(first + 1, second - first - 1);
        const QStringView stampText = whole.sliced(second + 1, third - second - 1);
        // Hex digits are one byte each, so once all are hex the lengths are byte lengths.
        if (keyText.size() != 32 || stampText.size() != 24 || !isHexDigits(keyText) ||
            !isHexDigits(stampText))
            return std::nullopt;
        key = keyText.toString().toLower();
        stamp = stampText.toString().toLower();
        name = whole.sliced(third + 1).toString();
    }

    if (name.startsWith(u'.') || name.contains(u'\\'))
        return std::nullopt;
    try {
        name = cleanName(name);
    } catch (const TransferError&) {
        return std::nullopt;
    }
    return Share{Item{item.id, name, false, item.size, item.modified}, key, stamp};
}

bool Share::verify(const QString& file, Job& job) const {
    const QByteArray digest = stamp ? digestOf(file, job) : QByteArray();
    return verify(file, digest);
}

bool Share::verify(const QString& file, QByteArrayView digest) const {
    if (stamp && hex(digest.first(std::min<qsizetype>(digest.size(), 12))) != *stamp)
        throw FileFault(FileFault::Kind::mismatch,
                        QCoreApplication::translate("Share", "The copy of %1 didn’t match the "
                                                             "original. Reconnect to retry.")
                            .arg(item.name));

    const qint64 now = Clock::current().now().toSecsSinceEpoch();
    const QString value = QStringLiteral("0083;") + QString::number(now, 16) +
                          QStringLiteral(";Ferrily;") +
                          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray bytes = value.toUtf8();
    if (::setxattr(QFile::encodeName(file).constData(), quarantineAttribute, bytes.constData(),
                   static_cast<size_t>(bytes.size()), 0) == 0)
        return true;
    // FAT and exFAT keep no attributes at all; nothing on this system reads the mark, so the
    // share is still delivered, and the notice says it is unmarked.
    if (errno == ENOTSUP)
        return false;
    //: %1 is "on this computer".
    throw TransferError(QCoreApplication::translate("Share",
                                                    "Unable to mark this download for safety "
                                                    "checks %1. Check Downloads access.")
                            .arg(words::onThisComputer()));
}

} // namespace ferrily
