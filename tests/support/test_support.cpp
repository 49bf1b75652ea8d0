#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>

QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray& bytes, std::ostream* out) {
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
    now_ = now_.addMSecs(static_cast<qint64>(seconds * 1000.0));
}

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
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace ferrily::test
