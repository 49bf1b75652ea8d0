/*
 * Opens the attached phone for the command-line program and runs work on it while the main thread
 * listens for Ctrl+C. The phone lives on the lane: it is opened, used and released there, and the
 * main thread waits each time until the lane is idle. Stop signals are blocked before main begins
 * and picked up in run(), which passes them on through the shared Job. Separately, keepOutput()
 * reserves the real standard output and windowRuns() looks for the window's socket.
 */
#include "cli/session.h"

#include "phone/access_denied.h"
#include "phone/file_error.h"
#include "phone/interface_busy.h"
#include "phone/mtp_phone.h"
#include "phone/transfer_error.h"
#include "phone/unique_fd.h"
#include "phone/usb_link.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>

namespace ferrily::cli {

namespace {

QString text(const char* source) {
    // The window's own sentences, in its catalogue's context.
    return QCoreApplication::translate("ferrily::Model", source);
}

void say(const QString& sentence) {
    std::fprintf(stderr, "ferrily-cli: %s\n", sentence.toUtf8().constData());
}

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Blocked in every thread, so the lane is never interrupted inside libmtp and only the main
// thread's wait hears them.
int blockStopSignals() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return 0;
}

// The initializer makes the call before main does any work, and threads started later inherit the
// mask. A Ctrl+C outside run() stays pending until a later run() waits for it.
[[maybe_unused]] const int blocked = blockStopSignals();

} // namespace

Session::Session() = default;

Session::~Session() {
    // Released on the lane, where it was opened; the wait keeps lane_ alive until the task using
    // its address has finished.
    lane_.post([lane = &lane_] { lane->phone.reset(); });
    lane_.waitIdle();
}

Exit Session::open() {
    if (windowRuns()) {
        say(QCoreApplication::translate("ferrily::cli",
                                        "Ferrily’s window has the phone; quit it, or use the "
                                        "window."));
        return noPhone;
    }
    const QList<USBLink> links = USBLink::detect();
    if (links.isEmpty()) {
        say(text("Connect your unlocked phone with a USB-C data cable."));
        return noPhone;
    }
    if (links.size() > 1) {
        say(text("Leave just one phone connected."));
        return noPhone;
    }
    const USBLink link = links.first();
    if (!link.advertised && !USBLink::googleFiles(link.product)) {
        say(text("Unlock your phone and select File transfer / Android Auto under USB "
                 "preferences."));
        return noPhone;
    }
    // The task holds this by reference, which works only because waitIdle() below outlasts it.
    // Errors are caught inside the task and brought out as text.
    QString failure;
    lane_.post([this, link, &failure] {
        try {
            // No reset of a device another program holds: a script says why and leaves.
            lane_.phone = MTPPhone::openPhone(link, false);
        } catch (const InterfaceBusy& error) {
            failure = error.description();
        } catch (const std::exception& error) {
            failure = describe(error);
        }
    });
    lane_.waitIdle();
    if (!lane_.phone) {
        say(failure);
        return noPhone;
    }
    return done;
}

void Session::run(const std::function<void(Phone& phone, Job& job)>& work) {
    // Carries whatever work throws from the lane back to the caller's thread.
    std::exception_ptr failure;
    lane_.post([this, &work, &failure] {
        try {
            if (lane_.phone)
                work(*lane_.phone, *job_);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    const sigset_t set = stopSignals();
    // sigtimedwait returns a signal's number, or -1 after 50 ms, so the loop notices an idle lane
    // within about that time. After a cancel it still goes on until work itself returns, because
    // the task uses this call's locals.
    const timespec wait{0, 50'000'000};
    while (!lane_.idle()) {
        if (sigtimedwait(&set, nullptr, &wait) > 0) {
            interrupted_ = true;
            job_->cancel();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Both "/DCIM//Camera/" and "DCIM/./Camera" give DCIM, Camera; ".." is kept as an ordinary name.
QStringList Session::parts(const QString& path) {
    QStringList names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    names.removeAll(QStringLiteral("."));
    if (!names.isEmpty() && names.first() == Item::root.name)
        names.removeFirst();
    return names;
}

// Lists one folder per part: "/DCIM/Camera" lists the root, then DCIM, and returns both items.
// Names must match exactly, case included, and where two entries share a name the later one wins.
QList<Item> Session::resolve(Phone& phone, Job& job, const QString& path) {
    QList<Item> chain;
    quint32 parent = rootId;
    for (const QString& name : parts(path)) {
        const QList<Item> children = phone.list(parent, job, {});
        const Item* found = nullptr;
        for (const Item& child : children)
            if (child.name == name)
                found = &child;
        if (!found)
            throw TransferError(
                QCoreApplication::translate("ferrily::cli", "There is no “%1” on the phone.")
                    .arg(path));
        chain.append(*found);
        parent = found->id;
    }
    return chain;
}

namespace {
FILE* kept = stdout;
} // namespace

void keepOutput() {
    // Text already buffered must leave before fd 1 changes, or it would end in /dev/null.
    std::fflush(stdout);
    // The minimum of 3 keeps the copy clear of the standard descriptors, and close-on-exec keeps
    // it from child programs.
    const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (copy < 0 || null.get() < 0)
        return;
    // fd 1 is redirected only once the new stream exists; until then output() keeps giving stdout.
    if (FILE* stream = ::fdopen(copy, "w")) {
        ::dup2(null.get(), STDOUT_FILENO);
        kept = stream;
    }
}

FILE* output() {
    return kept;
}

bool windowRuns() {
    const QString name = QStringLiteral("org.ferrily.Ferrily-") + QString::number(::getuid());
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QByteArray socketPath = QFile::encodeName(
        runtime.isEmpty() ? QDir(QDir::tempPath()).filePath(name) : QDir(runtime).filePath(name));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero byte, which the zeroed address supplies. A longer
    // path counts as no window running.
    if (socketPath.size() >= static_cast<qsizetype>(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return false;
    // Connecting and saying nothing: the window answers only a line it knows, so it stays put.
    return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

} // namespace ferrily::cli
