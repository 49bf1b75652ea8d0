/*
 * Carries termination signals from the handler to the event loop through a socket pair: the
 * handler writes one byte, and the notifier reads it and emits quitRequested().
 */
#include "app/services/unix_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace ferrily {

namespace {

// A signal handler may only write to a descriptor; the event loop reads the other end.
int ends[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(ends[0], &byte, 1);
}

constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

UnixSignals::UnixSignals(QObject* parent)
    : QObject(parent) {
    // If the pair cannot be made, notifier_ stays null and no handler is installed, which the
    // destructor takes as nothing to undo.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    notifier_ = new QSocketNotifier(ends[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(ends[1], &byte, 1) == 1)
            emit quitRequested();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : handled)
        ::sigaction(number, &action, nullptr);
}

UnixSignals::~UnixSignals() {
    if (notifier_ == nullptr)
        return;
    // The handlers go first, so that a late signal does not write to a descriptor already closed.
    for (const int number : handled)
        std::signal(number, SIG_DFL);
    delete notifier_;
    ::close(ends[0]);
    ::close(ends[1]);
    ends[0] = ends[1] = -1;
}

} // namespace ferrily
