/*
 * Helpers that let tests control time, wait for queued work and put awkward things in the place of
 * files. ManualClock replaces the program's clock and guards its two readings with a mutex, so any
 * thread may read them while a test moves them. The settle functions and waitUntil drive the main
 * thread's event loop from inside the test. tamper clears a path before it builds the chosen
 * object there, and PipeWatch uses a thread of its own to free code stuck on a FIFO.
 */
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads have to sit in the same
// namespace as the Qt types.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray& bytes, std::ostream* out) {
    // 64 bytes are still printed in full; 65 print as "65 bytes".
    if (bytes.size() <= 64)
        *out << '"' << bytes.toStdString() << '"';
    else
        *out << bytes.size() << " bytes";
}

void PrintTo(const QDateTime& time, std::ostream* out) {
    *out << time.toString(Qt::ISODateWithMs).toStdString();
}
QT_END_NAMESPACE

namespace ferrily::test {

ManualClock::ManualClock(double uptime, QDateTime now)
    : uptime_(uptime)
    , now_(std::move(now)) {
    Clock::install(this);
}

ManualClock::~ManualClock() {
    Clock::install(nullptr);
}

double ManualClock::uptime() const {
    std::lock_guard guard(lock_);
    return uptime_;
}

QDateTime ManualClock::now() const {
    std::lock_guard guard(lock_);
    return now_;
}

void ManualClock::advance(double seconds) {
    std::lock_guard guard(lock_);
    uptime_ += seconds;
    // The cast drops fractions of a millisecond: advance(0.0015) adds 0.0015 to the uptime but 1
    // ms to the date.
    now_ = now_.addMSecs(static_cast<qint64>(seconds * 1000.0));
}

// Moves the uptime alone; the date stays, as when the two drift apart.
void ManualClock::set(double uptime) {
    std::lock_guard guard(lock_);
    uptime_ = uptime;
}

void ManualClock::setNow(const QDateTime& now) {
    std::lock_guard guard(lock_);
    now_ = now;
}

void settleMain() {
    while (pendingOnMain() > 0) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (pendingOnMain() > 0)
            QThread::yieldCurrentThread();
    }
    // One more pass delivers events that pendingOnMain() does not count.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void settle(const Lane& lane) {
    // Work on the main thread may queue more lane work and the other way round.
    do {
        lane.waitIdle();
        settleMain();
    } while (!lane.idle() || pendingOnMain() > 0);
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT leaves only this function, so the caller still runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

const char* nameOf(Tamper tamper) {
    switch (tamper) {
    case Tamper::link:
        return "a symbolic link";
    case Tamper::hardLink:
        return "a hard link";
    case Tamper::fifo:
        return "a FIFO";
    case Tamper::folder:
        return "a folder";
    case Tamper::socket:
        return "a socket";
    case Tamper::otherOwner:
        return "a file of another owner";
    case Tamper::sparse:
        return "1 GiB";
    }
    return "?";
}

void clear(const QString& path) {
    const QFileInfo info(path);
    // isDir() follows links, so without the second test a link to a folder would have the target's
    // contents in danger; the link itself is unlinked instead.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        ::unlink(QFile::encodeName(path).constData());
}

bool tamper(const QString& path, Tamper how, const QString& outside, std::string* why) {
    clear(path);
    const QByteArray at = QFile::encodeName(path);
    switch (how) {
    case Tamper::link:
        return ::symlink(QFile::encodeName(outside).constData(), at.constData()) == 0;
    case Tamper::hardLink:
        return ::link(QFile::encodeName(outside).constData(), at.constData()) == 0;
    case Tamper::fifo:
        return ::mkfifo(at.constData(), 0600) == 0;
    case Tamper::folder:
        return QDir().mkdir(path);
    case Tamper::socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Equality is refused too, to keep room for the closing zero: with a 108-byte sun_path,
        // 107 bytes fit. The zeroed struct supplies that zero after the memcpy.
        if (at.size() >= qsizetype(sizeof address.sun_path)) {
            *why = "the path is too long for a socket";
            return false;
        }
        std::memcpy(address.sun_path, at.constData(), static_cast<size_t>(at.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound =
            fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        // Closing the descriptor leaves the socket's name on disk, which is what the test needs.
        if (fd >= 0)
            ::close(fd);
        return bound;
    }
    case Tamper::otherOwner:
        if (::geteuid() != 0) {
            *why = "making a file of another owner takes root";
            return false;
        }
        return QFile::copy(outside, path) && ::chown(at.constData(), 65534, 65534) == 0;
    case Tamper::sparse:
        // Extending by truncate writes no data, so the file reaches 1073741824 bytes with a hole
        // after the copied part.
        return QFile::copy(outside, path) && ::truncate(at.constData(), 1ll << 30) == 0;
    }
    return false;
}

PipeWatch::PipeWatch(QStringList paths, std::chrono::milliseconds after)
    : thread_([this, paths = std::move(paths), after] {
        std::unique_lock guard(lock_);
        // The first wait lasts after, later ones 100 ms. The predicate is checked before sleeping,
        // so an end set during let() is seen at once.
        for (auto wait = after; !done_.wait_for(guard, wait, [this] { return ended_; });
             wait = std::chrono::milliseconds(100))
            let(paths, guard);
    }) {}

void PipeWatch::let(const QStringList& paths, std::unique_lock<std::mutex>& guard) {
    {
        std::vector<int> ends;
        for (const QString& path : paths) {
            struct stat status {};
            const QByteArray bytes = QFile::encodeName(path);
            // lstat does not follow links, so a link to a FIFO is skipped.
            if (::lstat(bytes.constData(), &status) != 0 || !S_ISFIFO(status.st_mode))
                continue;
            // Read and write at once never waits, and lets an open on the other side go on; the
            // close then gives a waiting read its end of file.
            const int fd = ::open(bytes.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ends.push_back(fd);
        }
        fired_ = fired_ || !ends.empty();
        // Unlocked while sleeping, so fired() and the destructor need not wait for the lock.
        guard.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const int fd : ends)
            ::close(fd);
        guard.lock();
    }
}

PipeWatch::~PipeWatch() {
    {
        const std::lock_guard guard(lock_);
        // Set under the lock, or the notify could fall between the thread's check and its wait and
        // be lost.
        ended_ = true;
    }
    done_.notify_all();
    thread_.join();
}

bool PipeWatch::fired() const {
    const std::lock_guard guard(lock_);
    return fired_;
}

} // namespace ferrily::test
