// A stand-in for libusb-1.0 that presents the rig's virtual phones as USB devices. Standard
// requests are answered here, as a kernel gadget would; MTP class requests and the bulk and
// interrupt pipes go to a umtprd started per process, over one socket pair per endpoint.

#include "tests/rig/android_knobs.h"
#include "tests/rig/rig_state.h"
#include "tests/rig/thumbnails.h"
#include "tests/rig/wire.h"

#include <libusb.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// startResponder copies the host's environment from here for the child it starts.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ferrily::rig::PhoneRecord;

namespace {

// The variable is looked up once per process; setting it later has no effect.
bool tracing() {
    static const bool on = std::getenv("FERRILY_RIG_TRACE") != nullptr;
    return on;
}

// The attribute lets the compiler check the arguments against the format text.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* format, ...) {
    if (!tracing())
        return;
    va_list args;
    va_start(args, format);
    // Several processes may share one stderr, so each line starts with its process id.
    std::fprintf(stderr, "[rig-usb %d] ", ::getpid());
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

// A wait's end; none means wait forever (libusb's timeout 0).
using Deadline = std::optional<Clock::time_point>;

// Uses the steady clock, so a change of the system time neither stretches nor cuts a wait.
Deadline deadlineAfter(unsigned int timeoutMs) {
    if (timeoutMs == 0)
        return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Turns a deadline into poll's argument: -1 without one, 0 once it has passed. Part milliseconds
// are dropped and long waits are cut to 1,000,000 ms, so a poll can return before the deadline;
// callers check expired and wait again.
int pollTimeout(const Deadline& deadline) {
    if (!deadline)
        return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000 * 1000));
}

// Without a deadline this stays false, which keeps endless waits going.
bool expired(const Deadline& deadline) {
    return deadline && Clock::now() >= *deadline;
}

// How a wait on a socket ended. Gone covers the end of the stream as well as socket errors, which
// callers report as a lost device.
enum class Wait { Message, Timeout, Gone };

// The device's writes the stand-in makes itself: the host reads them like the responder's,
// and they are never acknowledged to the responder.
constexpr std::uint32_t kOwnWrite = 0xFFFFFFFFu;

// The host end of one endpoint's socket pair, with what is left of the device's last write.
struct Pipe {
    // Owned by the Link, whose destructor closes it.
    int fd = -1;
    // A starting value; startResponder sets the size for each endpoint.
    int packetSize = 512;
    bool acknowledges = true; // the event pipe's writes are buffered and never acknowledged
    // Held for a whole transfer, so two host threads cannot mix their parts of one. It guards the
    // members below.
    std::mutex lock;
    // Number of the host's last message on this pipe. It is raised before use, so the first is 1,
    // and the answers are matched against it.
    std::uint32_t nextSeq = 0;
    // Holds the last message received, header included. The next receive overwrites it, so what is
    // kept longer must be copied out.
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(RIG_MAX_PAYLOAD + 64);
    // True while pending holds a device write the host has not fully read; offset is how much of
    // it was handed over, and pendingSeq the number to acknowledge.
    bool hasPending = false;
    std::uint32_t pendingSeq = 0;
    std::vector<std::uint8_t> pending;
    std::size_t offset = 0;
    // Writes waiting behind the pending one, oldest first, each with its sequence number.
    std::deque<std::pair<std::uint32_t, std::vector<std::uint8_t>>> queued;
};

// Sends header and payload as one message, so the receiver gets both or neither. False means the
// other end can no longer be reached.
bool sendMessage(Pipe& pipe, std::uint8_t type, std::uint32_t seq, const void* data,
                 std::size_t size) {
    // Zeroed first, so header fields not set here do not carry leftover bytes.
    rig_header header{};
    header.type = type;
    header.seq = seq;
    iovec parts[2] = {{&header, sizeof header}, {const_cast<void*>(data), size}};
    msghdr message{};
    message.msg_iov = parts;
    // Without a payload just the header goes out; that is how an empty packet and an
    // acknowledgement travel.
    message.msg_iovlen = size ? 2 : 1;
    for (;;) {
        // A closed peer gives an error here instead of a SIGPIPE that would end the host program.
        const ssize_t sent = ::sendmsg(pipe.fd, &message, MSG_NOSIGNAL);
        if (sent >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// One message into pipe.buffer; its length through size. Signals never end the wait early.
Wait receive(Pipe& pipe, std::size_t& size, const Deadline& deadline) {
    for (;;) {
        pollfd watch{pipe.fd, POLLIN, 0};
        // The timeout is worked out anew on each round, so a wait broken by a signal does not
        // start from its full length again.
        const int ready = ::poll(&watch, 1, pollTimeout(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Wait::Gone;
        }
        if (ready == 0) {
            // Poll can come back early because its timeout was rounded or capped, so the deadline
            // itself decides.
            if (expired(deadline))
                return Wait::Timeout;
            continue;
        }
        // Does not block: if the message is gone after all, the loop returns to poll, where the
        // deadline counts.
        const ssize_t got = ::recv(pipe.fd, pipe.buffer.data(), pipe.buffer.size(), MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return Wait::Gone;
        }
        if (got < static_cast<ssize_t>(sizeof(rig_header)))
            return Wait::Gone; // end of stream: the device side is gone
        size = static_cast<std::size_t>(got);
        return Wait::Message;
    }
}

// Valid until the next message is read into the buffer. The buffer must hold at least a full
// header, which receive and drainWithdrawals check.
const rig_header& headerOf(const Pipe& pipe) {
    return *reinterpret_cast<const rig_header*>(pipe.buffer.data());
}

// Files a device-to-host message: a write becomes pending, a withdrawal drops what it names.
void absorb(Pipe& pipe, std::size_t size) {
    const rig_header& header = headerOf(pipe);
    // The device took back a write, for example one that was interrupted. It is dropped even when
    // the host has read part of it, wherever it waits.
    if (header.type == RIG_MSG_WITHDRAW) {
        if (pipe.hasPending && pipe.pendingSeq == header.seq)
            pipe.hasPending = false;
        std::erase_if(pipe.queued, [&](const auto& entry) { return entry.first == header.seq; });
        return;
    }
    // Messages of other kinds carry nothing for the host to read.
    if (header.type != RIG_MSG_DATA)
        return;
    // Copied without the header, as the buffer is reused by the next message.
    std::vector<std::uint8_t> bytes(pipe.buffer.begin() + sizeof(rig_header),
                                    pipe.buffer.begin() + static_cast<std::ptrdiff_t>(size));
    pipe.queued.emplace_back(header.seq, std::move(bytes));
}

// Takes in everything that has arrived without waiting, data as well as withdrawals, so a write
// withdrawn by now is not handed to the host. Ends when the socket is empty or closed; a closed
// one is noticed by the next receive.
void drainWithdrawals(Pipe& pipe) {
    for (;;) {
        const ssize_t got = ::recv(pipe.fd, pipe.buffer.data(), pipe.buffer.size(), MSG_DONTWAIT);
        if (got < static_cast<ssize_t>(sizeof(rig_header)))
            return;
        absorb(pipe, static_cast<std::size_t>(got));
    }
}

// A host IN transfer: the device's writes are concatenated until one ends in a short packet
// (or is empty: a ZLP) or the request is full. A device write counts as done only once the
// host has taken all of it, as on the wire.
int readIn(Pipe& pipe, std::uint8_t* data, int length, int& got, const Deadline& deadline) {
    // What the request can still take. The count in got is not reset here, so a caller can pass
    // the count of an earlier round and go on where that stopped.
    const auto room = [&] { return static_cast<std::size_t>(length - got); };
    for (;;) {
        // A request of length 0 does not count as full at the start; it passes on to meet one
        // device write.
        if (got == length && length > 0)
            return LIBUSB_SUCCESS;
        drainWithdrawals(pipe);
        if (!pipe.hasPending) {
            // Turns the oldest waiting write into the pending one and starts over, so that a
            // withdrawal arriving meanwhile is still seen.
            if (!pipe.queued.empty()) {
                pipe.pendingSeq = pipe.queued.front().first;
                pipe.pending = std::move(pipe.queued.front().second);
                pipe.queued.pop_front();
                pipe.offset = 0;
                pipe.hasPending = true;
                continue;
            }
            std::size_t size = 0;
            switch (receive(pipe, size, deadline)) {
            case Wait::Timeout:
                return LIBUSB_ERROR_TIMEOUT;
            case Wait::Gone:
                return LIBUSB_ERROR_NO_DEVICE;
            case Wait::Message:
                absorb(pipe, size);
                continue;
            }
        }
        // Nothing is left for an empty write, so the copy below is skipped and the end-of-write
        // step still runs.
        const std::size_t remaining = pipe.pending.size() - pipe.offset;
        const std::size_t take = std::min(room(), remaining);
        // A request may stop inside a device write only at a packet edge. With 512-byte packets,
        // room for 1024 out of 2048 is fine and the rest waits for the next read; room for 100 out
        // of 512 is an overflow.
        if (take < remaining && room() % static_cast<std::size_t>(pipe.packetSize) != 0) {
            // The device's packet does not fit the request: babble, as libusb reports it.
            std::memcpy(data + got, pipe.pending.data() + pipe.offset, take);
            got += static_cast<int>(take);
            pipe.offset += take;
            return LIBUSB_ERROR_OVERFLOW;
        }
        if (take > 0)
            std::memcpy(data + got, pipe.pending.data() + pipe.offset, take);
        got += static_cast<int>(take);
        pipe.offset += take;
        if (pipe.offset == pipe.pending.size()) {
            // A write of 1000 bytes ends in a packet of 488 and closes the transfer. One of 1024
            // fills its last packet, so the host keeps reading until a short or empty write comes.
            const bool shortPacket =
                pipe.pending.empty() ||
                pipe.pending.size() % static_cast<std::size_t>(pipe.packetSize) != 0;
            pipe.hasPending = false;
            if (pipe.acknowledges && pipe.pendingSeq != kOwnWrite &&
                !sendMessage(pipe, RIG_MSG_ACK, pipe.pendingSeq, nullptr, 0))
                return LIBUSB_ERROR_NO_DEVICE;
            if (shortPacket)
                return LIBUSB_SUCCESS;
        }
        // Nothing more can be taken, so a zero-length request ends after one round.
        if (length == 0)
            return LIBUSB_SUCCESS;
    }
}

// A host OUT transfer; done when the device has read all of it. A ZLP is an empty message.
int writeOut(Pipe& pipe, const std::uint8_t* data, int length, int& sent,
             const Deadline& deadline) {
    // Rounded down to whole packets, so that cutting a long transfer into messages never puts a
    // short packet, which would end it, in the middle.
    const int chunkLimit = RIG_MAX_PAYLOAD - RIG_MAX_PAYLOAD % pipe.packetSize;
    // Runs at least once, so a length of 0 sends one empty message.
    do {
        const int chunk = std::min(length - sent, chunkLimit);
        const std::uint32_t seq = ++pipe.nextSeq;
        if (!sendMessage(pipe, RIG_MSG_DATA, seq, data + sent, static_cast<std::size_t>(chunk)))
            return LIBUSB_ERROR_NO_DEVICE;
        for (;;) {
            std::size_t size = 0;
            // Waits for this chunk before sending the next. On a timeout or loss, sent counts the
            // acknowledged chunks and not the one in doubt.
            const Wait wait = receive(pipe, size, deadline);
            if (wait == Wait::Timeout)
                return LIBUSB_ERROR_TIMEOUT;
            if (wait == Wait::Gone)
                return LIBUSB_ERROR_NO_DEVICE;
            // Acknowledgements of writes that timed out earlier are stale.
            if (headerOf(pipe).type == RIG_MSG_ACK && headerOf(pipe).seq == seq)
                break;
        }
        sent += chunk;
    } while (sent < length);
    return LIBUSB_SUCCESS;
}

// One running responder and the host ends of its endpoints.
struct Link {
    pid_t owner = ::getpid(); // a forked child that exits must not end its parent's phones
    pid_t pid = -1;
    int queueKey = 0;
    // Empty file named after the responder's process id, removed by end.
    fs::path pidFile;
    // Indexed as the endpoints are: 0 control, 1 IN, 2 OUT, 3 events. pipeIndex maps addresses to
    // these numbers.
    Pipe pipes[4];
    // Set as soon as the end begins, so linkOf stops handing out this link without waiting for the
    // lock.
    std::atomic<bool> down{false};
    // Makes the steps of end run once, though an unplug, a release and the last reference may each
    // call it.
    std::mutex endLock;
    bool ended = false;
    // The last depth-1 property list's children (answerChildren): each one's object info, and
    // its whole property list once a property beyond the object info is asked for.
    struct Child {
        // info is the raw object info dataset and is there from the start. size is kept apart
        // because the dataset has just 32 bits for it. props stays empty until it is needed.
        std::uint32_t id = 0;
        std::vector<std::uint8_t> info;
        std::uint64_t size = 0;
        std::vector<std::uint8_t> props;
    };
    // Which request the children belong to: folder, format and group. The wanted property is not
    // part of it. A folder of 0 means nothing is kept.
    std::uint32_t childrenOf = 0;
    std::uint32_t childrenFormat = 0;
    std::uint32_t childrenGroup = 0;
    std::vector<Child> children;
    // The handles the host was just given for a folder (answerHandles), until its next request.
    std::uint32_t handlesOf = 0;
    std::vector<std::uint32_t> handles;

    // Closes the host ends without ending the responder; that is the work of end. Transfers hold a
    // shared pointer to the link, so a descriptor is not closed, and its number not reused, under
    // a thread that waits on it.
    ~Link() {
        for (Pipe& pipe : pipes) {
            if (pipe.fd >= 0)
                ::close(pipe.fd);
        }
    }

    // The phone goes away: wake every waiter, end the responder (it does not always exit by
    // itself after an interrupted transfer) and remove its control queue.
    void end() {
        if (::getpid() != owner)
            return;
        down = true;
        std::lock_guard guard(endLock);
        if (ended)
            return;
        ended = true;
        // Shut down rather than closed: threads in poll or recv wake up, while the descriptors
        // stay valid until the destructor runs.
        for (Pipe& pipe : pipes) {
            if (pipe.fd >= 0)
                ::shutdown(pipe.fd, SHUT_RDWR);
        }
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            // Collects the killed child so that it does not stay behind as a zombie; a signal just
            // restarts the wait.
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        // The error goes into a variable, because an already missing file is no reason to throw
        // here.
        std::error_code error;
        fs::remove(pidFile, error);
        // Flag 0 looks up an existing queue and creates none.
        const int queue = ::msgget(queueKey, 0);
        if (queue >= 0)
            ::msgctl(queue, IPC_RMID, nullptr);
    }
};

} // namespace

// Transfers submitted through one context and the means to wake whoever handles its events. The
// lock guards the list and the in-flight and cancelled marks set by submit, cancel and close.
struct libusb_context {
    std::mutex lock;
    std::list<libusb_transfer*> inFlight;
    // An eventfd. Submitting and cancelling write to it, so a thread sleeping in the event loop
    // looks at the list again.
    int wake = -1;
};

// One enumeration of one phone: a reset or an unplug ends it, and a later listing makes a new one.
struct libusb_device {
    // The first reference belongs to the registry. Lists handed to the host and open handles add
    // their own.
    std::atomic<int> refs{1};
    libusb_context* ctx = nullptr;
    fs::path rigDir;
    // A copy from the time of the listing. A claim refreshes the pacing and budget values; the
    // device number stays, and tells this enumeration from later ones.
    PhoneRecord record;
    // Goes from false to true once and does not return. Handles stay allocated after that, but
    // calls on them report a lost device.
    std::atomic<bool> gone{false};
    // Guards link and claimedBy.
    std::mutex lock;
    // Empty until the first claim or transfer needs a responder, and again after a release.
    std::shared_ptr<Link> link;
    libusb_device_handle* claimedBy = nullptr;
    // Guards the counters for pace, for the unplug budget and for the host's data phase.
    std::mutex rateLock;
    // Bulk bytes moved in both directions, held against the record's unplugAfterBytes.
    std::int64_t bulkBytes = 0;
    // When the simulated line is free again; pace moves it forward with every transfer.
    Clock::time_point nextFree{};
    // A Cancel killed the phone's MTP service (the wedging knob); only a replug brings it back.
    std::atomic<bool> wedged{false};
    // Guards timeoutsSeen, which keeps the log to one line per distinct timeout.
    std::mutex callsLock;
    std::set<unsigned int> timeoutsSeen;
    std::int64_t outDataLeft = 0; // bytes of a host data phase still to come
};

// Holds one reference to its device from open to close, so the device outlives its removal from
// the bus.
struct libusb_device_handle {
    libusb_device* dev = nullptr;
    libusb_context* ctx = nullptr;
    bool claimed = false;
};

namespace {

struct TransferState {
    libusb_context* ctx = nullptr;
    bool inFlight = false;
    bool cancelled = false;
    // Bytes read so far. It survives from one round of event handling to the next, so a read can
    // fill up in steps.
    int got = 0;
    Deadline deadline;
};

// Rounded up to a multiple of 16, so the transfer behind it is aligned: a state of 40 bytes would
// take 48.
constexpr std::size_t kStateSpace = (sizeof(TransferState) + 15) / 16 * 16;

// Steps back from the public struct to the state before it. Valid for transfers made by
// libusb_alloc_transfer and no others.
TransferState* stateOf(libusb_transfer* transfer) {
    return reinterpret_cast<TransferState*>(reinterpret_cast<std::uint8_t*>(transfer) -
                                            kStateSpace);
}

// Guards the lists and counters below. unref takes it as well, so no device may be released while
// it is held.
std::mutex registryLock;
// Never destroyed: like libusb's own lists they keep devices and open handles reachable, so a
// program that leaves a handle open is not blamed for its device by LeakSanitizer.
std::vector<libusb_device*>& registry = *new std::vector<libusb_device*>; // one reference each
// Handles between open and close.
std::vector<libusb_device_handle*>& openHandles = *new std::vector<libusb_device_handle*>;
std::vector<libusb_device*>& liveDevices = *new std::vector<libusb_device*>; // until unreferenced
// Shared by callers that pass a null context, and counted by defaultContextUsers, as each of them
// calls init and exit.
libusb_context* defaultContext = nullptr;
int defaultContextUsers = 0;
// Counts the default context too. When it falls to 0, libusb_exit lets go of the registry.
int liveContexts = 0;

// The top bit of an endpoint address gives the direction: set for IN, clear for OUT. These
// addresses appear in the descriptors and in pipeIndex.
constexpr std::uint8_t kEndpointIn = 0x81;
constexpr std::uint8_t kEndpointOut = 0x02;
constexpr std::uint8_t kEndpointEvent = 0x83;
constexpr int kEventPacketSize = 28;

// Index into Link::pipes, or -1 for an address the phone does not have. The control pipe 0 has no
// address here, so a bulk call cannot reach it.
int pipeIndex(unsigned char endpoint) {
    switch (endpoint) {
    case kEndpointIn:
        return 1;
    case kEndpointOut:
        return 2;
    case kEndpointEvent:
        return 3;
    default:
        return -1;
    }
}

// Can still be null, when no one has called libusb_init with a null context.
libusb_context* contextOf(libusb_context* ctx) {
    return ctx ? ctx : defaultContext;
}

// fetch_sub returns the count before the drop, so 1 means this was the last reference. The
// responder is ended first, then the device leaves the live list, then it is freed. Must be called
// without registryLock, which is taken here.
void unref(libusb_device* dev) {
    if (dev && dev->refs.fetch_sub(1) == 1) {
        if (dev->link)
            dev->link->end();
        {
            std::lock_guard guard(registryLock);
            std::erase(liveDevices, dev);
        }
        delete dev;
    }
}

// The folder of the shared library that contains this function. The library preloaded into the
// responder is expected beside it.
fs::path ownFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname)
        return {};
    return fs::path(info.dli_fname).parent_path();
}

// An explicit choice in the environment wins, then the search path, then two usual places. The
// bare name at the end is not searched for by posix_spawn, so the start normally fails and is
// traced.
std::string responderProgram() {
    if (const char* chosen = std::getenv("FERRILY_RIG_UMTPRD"))
        return chosen;
    if (const char* path = std::getenv("PATH")) {
        std::string list = path;
        std::size_t start = 0;
        // For /a:/b the entries end at 2 and 5, and start moves from 0 to 3 to 6, past the size of
        // 5. The comparison includes the size so that a last, empty entry is looked at too.
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            const fs::path candidate = fs::path(list.substr(start, end - start)) / "umtprd";
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
            start = end + 1;
        }
    }
    for (const char* candidate : {"/usr/sbin/umtprd", "/usr/bin/umtprd"}) {
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    return "umtprd";
}

// The event travels as the kernel's own struct, which is what a reader of ep0 gets from
// functionfs.
void sendEvent(Pipe& pipe, std::uint32_t seq, const usb_functionfs_event& event) {
    sendMessage(pipe, RIG_MSG_EVENT, seq, &event, sizeof event);
}

// Starts this phone's responder with the device ends of four fresh socket pairs as ep0..ep3.
std::shared_ptr<Link> startResponder(libusb_device* dev) {
    // Read again because the phone may have been unplugged or reset since it was listed. Another
    // device number means another enumeration, and this one gets no responder.
    const auto fresh = ferrily::rig::readPhone(dev->rigDir, dev->record.name);
    if (!fresh || !fresh->present || fresh->devnum != dev->record.devnum)
        return nullptr;
    const PhoneRecord& record = *fresh;
    const fs::path config = ferrily::rig::writeResponderConfig(dev->rigDir, record);
    const fs::path folder = ferrily::rig::phoneDir(dev->rigDir, record.name);

    auto link = std::make_shared<Link>();
    // Derived from rig and phone, so end can find and remove the queue by the same key.
    link->queueKey = ferrily::rig::messageQueueKey(dev->rigDir, record.name);
    int deviceEnds[4];
    for (int i = 0; i < 4; ++i) {
        int pair[2];
        // This socket type keeps message borders and order. Close-on-exec keeps the ends out of
        // other children, which would otherwise hold the stream open after the responder died.
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
            // The device ends made so far are closed by hand; the host ends belong to the link,
            // whose destructor closes them.
            for (int j = 0; j < i; ++j)
                ::close(deviceEnds[j]);
            return nullptr;
        }
        // Asks for room for several full messages in each direction.
        const int bufferSize = 4 * RIG_MAX_PAYLOAD;
        for (const int end : pair) {
            ::setsockopt(end, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
            ::setsockopt(end, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
        }
        link->pipes[i].fd = pair[0];
        // Out of the way of the numbers they take in the child.
        deviceEnds[i] = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 64);
        ::close(pair[1]);
    }
    // Each pipe needs its real packet size, since readIn tells the end of a transfer by it.
    link->pipes[0].packetSize = 64;
    link->pipes[1].packetSize = record.packetSize;
    link->pipes[2].packetSize = record.packetSize;
    link->pipes[3].packetSize = kEventPacketSize;
    link->pipes[3].acknowledges = false;

    const std::string program = responderProgram();
    // The preloaded library stands between the responder and its endpoint files.
    const std::string preload = "LD_PRELOAD=" + (ownFolder() / "libferrily_rig_ffs.so").string();
    const std::string ffs = "FERRILY_RIG_FFS=" + (folder / "ffs").string();
    const std::string key = "FERRILY_RIG_MSGKEY=" + std::to_string(link->queueKey);
    const std::string packet = "FERRILY_RIG_PACKET=" + std::to_string(record.packetSize);
    std::vector<std::string> keep;
    // Copies the host's environment without the entries set anew below, as a doubled name would
    // leave it open which one counts. LD_LIBRARY_PATH is dropped and not replaced.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text = *entry;
        if (text.starts_with("LD_PRELOAD=") || text.starts_with("LD_LIBRARY_PATH=") ||
            text.starts_with("FERRILY_RIG_FFS=") || text.starts_with("FERRILY_RIG_MSGKEY=") ||
            text.starts_with("FERRILY_RIG_PACKET="))
            continue;
        keep.emplace_back(text);
    }
    keep.push_back(preload);
    keep.push_back(ffs);
    keep.push_back(key);
    keep.push_back(packet);
    // These pointers lead into the strings of keep, so nothing may be added to keep from here
    // until the spawn.
    std::vector<char*> env;
    for (std::string& entry : keep)
        env.push_back(entry.data());
    env.push_back(nullptr);
    const std::string configText = config.string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("-conf"),
                               const_cast<char*>(configText.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string log = (folder / "umtprd.log").string();
    // Appended to, so the output of earlier responders of this phone remains.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A descriptor made by dup2 is open across exec, unlike its source. So the child keeps exactly
    // the four numbers that start at RIG_FIRST_FD, and the high ones close by themselves.
    for (int i = 0; i < 4; ++i)
        posix_spawn_file_actions_adddup2(&actions, deviceEnds[i], RIG_FIRST_FD + i);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    // An empty mask, so signals the host has blocked are not blocked in the responder. The
    // attribute takes a copy, which is why the set can be reused below.
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    // Ignored signals would be inherited through exec; these four go back to their default action.
    sigaddset(&signals, SIGPIPE);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn returns the error number itself and does not report through errno.
    const int failed =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Closed whether or not the start worked. If the host kept these ends, it would not see the
    // stream end when the responder dies.
    for (const int end : deviceEnds)
        ::close(end);
    if (failed != 0) {
        trace("cannot start %s: %s", program.c_str(), std::strerror(failed));
        return nullptr;
    }
    link->pid = pid;
    std::error_code error;
    // One file per running responder, so that others can find the processes of a rig.
    fs::create_directories(folder / "pids", error);
    link->pidFile = folder / "pids" / std::to_string(pid);
    if (FILE* file = std::fopen(link->pidFile.c_str(), "w"))
        std::fclose(file);
    trace("started responder %d for %s", pid, record.name.c_str());

    // The host has configured the device: the function is bound and enabled.
    usb_functionfs_event event{};
    // The order is that of a real gadget: first bound, then enabled. Both carry sequence number 0,
    // which no class request uses.
    event.type = FUNCTIONFS_BIND;
    sendEvent(link->pipes[0], 0, event);
    event.type = FUNCTIONFS_ENABLE;
    sendEvent(link->pipes[0], 0, event);
    return link;
}

// The device leaves the bus: its record says so and its sysfs entry goes.
void unplug(libusb_device* dev) {
    // The exchange lets one caller through, even when several threads notice the loss at once.
    if (dev->gone.exchange(true))
        return;
    trace("unplug %s", dev->record.name.c_str());
    std::shared_ptr<Link> link;
    {
        // Only the pointer is taken under the lock. end waits for a process to die, and other
        // threads should not be held up by that.
        std::lock_guard guard(dev->lock);
        link = dev->link;
    }
    if (link)
        link->end();
    // Read, change and write have to happen under one lock, as other processes of the rig edit the
    // same record.
    ferrily::rig::RigLock rigLock(dev->rigDir);
    if (auto record = ferrily::rig::readPhone(dev->rigDir, dev->record.name)) {
        // If the phone was plugged in again meanwhile, the record describes a newer enumeration
        // and is left alone.
        if (record->devnum == dev->record.devnum && record->present) {
            record->present = false;
            ferrily::rig::writePhone(dev->rigDir, *record);
            ferrily::rig::syncSysfs(dev->rigDir, *record);
        }
    }
}

// The running responder, started on first use; none once the device is gone.
std::shared_ptr<Link> linkOf(libusb_device* dev) {
    if (dev->gone)
        return nullptr;
    // Held across the start, so two threads that arrive together get one responder.
    std::lock_guard guard(dev->lock);
    if (dev->link && dev->link->down) {
        // The responder ended by itself: to the host that is the phone leaving.
        dev->gone = true;
        return nullptr;
    }
    // A start that fails marks the device as gone, so later calls report a lost device and do not
    // try again.
    if (!dev->link) {
        dev->link = startResponder(dev);
        if (!dev->link)
            dev->gone = true;
    }
    return dev->link;
}

// libusb opens the device node read-write, which fails for a user udev gave no access. Tests run
// as root too, where the kernel lets every open through, so a node without any write permission
// counts as refused as well.
bool nodeRefuses(const libusb_device* dev) {
    const fs::path node = ferrily::rig::nodePath(dev->rigDir, dev->record);
    struct stat status {};
    // A node that is not there is no sign of missing rights, so it does not count as a refusal.
    if (::stat(node.c_str(), &status) != 0)
        return false;
    // The mask covers the write bits of owner, group and others.
    if ((status.st_mode & 0222) == 0)
        return true;
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    // Just the two errors about rights count. Any other failure to open lets the caller go on.
    return errno == EACCES || errno == EPERM;
}

// A rig holder keeps a shared lock on the node while it lives; an exclusive try fails then, as
// a claim does while another program has the interface.
bool heldElsewhere(const libusb_device* dev) {
    const fs::path node = ferrily::rig::nodePath(dev->rigDir, dev->record);
    const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Not blocking, so a held lock answers at once. If the try succeeds, closing the descriptor
    // gives the lock back.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// The check at the head of most calls: false for a null handle and after the device has left the
// bus.
bool usable(libusb_device_handle* handle) {
    return handle && handle->dev && !handle->dev->gone;
}

// Slows a transfer to the record's rate by sleeping after it. A rate of 0 or less means no limit.
void pace(libusb_device* dev, int bytes) {
    if (dev->record.bytesPerSecond <= 0 || bytes <= 0)
        return;
    Clock::time_point until;
    {
        std::lock_guard guard(dev->rateLock);
        // Oversleeping is paid back from a short credit, so the rate holds over many small
        // transfers; an idle link does not bank more than that.
        const auto now = Clock::now();
        const auto credit = std::chrono::milliseconds(20);
        if (dev->nextFree < now - credit)
            dev->nextFree = now - credit;
        // At 1,000,000 bytes per second, 50,000 bytes book 50 ms. After an idle time the booking
        // starts 20 ms in the past, so the sleep is about 30 ms.
        dev->nextFree += std::chrono::nanoseconds(static_cast<std::int64_t>(
            static_cast<double>(bytes) * 1e9 / static_cast<double>(dev->record.bytesPerSecond)));
        // The sleep happens outside the lock, so another thread can book its own share behind this
        // one.
        until = dev->nextFree;
    }
    std::this_thread::sleep_until(until);
}

constexpr std::uint16_t kCommand = 1;
constexpr std::uint16_t kData = 2;
constexpr std::uint16_t kResponse = 3;
constexpr std::uint16_t kGetObjectHandles = 0x1007;
constexpr std::uint16_t kGetObjectInfo = 0x1008;
constexpr std::uint16_t kGetObjectPropList = 0x9805;
constexpr std::uint16_t kOk = 0x2001;
constexpr std::uint16_t kGeneralError = 0x2002;

// The top byte is widened before the shift, since shifting it as a signed int could overflow.
std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Builds one MTP container: total length, type, code, transaction id, then parameters and payload.
// The length includes the 12-byte header, so a command with three parameters is 24 bytes, a size
// onHostWrite tests for.
std::vector<std::uint8_t> container(std::uint16_t type, std::uint16_t code, std::uint32_t tid,
                                    const std::vector<std::uint32_t>& params,
                                    const std::vector<std::uint8_t>& payload = {}) {
    std::vector<std::uint8_t> out;
    put32(out, static_cast<std::uint32_t>(12 + 4 * params.size() + payload.size()));
    out.push_back(static_cast<std::uint8_t>(type));
    out.push_back(static_cast<std::uint8_t>(type >> 8));
    out.push_back(static_cast<std::uint8_t>(code));
    out.push_back(static_cast<std::uint8_t>(code >> 8));
    put32(out, tid);
    for (const std::uint32_t param : params)
        put32(out, param);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The preset code is what stands if no response fills it in.
struct Answer {
    std::uint16_t code = kGeneralError;
    std::vector<std::uint8_t> data; // the data phase's payload, header removed
};

// One whole transaction with the responder, as the host would make it.
std::optional<Answer> ask(Link& link, std::uint16_t code, std::uint32_t tid,
                          const std::vector<std::uint32_t>& params, const Deadline& deadline) {
    Pipe& out = link.pipes[pipeIndex(kEndpointOut)];
    Pipe& in = link.pipes[pipeIndex(kEndpointIn)];
    // Carries the transaction id of the host's own request, as the responder's side of that
    // request.
    const std::vector<std::uint8_t> command = container(kCommand, code, tid, params);
    int sent = 0;
    {
        std::lock_guard guard(out.lock);
        if (writeOut(out, command.data(), static_cast<int>(command.size()), sent, deadline) !=
            LIBUSB_SUCCESS)
            return std::nullopt;
    }
    // Kept until the response is in, so a host read on another thread cannot take part of this
    // answer.
    std::lock_guard guard(in.lock);
    std::vector<std::uint8_t> bytes;
    // A multiple of the usual packet sizes, so that a long data phase does not end in an overflow.
    std::vector<std::uint8_t> block(64 * 1024);
    Answer answer;
    // A data phase (possibly longer than one read), then the response.
    for (;;) {
        int got = 0;
        if (readIn(in, block.data(), static_cast<int>(block.size()), got, deadline) !=
            LIBUSB_SUCCESS)
            return std::nullopt;
        bytes.insert(bytes.end(), block.begin(), block.begin() + got);
        // The length field tells how long the container is; until that much is here, reading goes
        // on.
        if (bytes.size() < 12 || bytes.size() < le32(bytes.data()))
            continue;
        const std::uint16_t type = le16(bytes.data() + 4);
        const std::size_t length = le32(bytes.data());
        // The data phase is cut off the front. What follows it, now or after another read, has to
        // be the response.
        if (type == kData) {
            answer.data.assign(bytes.begin() + 12, bytes.begin() + static_cast<long>(length));
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(length));
            if (bytes.empty())
                continue;
        }
        if (le16(bytes.data() + 4) != kResponse)
            return std::nullopt;
        answer.code = le16(bytes.data() + 6);
        return answer;
    }
}

// The host's next reads get these as device writes, with a ZLP after a data phase that fills
// its last packet.
void queueOwn(Pipe& in, const std::vector<std::uint8_t>& data,
              const std::vector<std::uint8_t>& reply) {
    std::lock_guard guard(in.lock);
    // A request without a data phase gets its response alone. A container of, say, 1024 bytes
    // fills its packets exactly, and without the empty write the host would read the response as
    // part of the data.
    if (!data.empty()) {
        in.queued.emplace_back(kOwnWrite, data);
        if (data.size() % static_cast<std::size_t>(in.packetSize) == 0)
            in.queued.emplace_back(kOwnWrite, std::vector<std::uint8_t>());
    }
    in.queued.emplace_back(kOwnWrite, reply);
}

// Bytes one property value of this MTP data type takes, or 0 when unknown or cut short.
std::size_t valueSize(std::uint16_t type, const std::uint8_t* at, std::size_t left) {
    // A string is a count byte and two bytes per character, so a count of 3 takes 7 bytes. The
    // bounds check comes first, as the length is read from the data itself.
    if (type == 0xFFFF)
        return left >= 1 && 1 + 2 * std::size_t{at[0]} <= left ? 1 + 2 * std::size_t{at[0]} : 0;
    // The low bits name the element type, 1 to 10, in signed and unsigned pairs of growing width.
    // The 0x4000 bit marks an array with a 4-byte count in front: type 0x4004 with 3 elements
    // takes 4 + 3 * 2 = 10 bytes.
    const std::uint16_t base = type & 0x0FFF;
    if (base == 0 || base > 0x000A)
        return 0;
    const std::size_t one = base <= 2 ? 1 : base <= 4 ? 2 : base <= 6 ? 4 : base <= 8 ? 8 : 16;
    const std::size_t size = (type & 0x4000) ? (left >= 4 ? 4 + one * le32(at) : 0) : one;
    return size <= left ? size : 0;
}

// The elements of one property out of a property list's payload (its count first).
bool takeProperty(const std::vector<std::uint8_t>& list, std::uint32_t property,
                  std::vector<std::uint8_t>& out, std::uint32_t& taken) {
    if (list.size() < 4)
        return false;
    const std::uint32_t count = le32(list.data());
    // Behind the count, each element has 8 bytes of handle, property and type, followed by its
    // value.
    std::size_t at = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + 8 > list.size())
            return false;
        const std::size_t value =
            valueSize(le16(list.data() + at + 6), list.data() + at + 8, list.size() - at - 8);
        // The next element starts where this value ends, so one value of unknown size makes the
        // rest unreadable and the whole list fails.
        if (value == 0)
            return false;
        // 0xFFFFFFFF asks for all properties. Elements are copied as they are, with the handle
        // they carry.
        if (property == 0xFFFFFFFFu || le16(list.data() + at + 4) == property) {
            out.insert(out.end(), list.begin() + static_cast<long>(at),
                       list.begin() + static_cast<long>(at + 8 + value));
            // Adds to the caller's count, which runs over all children of a folder.
            ++taken;
        }
        at += 8 + value;
    }
    return true;
}

// The PTP string at `at` of a dataset (its length byte first), or 0 when cut short.
std::size_t stringSize(const std::vector<std::uint8_t>& data, std::size_t at) {
    if (at >= data.size())
        return 0;
    // An empty string still takes its one length byte, so 0 is free to mean that the string is cut
    // short.
    const std::size_t size = 1 + 2 * std::size_t{data[at]};
    return at + size <= data.size() ? size : 0;
}

// One element of a property list: handle, property, data type, then the value's bytes.
void putElement(std::vector<std::uint8_t>& out, std::uint32_t handle, std::uint16_t property,
                std::uint16_t type, const std::uint8_t* value, std::size_t size) {
    put32(out, handle);
    out.push_back(static_cast<std::uint8_t>(property));
    out.push_back(static_cast<std::uint8_t>(property >> 8));
    out.push_back(static_cast<std::uint8_t>(type));
    out.push_back(static_cast<std::uint8_t>(type >> 8));
    out.insert(out.end(), value, value + size);
}

constexpr std::uint16_t kGetObjectPropValue = 0x9803;
constexpr std::uint16_t kObjectFormat = 0xDC02;
constexpr std::uint16_t kObjectSize = 0xDC04;
constexpr std::uint16_t kObjectFileName = 0xDC07;
constexpr std::uint16_t kDateModified = 0xDC09;

// A property the object info holds as the responder's property list gives it (name, date,
// format, and the size, 64-bit from its own property past 4 GiB). False for others.
bool propertyFromInfo(const Link::Child& child, std::uint16_t property,
                      std::vector<std::uint8_t>& out) {
    const std::vector<std::uint8_t>& info = child.info;
    // The fixed-size fields of an object info take 52 bytes; the file name's length byte comes
    // next. Callers must pass a dataset of at least 53 bytes, as answerChildren makes sure.
    constexpr std::size_t nameAt = 52;
    if (property == kObjectFormat) {
        // The format is the two bytes at offset 4, passed on as an unsigned 16-bit value.
        putElement(out, child.id, property, 0x0004, info.data() + 4, 2);
        return true;
    }
    if (property == kObjectSize) {
        // Written byte by byte, low byte first, whatever the byte order of the machine.
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<std::uint8_t>(child.size >> (8 * i));
        putElement(out, child.id, property, 0x0008, bytes, sizeof bytes);
        return true;
    }
    // The strings follow each other without an index, so each is found by the size of those before
    // it. The name a.jpg takes 1 + 2 * 6 = 13 bytes with its final zero, so the capture date
    // starts at 65.
    const std::size_t name = stringSize(info, nameAt);
    if (property == kObjectFileName) {
        putElement(out, child.id, property, 0xFFFF, info.data() + nameAt, name);
        return true;
    }
    if (property == kDateModified) {
        // The capture date is measured just to get past it to the date of modification.
        const std::size_t captured = stringSize(info, nameAt + name);
        const std::size_t modified = stringSize(info, nameAt + name + captured);
        putElement(out, child.id, property, 0xFFFF, info.data() + nameAt + name + captured,
                   modified);
        return true;
    }
    return false;
}

// The handles of a GetObjectHandles answer's payload.
std::vector<std::uint32_t> handlesIn(const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint32_t> handles;
    // The count comes from the data, so the loop also stops where the payload ends.
    const std::size_t count = payload.size() >= 4 ? le32(payload.data()) : 0;
    for (std::size_t at = 4; at + 4 <= payload.size() && handles.size() < count; at += 4)
        handles.push_back(le32(payload.data() + at));
    return handles;
}

// GetObjectHandles of a folder, passed on to the responder and its answer to the host as it
// came, the handles kept for a depth-1 property list of that folder next: a phone answering
// that one from what it just listed spares the rig a second walk of the folder, which umtprd
// makes in time quadratic in its size.
void answerHandles(Link& link, const std::uint8_t* command) {
    // Parameters follow the 12-byte header: storage at 12, format at 16, folder at 20. onHostWrite
    // has checked the length of 24.
    const std::uint32_t tid = le32(command + 8);
    const std::uint32_t folder = le32(command + 20);
    Pipe& in = link.pipes[pipeIndex(kEndpointIn)];
    const std::optional<Answer> answer =
        ask(link, kGetObjectHandles, tid, {le32(command + 12), le32(command + 16), folder},
            deadlineAfter(20000));
    // The responder's own refusal goes to the host unchanged. When there was no answer at all, the
    // host gets a general error.
    if (!answer || answer->code != kOk) {
        queueOwn(in, {}, container(kResponse, answer ? answer->code : kGeneralError, tid, {}));
        return;
    }
    // Kept until the next request: onHostWrite clears it for every command that follows.
    link.handlesOf = folder;
    link.handles = handlesIn(answer->data);
    queueOwn(in, container(kData, kGetObjectHandles, tid, {}, answer->data),
             container(kResponse, kOk, tid, {}));
}

// GetObjectPropList of depth 1 on a folder, which umtprd answers for the folder alone: answered
// from the responder's own answers, its children's handles and each child's object info, as one
// request on the host's side. umtprd finds an object by walking all of them, once per property
// of a list, so a child is asked for its object info, one walk, and for its whole property list
// only when a property beyond the info is wanted. What is learnt is kept for the host's next
// requests for the same folder; any other request drops it. Each of these asks gets its own
// timeout, as a phone's time to build the answer is not the host's to wait for per packet.
// lowSizes: the object info holds the low 32 bits of a size past 4 GiB (umtprd's own), so each
// file's size is its property's.
void answerChildren(Link& link, const std::uint8_t* command, bool lowSizes) {
    // The parameters are read at their fixed places; onHostWrite has checked that the command is
    // at least 32 bytes and asks for depth 1.
    const std::uint32_t tid = le32(command + 8);
    const std::uint32_t folder = le32(command + 12);
    const std::uint32_t format = le32(command + 16);
    const std::uint32_t property = le32(command + 20);
    const std::uint32_t group = le32(command + 24);
    constexpr unsigned int askTimeoutMs = 20000;
    Pipe& in = link.pipes[pipeIndex(kEndpointIn)];
    // Forgets the children as well, so a list that broke off halfway is not taken for a full one
    // by the next request.
    const auto fail = [&](const std::optional<Answer>& answer) {
        link.children.clear();
        link.childrenOf = 0;
        queueOwn(in, {}, container(kResponse, answer ? answer->code : kGeneralError, tid, {}));
    };
    // The property is left out on purpose of this comparison: a host that asks for all names, then
    // all sizes, then all dates of a folder causes one walk.
    const bool kept =
        link.childrenOf == folder && link.childrenFormat == format && link.childrenGroup == group;
    if (!kept) {
        link.children.clear();
        std::vector<std::uint32_t> handles;
        // The host listed this folder in the request just before, so its handles need not be asked
        // for again.
        if (link.handlesOf == folder) {
            handles = link.handles;
        } else {
            // umtprd lists handles of one storage only: the folder's own.
            const std::optional<Answer> info =
                ask(link, kGetObjectInfo, tid, {folder}, deadlineAfter(askTimeoutMs));
            if (!info || info->code != kOk || info->data.size() < 4)
                return fail(info);
            // The first four bytes of the folder's object info are its storage id.
            const std::optional<Answer> answer =
                ask(link, kGetObjectHandles, tid, {le32(info->data.data()), 0, folder},
                    deadlineAfter(askTimeoutMs));
            if (!answer || answer->code != kOk || answer->data.size() < 4)
                return fail(answer);
            handles = handlesIn(answer->data);
        }
        for (const std::uint32_t id : handles) {
            Link::Child child;
            child.id = id;
            std::optional<Answer> childInfo =
                ask(link, kGetObjectInfo, tid, {child.id}, deadlineAfter(askTimeoutMs));
            // The 52 fixed bytes and the name's length byte are the least propertyFromInfo can
            // work with.
            if (!childInfo || childInfo->code != kOk || childInfo->data.size() < 53)
                return fail(childInfo);
            child.info = std::move(childInfo->data);
            // The 32-bit size field at offset 8, replaced below when it cannot be the true size.
            child.size = le32(child.info.data() + 8);
            // 0x3001 is the format code of a folder, which has no size worth a second request.
            const bool file = le16(child.info.data() + 4) != 0x3001;
            // All bits set means the size does not fit in 32 bits.
            if (child.size == 0xFFFFFFFFu || (lowSizes && file)) {
                const std::optional<Answer> size =
                    ask(link, kGetObjectPropValue, tid, {child.id, kObjectSize},
                        deadlineAfter(askTimeoutMs));
                if (!size || size->code != kOk || size->data.size() != 8)
                    return fail(size);
                // The two halves are joined low part first: 5 GiB arrives as 0x40000000 and 1.
                child.size = le32(size->data.data()) |
                             static_cast<std::uint64_t>(le32(size->data.data() + 4)) << 32;
            }
            link.children.push_back(std::move(child));
        }
        // Set after the last child, so the key never names an unfinished list.
        link.childrenOf = folder;
        link.childrenFormat = format;
        link.childrenGroup = group;
    }
    std::vector<std::uint8_t> elements;
    std::uint32_t total = 0;
    for (Link::Child& child : link.children) {
        // The range is checked before the value is narrowed to 16 bits; 0x1DC04 would otherwise
        // pass as 0xDC04. A request for all properties goes past this to the full list.
        if (property != 0xFFFFFFFFu && property <= 0xFFFF &&
            propertyFromInfo(child, static_cast<std::uint16_t>(property), elements)) {
            ++total;
            continue;
        }
        // Asked for once per child and then kept, so further properties of the same folder need no
        // new request.
        if (child.props.empty()) {
            std::optional<Answer> props =
                ask(link, kGetObjectPropList, tid, {child.id, format, 0xFFFFFFFFu, group, 0},
                    deadlineAfter(askTimeoutMs));
            if (!props || props->code != kOk || props->data.size() < 4)
                return fail(props);
            child.props = std::move(props->data);
        }
        // False means the child's list could not be read to its end. A child that merely lacks the
        // property adds nothing and is no error.
        if (!takeProperty(child.props, property, elements, total))
            return fail(std::nullopt);
    }
    std::vector<std::uint8_t> payload;
    // The list opens with the number of elements. That can differ from the number of children, as
    // one child may add several or none.
    put32(payload, total);
    payload.insert(payload.end(), elements.begin(), elements.end());
    queueOwn(in, container(kData, kGetObjectPropList, tid, {}, payload),
             container(kResponse, kOk, tid, {}));
}

// GetThumb, which umtprd does not serve: the object's path from its object info and its
// parents', then the thumbnail tests/rig/thumbnails.h finds for it, or NoThumbnailPresent.
constexpr std::uint16_t kGetThumb = 0x100A;
constexpr std::uint16_t kNoThumbnailPresent = 0x2010;

void answerThumb(libusb_device* dev, Link& link, const std::uint8_t* command) {
    const std::uint32_t tid = le32(command + 8);
    Pipe& in = link.pipes[pipeIndex(kEndpointIn)];
    const fs::path phone = ferrily::rig::phoneDir(dev->rigDir, dev->record.name);
    // Read for each request, so a test can change the settings while a session is open.
    const ferrily::rig::ThumbKnobs knobs = ferrily::rig::readThumbKnobs(phone);
    // The wait comes before the refusal below, so a phone can be slow and without thumbnails at
    // once.
    if (knobs.delayMicros > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(knobs.delayMicros));
    const auto refuse = [&](std::uint16_t code) {
        queueOwn(in, {}, container(kResponse, code, tid, {}));
    };
    if (knobs.none)
        return refuse(kNoThumbnailPresent);
    std::vector<std::string> names;
    std::uint32_t id = le32(command + 12);
    std::uint32_t storage = 0;
    // Climbs from the object to the top of its storage, collecting names on the way. A parent of 0
    // or 0xFFFFFFFF is the top.
    for (int depth = 0; id != 0 && id != 0xFFFFFFFFu; ++depth) {
        const std::optional<Answer> info =
            ask(link, kGetObjectInfo, tid, {id}, deadlineAfter(20000));
        // The depth limit stops the climb should the parents form a ring.
        if (!info || info->code != kOk || info->data.size() < 53 || depth > 64)
            return refuse(info ? info->code : kGeneralError);
        const std::vector<std::uint8_t>& data = info->data;
        std::string name;
        // The count includes the final zero, which the loop leaves out: a count of 6 gives the
        // five characters of a.jpg. The low byte of each pair is taken.
        const std::size_t chars = data[52];
        for (std::size_t i = 0; i + 1 < chars && 53 + 2 * i + 1 < data.size(); ++i)
            name.push_back(static_cast<char>(data[53 + 2 * i])); // the rig's names are ASCII
        names.push_back(name);
        // The steps of the climb stay in one storage, so the value from the last one serves as
        // well as the first.
        storage = le32(data.data());
        // The parent's handle is at offset 38 of the object info.
        id = le32(data.data() + 38);
    }
    fs::path inStorage;
    // The names were collected from the object upwards, so they are joined from the back.
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        inStorage /= *name;
    // 0x00020001 is the id of the card; other ids belong to the internal storage.
    const fs::path root = storage == 0x00020001u ? phone / "card" : phone / "storage";
    const std::optional<std::vector<std::uint8_t>> thumb =
        ferrily::rig::thumbnailOf(phone, root, inStorage);
    if (!thumb)
        return refuse(kNoThumbnailPresent);
    queueOwn(in, container(kData, kGetThumb, tid, {}, *thumb), container(kResponse, kOk, tid, {}));
}

// MTP requests hosts in this process made, by operation code, for tests that count them.
std::mutex requestsLock;
std::map<std::uint16_t, long long> requestsMade;

// Looks at a host write on the bulk OUT pipe: a command pays the phone's time per request, and
// a depth-1 property list of a folder is answered here. True when it was answered here.
bool onHostWrite(libusb_device* dev, Link& link, const std::uint8_t* data, int length) {
    {
        std::lock_guard guard(dev->rateLock);
        // While a data phase is running, its bytes are file content and are not searched for
        // commands, whatever they look like. A container of 1000 bytes whose first write has 512
        // leaves 488 to skip.
        if (dev->outDataLeft > 0) {
            dev->outDataLeft -= std::min<std::int64_t>(dev->outDataLeft, length);
            return false;
        }
        if (length >= 12 && le16(data + 4) == kData)
            dev->outDataLeft = std::max<std::int64_t>(0, le32(data) - length);
    }
    // A command must come whole in one write, with a length field equal to that write.
    if (length < 12 || le16(data + 4) != kCommand ||
        le32(data) != static_cast<std::uint32_t>(length))
        return false;
    const std::uint16_t code = le16(data + 6);
    {
        std::lock_guard guard(requestsLock);
        ++requestsMade[code];
    }
    // Slept on the host's thread before the command is passed on, so it delays the request as a
    // slow phone would. Object info requests pay an extra share.
    std::int64_t delay = dev->record.requestDelayMicros;
    if (code == kGetObjectInfo)
        delay += dev->record.objectInfoDelayMicros;
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
    const std::uint32_t folder = length >= 32 ? le32(data + 12) : 0;
    // Takes over just for a real folder, and just when the record asks for child lists; 0 and
    // 0xFFFFFFFF are the top and all objects.
    if (code == kGetObjectPropList && length >= 32 && dev->record.childLists &&
        le32(data + 28) == 1 && folder != 0 && folder != 0xFFFFFFFFu) {
        answerChildren(link, data,
                       ferrily::rig::readAndroidKnobs(dev->rigDir, dev->record.name).lowSizes);
        // The kept handles serve one property list. The children learnt from them stay for the
        // next request.
        link.handlesOf = 0;
        return true;
    }
    // Any other command may change the folder, so nothing learnt before it is kept.
    link.children.clear();
    link.childrenOf = 0;
    link.handlesOf = 0;
    // A header and one parameter, the object's handle, make 16 bytes.
    if (code == kGetThumb && length == 16) {
        answerThumb(dev, link, data);
        return true;
    }
    // A folder's handles of one storage, any format: the only ones a children answer follows.
    if (code == kGetObjectHandles && length == 24 && dev->record.childLists &&
        le32(data + 12) != 0xFFFFFFFFu && le32(data + 16) == 0 && le32(data + 20) != 0 &&
        le32(data + 20) != 0xFFFFFFFFu) {
        answerHandles(link, data);
        return true;
    }
    return false;
}

// Runs one transfer on a data endpoint, counting bulk bytes against the unplug budget.
fs::path wedgedMark(const libusb_device* dev) {
    // A file in the phone's folder, so the wedge outlives this device object and is seen by other
    // processes when they list the phone.
    return ferrily::rig::phoneDir(dev->rigDir, dev->record.name) / "wedged";
}

// Each bulk timeout a host uses, once per device: what the long-timeout flag would change.
void noteTimeout(libusb_device* dev, unsigned int timeout) {
    {
        // Covers the set alone; the log file is written after it is released.
        std::lock_guard guard(dev->callsLock);
        if (!dev->timeoutsSeen.insert(timeout).second)
            return;
    }
    ferrily::rig::noteUsbCall(dev->rigDir, dev->record.name, "timeout " + std::to_string(timeout));
}

// A wedged phone takes nothing and sends nothing: the host's wait runs to its deadline.
int wedgedWait(libusb_device* dev, const Deadline& deadline) {
    // Looks every 20 ms whether the device has left meanwhile. Without a deadline that is the one
    // way out of this loop.
    while (!expired(deadline)) {
        if (dev->gone)
            return LIBUSB_ERROR_NO_DEVICE;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return LIBUSB_ERROR_TIMEOUT;
}

int transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
             int& done, const Deadline& deadline) {
    done = 0;
    if (!usable(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    const int index = pipeIndex(endpoint);
    if (index < 0)
        return LIBUSB_ERROR_IO;
    libusb_device* dev = handle->dev;
    // The event pipe is left out of the wedge, as it is of the budget and the pacing.
    if (index != 3 && dev->wedged)
        return wedgedWait(dev, deadline);
    const std::shared_ptr<Link> link = linkOf(dev);
    if (!link)
        return LIBUSB_ERROR_NO_DEVICE;
    const bool bulk = index != 3;
    int allowed = length;
    bool overBudget = false;
    // A negative budget means no limit. With a budget of 1000 and 900 bytes moved, a transfer of
    // 512 is allowed 100 bytes, and the phone then leaves.
    if (bulk && dev->record.unplugAfterBytes >= 0) {
        std::lock_guard guard(dev->rateLock);
        const std::int64_t left = dev->record.unplugAfterBytes - dev->bulkBytes;
        if (left < length) {
            allowed = static_cast<int>(std::max<std::int64_t>(left, 0));
            overBudget = true;
        }
    }
    if (overBudget && allowed == 0) {
        unplug(dev);
        return LIBUSB_ERROR_NO_DEVICE;
    }
    // A transfer cut by the budget is not looked at, as the command in it would not reach the
    // phone whole.
    if (index == pipeIndex(kEndpointOut) && !overBudget && onHostWrite(dev, *link, data, length)) {
        // The host sees its command as taken; the answer waits in the IN pipe for its next read.
        done = length;
        trace("ep %02x: %d bytes answered by the stand-in", endpoint, length);
        return LIBUSB_SUCCESS;
    }
    Pipe& pipe = link->pipes[index];
    int result;
    {
        std::lock_guard guard(pipe.lock);
        result = (endpoint & LIBUSB_ENDPOINT_IN) ? readIn(pipe, data, allowed, done, deadline)
                                                 : writeOut(pipe, data, allowed, done, deadline);
    }
    if (bulk) {
        {
            std::lock_guard guard(dev->rateLock);
            // Counts what was really moved, also when the transfer failed partway.
            dev->bulkBytes += done;
        }
        pace(dev, done);
    }
    trace("ep %02x: %d of %d bytes -> %d", endpoint, done, length, result);
    // Reaching the cut length is the moment the cable is pulled. done still tells the host how
    // much went through before.
    if (result == LIBUSB_ERROR_NO_DEVICE || (overBudget && done == allowed)) {
        unplug(dev);
        return LIBUSB_ERROR_NO_DEVICE;
    }
    return result;
}

// The raw 18 bytes of a device descriptor, 16-bit fields low byte first. The string numbers 1, 2
// and 3 are those stringAt answers. libusb_get_device_descriptor gives the same values as a
// struct, so a change here is needed there too.
std::vector<std::uint8_t> deviceDescriptor(const PhoneRecord& record) {
    return {18,
            LIBUSB_DT_DEVICE,
            0x00,
            0x02,
            0,
            0,
            0,
            64,
            static_cast<std::uint8_t>(record.vendorId & 0xff),
            static_cast<std::uint8_t>(record.vendorId >> 8),
            static_cast<std::uint8_t>(record.productId & 0xff),
            static_cast<std::uint8_t>(record.productId >> 8),
            0x40,
            0x04,
            1,
            2,
            3,
            1};
}

void putEndpoint(std::vector<std::uint8_t>& out, std::uint8_t address, std::uint8_t attributes,
                 int packet, std::uint8_t interval) {
    out.insert(out.end(), {7, LIBUSB_DT_ENDPOINT, address, attributes,
                           static_cast<std::uint8_t>(packet & 0xff),
                           static_cast<std::uint8_t>(packet >> 8), interval});
}

std::vector<std::uint8_t> configDescriptor(const PhoneRecord& record) {
    // Bytes 2 and 3 hold the total length and are filled in at the end, once the endpoints are
    // known.
    std::vector<std::uint8_t> out = {9, LIBUSB_DT_CONFIG, 0, 0, 1, 1, 0, 0x80, 250};
    // A charging phone shows one vendor-specific interface without endpoints, so a host finds
    // nothing to speak MTP to.
    if (record.charging) {
        out.insert(out.end(), {9, LIBUSB_DT_INTERFACE, 0, 0, 0, 0xff, 0xff, 0, 0});
    } else {
        out.insert(out.end(), {9, LIBUSB_DT_INTERFACE, 0, 0, 3, 6, 1, 1, 4});
        putEndpoint(out, kEndpointIn, LIBUSB_TRANSFER_TYPE_BULK, record.packetSize, 0);
        putEndpoint(out, kEndpointOut, LIBUSB_TRANSFER_TYPE_BULK, record.packetSize, 0);
        putEndpoint(out, kEndpointEvent, LIBUSB_TRANSFER_TYPE_INTERRUPT, kEventPacketSize, 6);
    }
    // For MTP this is 9 + 9 + 3 * 7 = 39 bytes, and 18 when charging.
    out[2] = static_cast<std::uint8_t>(out.size() & 0xff);
    out[3] = static_cast<std::uint8_t>(out.size() >> 8);
    return out;
}

// The descriptor and everything it points to in one allocation. config has to stay the first
// member, since the host gives back a pointer to it and that is cast to the block.
struct ConfigBlock {
    libusb_config_descriptor config;
    libusb_interface interface;
    libusb_interface_descriptor altsetting;
    libusb_endpoint_descriptor endpoints[3];
};

// Builds the parsed form of the same configuration. Its values must match configDescriptor, as a
// host can read either.
libusb_config_descriptor* makeConfig(const PhoneRecord& record) {
    auto* block = new ConfigBlock{};
    // Built just for its size, which is the total length to report.
    const std::vector<std::uint8_t> raw = configDescriptor(record);
    block->config.bLength = 9;
    block->config.bDescriptorType = LIBUSB_DT_CONFIG;
    block->config.wTotalLength = static_cast<std::uint16_t>(raw.size());
    block->config.bNumInterfaces = 1;
    block->config.bConfigurationValue = 1;
    block->config.bmAttributes = 0x80;
    block->config.MaxPower = 250;
    block->config.interface = &block->interface;
    block->interface.altsetting = &block->altsetting;
    block->interface.num_altsetting = 1;
    libusb_interface_descriptor& alt = block->altsetting;
    alt.bLength = 9;
    alt.bDescriptorType = LIBUSB_DT_INTERFACE;
    alt.endpoint = block->endpoints;
    // The endpoint count stays 0 from the zeroed block, so the endpoint array is not looked at.
    if (record.charging) {
        alt.bInterfaceClass = 0xff;
        alt.bInterfaceSubClass = 0xff;
        return &block->config;
    }
    alt.bNumEndpoints = 3;
    alt.bInterfaceClass = 6;
    alt.bInterfaceSubClass = 1;
    alt.bInterfaceProtocol = 1;
    alt.iInterface = 4;
    // The same three endpoints, in the same order, as in the raw descriptor.
    const struct {
        std::uint8_t address, attributes;
        int packet;
        std::uint8_t interval;
    } endpoints[3] = {{kEndpointIn, LIBUSB_TRANSFER_TYPE_BULK, record.packetSize, 0},
                      {kEndpointOut, LIBUSB_TRANSFER_TYPE_BULK, record.packetSize, 0},
                      {kEndpointEvent, LIBUSB_TRANSFER_TYPE_INTERRUPT, kEventPacketSize, 6}};
    for (int i = 0; i < 3; ++i) {
        libusb_endpoint_descriptor& endpoint = block->endpoints[i];
        endpoint.bLength = 7;
        endpoint.bDescriptorType = LIBUSB_DT_ENDPOINT;
        endpoint.bEndpointAddress = endpoints[i].address;
        endpoint.bmAttributes = endpoints[i].attributes;
        endpoint.wMaxPacketSize = static_cast<std::uint16_t>(endpoints[i].packet);
        endpoint.bInterval = endpoints[i].interval;
    }
    return &block->config;
}

std::optional<std::string> stringAt(const PhoneRecord& record, int index) {
    switch (index) {
    case 1:
        return record.manufacturer;
    case 2:
        return record.product;
    case 3:
        // The record can give the USB side a serial of its own; without one both are the same.
        return record.usbSerial.empty() ? record.serial : record.usbSerial;
    case 4:
        // The interface name exists just in file-transfer mode; no value leads to a stall in
        // standardRequest.
        if (!record.charging)
            return std::string("MTP");
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Widens each byte to a two-byte character, which is right for ASCII text.
std::vector<std::uint8_t> stringDescriptor(const std::string& text) {
    std::vector<std::uint8_t> out = {0, LIBUSB_DT_STRING};
    for (const char c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
        // The length must fit in one byte, so the text is cut at 254 bytes, which is 126
        // characters.
        if (out.size() >= 254)
            break;
    }
    out[0] = static_cast<std::uint8_t>(out.size());
    return out;
}

// Gives the host no more than it asked for. A host that reads just the first 9 bytes of a
// configuration learns the total length from them and asks again.
int reply(const std::vector<std::uint8_t>& bytes, unsigned char* data, std::uint16_t length) {
    const std::size_t size = std::min<std::size_t>(bytes.size(), length);
    if (size > 0 && data)
        std::memcpy(data, bytes.data(), size);
    return static_cast<int>(size);
}

// Standard requests, answered as the gadget's kernel side would.
int standardRequest(libusb_device_handle* handle, std::uint8_t requestType, std::uint8_t request,
                    std::uint16_t value, unsigned char* data, std::uint16_t length) {
    // Answered from the copy in the device, so descriptors need no running responder.
    const PhoneRecord& record = handle->dev->record;
    const bool in = requestType & LIBUSB_ENDPOINT_IN;
    switch (request) {
    case LIBUSB_REQUEST_GET_DESCRIPTOR: {
        // For descriptor requests the high byte of the value is the type and the low byte the
        // index.
        const int type = value >> 8;
        const int index = value & 0xff;
        if (type == LIBUSB_DT_DEVICE)
            return reply(deviceDescriptor(record), data, length);
        if (type == LIBUSB_DT_CONFIG && index == 0)
            return reply(configDescriptor(record), data, length);
        if (type == LIBUSB_DT_STRING) {
            // String 0 is the list of languages, here the single code 0x0409 for US English.
            if (index == 0)
                return reply({4, LIBUSB_DT_STRING, 0x09, 0x04}, data, length);
            if (const auto text = stringAt(record, index))
                return reply(stringDescriptor(*text), data, length);
        }
        // An unknown descriptor stalls, which is how a device says it has none.
        return LIBUSB_ERROR_PIPE;
    }
    case LIBUSB_REQUEST_GET_STATUS:
        return in ? reply({0, 0}, data, length) : LIBUSB_ERROR_PIPE;
    case LIBUSB_REQUEST_GET_CONFIGURATION:
        return reply({1}, data, length);
    case LIBUSB_REQUEST_GET_INTERFACE:
        return reply({0}, data, length);
    // These are taken without effect: the phone has one configuration and one setting, and nothing
    // to halt.
    case LIBUSB_REQUEST_CLEAR_FEATURE:
    case LIBUSB_REQUEST_SET_FEATURE:
    case LIBUSB_REQUEST_SET_CONFIGURATION:
    case LIBUSB_REQUEST_SET_INTERFACE:
        return 0;
    default:
        return LIBUSB_ERROR_PIPE;
    }
}

// A class request goes to the function as a SETUP event; its data stage comes back on ep0.
int classRequest(libusb_device_handle* handle, std::uint8_t requestType, std::uint8_t request,
                 std::uint16_t value, std::uint16_t index, unsigned char* data,
                 std::uint16_t length, unsigned int timeout) {
    const std::shared_ptr<Link> link = linkOf(handle->dev);
    if (!link)
        return LIBUSB_ERROR_NO_DEVICE;
    libusb_device* dev = handle->dev;
    // 0x64 is the still-image class's Cancel request, sent from host to device.
    if (request == 0x64 && !(requestType & LIBUSB_ENDPOINT_IN) &&
        ferrily::rig::readAndroidKnobs(dev->rigDir, dev->record.name).wedgeOnCancel) {
        // The request is taken, and the service behind it is gone until the user replugs.
        dev->wedged = true;
        // The mark lets a later listing of this phone start out wedged as well.
        std::ofstream(wedgedMark(dev)).put('1');
        trace("cancel wedged %s", dev->record.name.c_str());
        return length;
    }
    Pipe& pipe = link->pipes[0];
    // One control request at a time, as on a real control pipe.
    std::lock_guard guard(pipe.lock);
    // The event, its data and the responder's answer all carry this number.
    const std::uint32_t seq = ++pipe.nextSeq;
    usb_functionfs_event event{};
    event.type = FUNCTIONFS_SETUP;
    event.u.setup.bRequestType = requestType;
    event.u.setup.bRequest = request;
    event.u.setup.wValue = value;
    event.u.setup.wIndex = index;
    event.u.setup.wLength = length;
    if (!sendMessage(pipe, RIG_MSG_EVENT, seq, &event, sizeof event))
        return LIBUSB_ERROR_NO_DEVICE;
    const bool in = requestType & LIBUSB_ENDPOINT_IN;
    // Data for the device goes as a second message with the number of its setup, so the
    // responder's side can pair them.
    if (!in && length > 0 && !sendMessage(pipe, RIG_MSG_DATA, seq, data, length))
        return LIBUSB_ERROR_NO_DEVICE;
    const Deadline deadline = deadlineAfter(timeout);
    for (;;) {
        std::size_t size = 0;
        const Wait wait = receive(pipe, size, deadline);
        if (wait == Wait::Timeout)
            return LIBUSB_ERROR_TIMEOUT;
        if (wait == Wait::Gone)
            return LIBUSB_ERROR_NO_DEVICE;
        const rig_header& header = headerOf(pipe);
        // An answer to an earlier request that timed out may still arrive; its older number gives
        // it away.
        if (header.seq != seq)
            continue;
        if (header.type == RIG_MSG_STALL)
            return LIBUSB_ERROR_PIPE;
        if (in && header.type == RIG_MSG_DATA) {
            // The device may offer more than was asked for; the rest is cut off.
            const std::size_t bytes = std::min<std::size_t>(size - sizeof(rig_header), length);
            if (bytes > 0)
                std::memcpy(data, pipe.buffer.data() + sizeof(rig_header), bytes);
            return static_cast<int>(bytes);
        }
        // Without data to read, the acknowledgement is the end of the request.
        if (!in && header.type == RIG_MSG_ACK)
            return length;
    }
}

// Fills in the result and calls the host back. No lock is held, so the callback may submit, cancel
// or free transfers.
void complete(libusb_transfer* transfer, libusb_transfer_status status) {
    TransferState* state = stateOf(transfer);
    transfer->status = status;
    transfer->actual_length = state->got;
    // With this flag a short read counts as an error, though the bytes are there.
    if (status == LIBUSB_TRANSFER_COMPLETED && (transfer->flags & LIBUSB_TRANSFER_SHORT_NOT_OK) &&
        transfer->actual_length < transfer->length)
        transfer->status = LIBUSB_TRANSFER_ERROR;
    // Read before the callback, which may free the transfer and with it the flags.
    const bool freeAfter = transfer->flags & LIBUSB_TRANSFER_FREE_TRANSFER;
    if (transfer->callback)
        transfer->callback(transfer);
    if (freeAfter)
        libusb_free_transfer(transfer);
}

// Gives the outcome of a synchronous call as the status an asynchronous transfer reports.
libusb_transfer_status statusOf(int result) {
    switch (result) {
    case LIBUSB_SUCCESS:
        return LIBUSB_TRANSFER_COMPLETED;
    case LIBUSB_ERROR_TIMEOUT:
        return LIBUSB_TRANSFER_TIMED_OUT;
    case LIBUSB_ERROR_NO_DEVICE:
        return LIBUSB_TRANSFER_NO_DEVICE;
    case LIBUSB_ERROR_OVERFLOW:
        return LIBUSB_TRANSFER_OVERFLOW;
    case LIBUSB_ERROR_PIPE:
        return LIBUSB_TRANSFER_STALL;
    default:
        return LIBUSB_TRANSFER_ERROR;
    }
}

// Moves one transfer on; answers whether it is finished, with its status.
bool advance(libusb_transfer* transfer, const Deadline& until, libusb_transfer_status& status) {
    TransferState* state = stateOf(transfer);
    libusb_device_handle* handle = transfer->dev_handle;
    // Comes first, since a closed handle is already freed: closing marks its transfers as
    // cancelled so that they end here without a look at it.
    if (state->cancelled) {
        status = LIBUSB_TRANSFER_CANCELLED;
        return true;
    }
    if (!usable(handle)) {
        status = LIBUSB_TRANSFER_NO_DEVICE;
        return true;
    }
    // Carried out in one go inside the event handling. The buffer starts with the 8-byte setup in
    // USB byte order, and the data follows it.
    if (transfer->type == LIBUSB_TRANSFER_TYPE_CONTROL) {
        auto* setup = reinterpret_cast<libusb_control_setup*>(transfer->buffer);
        const int result = libusb_control_transfer(
            handle, setup->bmRequestType, setup->bRequest, libusb_le16_to_cpu(setup->wValue),
            libusb_le16_to_cpu(setup->wIndex), transfer->buffer + LIBUSB_CONTROL_SETUP_SIZE,
            libusb_le16_to_cpu(setup->wLength), transfer->timeout);
        // A negative result is an error and not a count.
        state->got = result < 0 ? 0 : result;
        status = statusOf(result < 0 ? result : 0);
        return true;
    }
    // Left unfinished until its own deadline, without blocking the other transfers for that time.
    if (handle->dev->wedged && pipeIndex(transfer->endpoint) != 3) {
        if (!expired(state->deadline))
            return false;
        status = LIBUSB_TRANSFER_TIMED_OUT;
        return true;
    }
    // A host write is run to its end or its own deadline, not just for this round.
    if (!(transfer->endpoint & LIBUSB_ENDPOINT_IN)) {
        int done = 0;
        int result = ::transfer(handle, transfer->endpoint, transfer->buffer, transfer->length,
                                done, state->deadline);
        const int packet = handle->dev->record.packetSize;
        // A transfer that fills its last packet, such as 1024 bytes on packets of 512, gets an
        // empty one behind it when the host asked for that. The deadline is shared by both.
        if (result == LIBUSB_SUCCESS && (transfer->flags & LIBUSB_TRANSFER_ADD_ZERO_PACKET) &&
            transfer->length > 0 && transfer->length % packet == 0) {
            int none = 0;
            result =
                ::transfer(handle, transfer->endpoint, transfer->buffer, 0, none, state->deadline);
        }
        state->got = done;
        status = statusOf(result);
        return true;
    }
    // IN: wait no longer than this round of event handling, keeping what has arrived.
    const int index = pipeIndex(transfer->endpoint);
    const std::shared_ptr<Link> link = index < 0 ? nullptr : linkOf(handle->dev);
    if (!link) {
        status = index < 0 ? LIBUSB_TRANSFER_ERROR : LIBUSB_TRANSFER_NO_DEVICE;
        return true;
    }
    // The nearer of the two ends the read: the transfer's own deadline or the end of this round.
    Deadline wait = state->deadline;
    if (until && (!wait || *until < *wait))
        wait = until;
    Pipe& pipe = link->pipes[index];
    int result;
    // got already includes earlier rounds, so just the difference is added to the bulk count.
    const int before = state->got;
    {
        std::lock_guard guard(pipe.lock);
        result = readIn(pipe, transfer->buffer, transfer->length, state->got, wait);
    }
    if (index != 3) {
        std::lock_guard guard(handle->dev->rateLock);
        handle->dev->bulkBytes += state->got - before;
    }
    // The round is over but the transfer is not. Its bytes stay in the buffer, and the next round
    // goes on behind them.
    if (result == LIBUSB_ERROR_TIMEOUT && !expired(state->deadline))
        return false;
    if (result == LIBUSB_ERROR_NO_DEVICE)
        unplug(handle->dev);
    status = statusOf(result);
    return true;
}

} // namespace

extern "C" {

// Requests of one operation code (0: of every code) made so far in this process.
extern "C" __attribute__((visibility("default"))) long long ferrily_rig_requests(unsigned code) {
    std::lock_guard guard(requestsLock);
    // A code no host has sent reads as 0, as the map makes its entry on demand.
    if (code != 0)
        return requestsMade[static_cast<std::uint16_t>(code)];
    long long all = 0;
    for (const auto& [op, count] : requestsMade)
        all += count;
    return all;
}

int LIBUSB_CALL libusb_init(libusb_context** ctx) {
    std::lock_guard guard(registryLock);
    // A null pointer asks for the default context, which the first such caller creates and later
    // ones share.
    if (!ctx) {
        if (!defaultContext) {
            defaultContext = new libusb_context;
            // Not blocking, so the event loop can empty it without the risk of waiting there.
            defaultContext->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            ++liveContexts;
        }
        ++defaultContextUsers;
        return LIBUSB_SUCCESS;
    }
    auto* made = new libusb_context;
    made->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ++liveContexts;
    *ctx = made;
    trace("init");
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context* ctx) {
    // Collected under the lock and released after it, because unref takes registryLock itself.
    std::vector<libusb_device*> drop;
    {
        std::lock_guard guard(registryLock);
        if (!ctx) {
            // Every init with a null context needs its own exit; the last one frees the context.
            if (!defaultContext || --defaultContextUsers > 0)
                return;
            ctx = defaultContext;
            defaultContext = nullptr;
        }
        if (ctx->wake >= 0)
            ::close(ctx->wake);
        // Transfers and handles that use the context must be done with by now.
        delete ctx;
        // The last context going ends the host's side of every phone.
        if (--liveContexts == 0)
            drop.swap(registry);
    }
    for (libusb_device* dev : drop)
        unref(dev);
}

int LIBUSB_CALL libusb_set_option(libusb_context*, enum libusb_option option, ...) {
    switch (option) {
    case LIBUSB_OPTION_LOG_LEVEL:
    case LIBUSB_OPTION_NO_DEVICE_DISCOVERY:
        return LIBUSB_SUCCESS;
    default:
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
}

void LIBUSB_CALL libusb_set_debug(libusb_context*, int) {}

const struct libusb_version* LIBUSB_CALL libusb_get_version(void) {
    static const libusb_version version = {1, 0, 26, 0, "-ferrily-rig", "https://libusb.info"};
    return &version;
}

int LIBUSB_CALL libusb_has_capability(uint32_t capability) {
    // Says no to all other capabilities, hotplug among them, in line with the hotplug calls below.
    return capability == LIBUSB_CAP_HAS_CAPABILITY;
}

const char* LIBUSB_CALL libusb_error_name(int code) {
    switch (code) {
    case LIBUSB_SUCCESS:
        return "LIBUSB_SUCCESS";
    case LIBUSB_ERROR_IO:
        return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM:
        return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS:
        return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE:
        return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND:
        return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY:
        return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT:
        return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW:
        return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE:
        return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_INTERRUPTED:
        return "LIBUSB_ERROR_INTERRUPTED";
    case LIBUSB_ERROR_NO_MEM:
        return "LIBUSB_ERROR_NO_MEM";
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return "LIBUSB_ERROR_NOT_SUPPORTED";
    case LIBUSB_ERROR_OTHER:
        return "LIBUSB_ERROR_OTHER";
    default:
        return "**UNKNOWN**";
    }
}

const char* LIBUSB_CALL libusb_strerror(int code) {
    switch (code) {
    case LIBUSB_SUCCESS:
        return "Success";
    case LIBUSB_ERROR_IO:
        return "Input/Output Error";
    case LIBUSB_ERROR_INVALID_PARAM:
        return "Invalid parameter";
    case LIBUSB_ERROR_ACCESS:
        return "Access denied (insufficient permissions)";
    case LIBUSB_ERROR_NO_DEVICE:
        return "No such device (it may have been disconnected)";
    case LIBUSB_ERROR_NOT_FOUND:
        return "Entity not found";
    case LIBUSB_ERROR_BUSY:
        return "Resource busy";
    case LIBUSB_ERROR_TIMEOUT:
        return "Operation timed out";
    case LIBUSB_ERROR_OVERFLOW:
        return "Overflow";
    case LIBUSB_ERROR_PIPE:
        return "Pipe error";
    case LIBUSB_ERROR_INTERRUPTED:
        return "System call interrupted (perhaps due to signal)";
    case LIBUSB_ERROR_NO_MEM:
        return "Insufficient memory";
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return "Operation not supported or unimplemented on this platform";
    default:
        return "Other error";
    }
}

int LIBUSB_CALL libusb_setlocale(const char*) {
    return LIBUSB_SUCCESS;
}

// Brings the registry in line with the rig's records and hands out what is present. Devices whose
// record has moved on are retired, new ones are created, and the others keep their object, so a
// host gets the same pointer for the same enumeration.
ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* ctx, libusb_device*** list) {
    if (!list)
        return LIBUSB_ERROR_INVALID_PARAM;
    // Read on each call, so a rig made after the start of the program is found.
    const char* rig = std::getenv("FERRILY_RIG_DIR");
    std::vector<PhoneRecord> records;
    if (rig && *rig)
        records = ferrily::rig::readPhones(rig);
    std::vector<libusb_device*> ended;
    std::vector<libusb_device*> listed;
    {
        std::lock_guard guard(registryLock);
        ctx = contextOf(ctx);
        // An enumeration whose record moved on (unplugged, reset elsewhere) has left the bus.
        std::erase_if(registry, [&](libusb_device* dev) {
            // The same phone with another device number is a new enumeration, so the old device is
            // no longer current.
            const bool current =
                !dev->gone && rig && dev->rigDir == rig &&
                std::any_of(records.begin(), records.end(), [&](const PhoneRecord& record) {
                    return record.present && record.name == dev->record.name &&
                           record.devnum == dev->record.devnum;
                });
            if (!current)
                ended.push_back(dev);
            return !current;
        });
        for (const PhoneRecord& record : records) {
            if (!record.present)
                continue;
            // The name is enough, because devices with an outdated number were taken out just
            // before.
            auto found = std::find_if(registry.begin(), registry.end(), [&](libusb_device* dev) {
                return dev->record.name == record.name;
            });
            libusb_device* dev;
            if (found != registry.end()) {
                dev = *found;
            } else {
                dev = new libusb_device;
                dev->rigDir = rig;
                dev->record = record;
                std::error_code error;
                // A phone wedged earlier, also by another process or before a reset, stays wedged
                // as long as its mark is there.
                dev->wedged = fs::exists(wedgedMark(dev), error);
                registry.push_back(dev);
                liveDevices.push_back(dev);
            }
            dev->ctx = ctx;
            // This reference is for the list, on top of the registry's own.
            dev->refs.fetch_add(1);
            listed.push_back(dev);
        }
    }
    // After the lock is released, as unref needs it. Marking the device first makes handles that
    // are still open report the loss.
    for (libusb_device* dev : ended) {
        dev->gone = true;
        unref(dev);
    }
    // One slot more than needed, zeroed by calloc, marks the end for libusb_free_device_list.
    auto** out = static_cast<libusb_device**>(std::calloc(listed.size() + 1, sizeof(void*)));
    if (!out) {
        // The references taken for the list are given back, since the host gets no list to free.
        for (libusb_device* dev : listed)
            unref(dev);
        return LIBUSB_ERROR_NO_MEM;
    }
    std::copy(listed.begin(), listed.end(), out);
    *list = out;
    trace("get_device_list: %zu", listed.size());
    return static_cast<ssize_t>(listed.size());
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unrefDevices) {
    if (!list)
        return;
    // Without this flag the references pass to the caller, who must drop each with
    // libusb_unref_device.
    if (unrefDevices) {
        for (libusb_device** dev = list; *dev; ++dev)
            unref(*dev);
    }
    std::free(list);
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* dev) {
    if (dev)
        dev->refs.fetch_add(1);
    return dev;
}

void LIBUSB_CALL libusb_unref_device(libusb_device* dev) {
    unref(dev);
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device* dev) {
    return static_cast<uint8_t>(dev->record.busnum);
}

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* dev) {
    return static_cast<uint8_t>(dev->record.devnum);
}

uint8_t LIBUSB_CALL libusb_get_port_number(libusb_device* dev) {
    return static_cast<uint8_t>(dev->record.port);
}

int LIBUSB_CALL libusb_get_port_numbers(libusb_device* dev, uint8_t* numbers, int length) {
    if (length < 1)
        return LIBUSB_ERROR_OVERFLOW;
    // The path has a single port, as the phones hang directly on the root hub.
    numbers[0] = static_cast<uint8_t>(dev->record.port);
    return 1;
}

libusb_device* LIBUSB_CALL libusb_get_parent(libusb_device*) {
    return nullptr;
}

int LIBUSB_CALL libusb_get_device_speed(libusb_device*) {
    return LIBUSB_SPEED_HIGH;
}

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* dev,
                                             struct libusb_device_descriptor* desc) {
    // Used for the first two fields; the rest is written out again and must agree with
    // deviceDescriptor.
    const std::vector<std::uint8_t> raw = deviceDescriptor(dev->record);
    desc->bLength = raw[0];
    desc->bDescriptorType = raw[1];
    desc->bcdUSB = 0x0200;
    desc->bDeviceClass = 0;
    desc->bDeviceSubClass = 0;
    desc->bDeviceProtocol = 0;
    desc->bMaxPacketSize0 = 64;
    desc->idVendor = dev->record.vendorId;
    desc->idProduct = dev->record.productId;
    desc->bcdDevice = 0x0440;
    desc->iManufacturer = 1;
    desc->iProduct = 2;
    desc->iSerialNumber = 3;
    desc->bNumConfigurations = 1;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* dev, uint8_t index,
                                             struct libusb_config_descriptor** config) {
    // There is one configuration, with index 0 and value 1.
    if (index != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    *config = makeConfig(dev->record);
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_active_config_descriptor(libusb_device* dev,
                                                    struct libusb_config_descriptor** config) {
    return libusb_get_config_descriptor(dev, 0, config);
}

int LIBUSB_CALL libusb_get_config_descriptor_by_value(libusb_device* dev, uint8_t value,
                                                      struct libusb_config_descriptor** config) {
    if (value != 1)
        return LIBUSB_ERROR_NOT_FOUND;
    return libusb_get_config_descriptor(dev, 0, config);
}

void LIBUSB_CALL libusb_free_config_descriptor(struct libusb_config_descriptor* config) {
    // Works because config is the first member of ConfigBlock, which makeConfig allocated as a
    // whole.
    delete reinterpret_cast<ConfigBlock*>(config);
}

int LIBUSB_CALL libusb_get_max_packet_size(libusb_device* dev, unsigned char endpoint) {
    // A charging phone has no endpoints, matching its descriptor.
    if (dev->record.charging || pipeIndex(endpoint) < 0)
        return LIBUSB_ERROR_NOT_FOUND;
    return endpoint == kEndpointEvent ? kEventPacketSize : dev->record.packetSize;
}

int LIBUSB_CALL libusb_get_max_iso_packet_size(libusb_device* dev, unsigned char endpoint) {
    return libusb_get_max_packet_size(dev, endpoint);
}

int LIBUSB_CALL libusb_open(libusb_device* dev, libusb_device_handle** handle) {
    if (!dev || dev->gone)
        return LIBUSB_ERROR_NO_DEVICE;
    // Checked before a handle exists, so a refused open leaves nothing to clean up.
    if (nodeRefuses(dev)) {
        trace("open %s: access", dev->record.name.c_str());
        return LIBUSB_ERROR_ACCESS;
    }
    auto* made = new libusb_device_handle;
    // The handle's own reference, given back in libusb_close. The host may free its device list
    // right after this.
    made->dev = libusb_ref_device(dev);
    made->ctx = dev->ctx;
    {
        std::lock_guard guard(registryLock);
        openHandles.push_back(made);
    }
    *handle = made;
    trace("open %s (devnum %d)", dev->record.name.c_str(), dev->record.devnum);
    return LIBUSB_SUCCESS;
}

libusb_device_handle* LIBUSB_CALL libusb_open_device_with_vid_pid(libusb_context* ctx,
                                                                  uint16_t vendor,
                                                                  uint16_t product) {
    libusb_device** list = nullptr;
    if (libusb_get_device_list(ctx, &list) < 0)
        return nullptr;
    libusb_device_handle* handle = nullptr;
    // The first match decides, even when it cannot be opened.
    for (libusb_device** dev = list; *dev; ++dev) {
        if ((*dev)->record.vendorId == vendor && (*dev)->record.productId == product) {
            if (libusb_open(*dev, &handle) != LIBUSB_SUCCESS)
                handle = nullptr;
            break;
        }
    }
    // Drops the references of the list; the opened device lives on through its handle.
    libusb_free_device_list(list, 1);
    return handle;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
    if (!handle)
        return;
    // Transfers still in flight end as cancelled, never touching the handle again.
    if (libusb_context* ctx = contextOf(handle->ctx)) {
        std::lock_guard guard(ctx->lock);
        for (libusb_transfer* transfer : ctx->inFlight) {
            // Compared by address alone. The next round of event handling reports them as
            // cancelled.
            if (transfer->dev_handle == handle)
                stateOf(transfer)->cancelled = true;
        }
    }
    // Kept aside, because the handle is deleted before the device's reference is dropped.
    libusb_device* dev = handle->dev;
    {
        std::lock_guard guard(dev->lock);
        // Closing without a release frees the claim too, but does not end the responder at once.
        if (dev->claimedBy == handle)
            dev->claimedBy = nullptr;
    }
    trace("close %s", dev->record.name.c_str());
    {
        std::lock_guard guard(registryLock);
        std::erase(openHandles, handle);
    }
    delete handle;
    // Comes last, since it may delete the device and end its responder.
    unref(dev);
}

libusb_device* LIBUSB_CALL libusb_get_device(libusb_device_handle* handle) {
    return handle->dev;
}

int LIBUSB_CALL libusb_get_configuration(libusb_device_handle* handle, int* config) {
    if (!usable(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    *config = 1;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_set_configuration(libusb_device_handle* handle, int config) {
    if (!usable(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    // Configuration 1 is the one there is; 0 and -1, which mean unconfigured, are taken without
    // effect.
    return config == 1 || config == -1 || config == 0 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

// Checks the phone's present state, takes the claim and starts the responder. The record is read
// again here, since it may have changed since the device was listed.
int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int number) {
    if (!usable(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    if (number != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    libusb_device* dev = handle->dev;
    // Another program's claim shows in the record; only a reset of the device ends it.
    const auto record = ferrily::rig::readPhone(dev->rigDir, dev->record.name);
    // The record belongs to a newer enumeration or is gone, so this device can no longer be used.
    if (!record || !record->present || record->devnum != dev->record.devnum) {
        dev->gone = true;
        return LIBUSB_ERROR_NO_DEVICE;
    }
    // Two signs of another owner: the mark in the record and a lock held on the device node.
    if (record->busy || heldElsewhere(dev)) {
        trace("claim %s: busy", dev->record.name.c_str());
        return LIBUSB_ERROR_BUSY;
    }
    // openWithinMs: a claim that comes too long after the plug finds the MTP service dead.
    if (const int within =
            ferrily::rig::readAndroidKnobs(dev->rigDir, dev->record.name).openWithinMs;
        within > 0 &&
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch())
                .count() > ferrily::rig::pluggedAt(dev->rigDir, dev->record.name) + within) {
        trace("claim %s: too late after the plug", dev->record.name.c_str());
        // The claim itself still succeeds; the host notices at its first bulk transfer, which runs
        // into its timeout.
        dev->wedged = true;
        std::ofstream(wedgedMark(dev)).put('1');
    }
    {
        std::lock_guard guard(dev->lock);
        // Two handles in one process exclude each other, while a repeated claim by the same handle
        // is allowed.
        if (dev->claimedBy && dev->claimedBy != handle)
            return LIBUSB_ERROR_BUSY;
        dev->claimedBy = handle;
        // Pacing, delays and budget take effect with a claim, so a test can change them between
        // sessions.
        dev->record.unplugAfterBytes = record->unplugAfterBytes;
        dev->record.bytesPerSecond = record->bytesPerSecond;
        dev->record.requestDelayMicros = record->requestDelayMicros;
        dev->record.objectInfoDelayMicros = record->objectInfoDelayMicros;
        dev->record.childLists = record->childLists;
    }
    handle->claimed = true;
    // Starting it here means a phone that cannot start fails at the claim and not at the first
    // transfer. A charging phone needs none.
    if (!record->charging && !linkOf(dev))
        return LIBUSB_ERROR_NO_DEVICE;
    trace("claim %s", dev->record.name.c_str());
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int number) {
    if (!handle || number != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    libusb_device* dev = handle->dev;
    std::shared_ptr<Link> link;
    {
        std::lock_guard guard(dev->lock);
        // Just the handle that made the claim can give it back.
        if (dev->claimedBy != handle)
            return LIBUSB_ERROR_NOT_FOUND;
        dev->claimedBy = nullptr;
        handle->claimed = false;
        // The host's session is over: the next claim meets a responder that starts afresh, as a
        // phone's MTP service does (its object handles end with the session anyway).
        link = std::move(dev->link);
    }
    // Outside the device lock, as this waits for the responder to die.
    if (link)
        link->end();
    // The release is carried out even for a phone that has left; the result just tells the host
    // so.
    return dev->gone ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_set_interface_alt_setting(libusb_device_handle* handle, int, int alt) {
    if (!usable(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    return alt == 0 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_clear_halt(libusb_device_handle* handle, unsigned char) {
    return usable(handle) ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_DEVICE;
}

// The device drops off the bus and comes back with a new address, so the handle is spent
// (LIBUSB_ERROR_NOT_FOUND, as libusb reports a re-enumeration). A claim held by another
// program does not survive it.
int LIBUSB_CALL libusb_reset_device(libusb_device_handle* handle) {
    if (!usable(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    libusb_device* dev = handle->dev;
    // Set before anything else, so other threads stop using the device while it is taken down.
    dev->gone = true;
    std::shared_ptr<Link> link;
    {
        std::lock_guard guard(dev->lock);
        link = dev->link;
    }
    if (link)
        link->end();
    {
        // Held from choosing the number to writing it, so two resets at once cannot pick the same
        // one.
        ferrily::rig::RigLock rigLock(dev->rigDir);
        auto record = ferrily::rig::readPhone(dev->rigDir, dev->record.name);
        if (!record || !record->present || record->devnum != dev->record.devnum)
            return LIBUSB_ERROR_NO_DEVICE;
        // Takes the number after the highest in use on this bus: with 5 and 9 it is 10. After 127,
        // the largest USB address, it starts again at 2, as 1 is the root hub.
        int highest = record->devnum;
        for (const PhoneRecord& other : ferrily::rig::readPhones(dev->rigDir)) {
            if (other.busnum == record->busnum)
                highest = std::max(highest, other.devnum);
        }
        record->devnum = highest >= 127 ? 2 : highest + 1;
        record->busy = false;
        if (const int product =
                ferrily::rig::readAndroidKnobs(dev->rigDir, dev->record.name).productAfterReset)
            record->productId = static_cast<std::uint16_t>(product);
        // The sysfs entry follows the record, so code that watches the tree sees the same new
        // device.
        ferrily::rig::writePhone(dev->rigDir, *record);
        ferrily::rig::syncSysfs(dev->rigDir, *record);
        trace("reset %s: devnum %d -> %d", dev->record.name.c_str(), dev->record.devnum,
              record->devnum);
    }
    // Logged after the rig lock is released, and just for a reset that took place.
    ferrily::rig::noteUsbCall(dev->rigDir, dev->record.name, "reset");
    return LIBUSB_ERROR_NOT_FOUND;
}

// Interface 0, the MTP interface, shows a kernel driver, so a host that unloads drivers on open
// (libmtp's unload-driver flag) is seen detaching it. Other numbers (libmtp probes with string
// indexes) show none, which keeps unknown devices probed.
int LIBUSB_CALL libusb_kernel_driver_active(libusb_device_handle* handle, int number) {
    if (!usable(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    return number == 0 ? 1 : 0;
}

int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle* handle, int number) {
    if (!usable(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    // Recorded as a line such as detach 0, from which a test can tell whether the host unloads
    // drivers.
    ferrily::rig::noteUsbCall(handle->dev->rigDir, handle->dev->record.name,
                              "detach " + std::to_string(number));
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_attach_kernel_driver(libusb_device_handle* handle, int) {
    // There is no driver to put back, which is reported as not found.
    return usable(handle) ? LIBUSB_ERROR_NOT_FOUND : LIBUSB_ERROR_NO_DEVICE;
}

int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle*, int) {
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle, uint8_t requestType,
                                        uint8_t request, uint16_t value, uint16_t index,
                                        unsigned char* data, uint16_t length,
                                        unsigned int timeout) {
    // Sorts a control request by its type: standard requests are answered here, class requests go
    // to the responder, and the others stall.
    if (!usable(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    switch (requestType & (0x03 << 5)) { // the request type field
    case LIBUSB_REQUEST_TYPE_STANDARD:
        return standardRequest(handle, requestType, request, value, data, length);
    case LIBUSB_REQUEST_TYPE_CLASS:
        // In charging mode there is no MTP function that could answer.
        if (handle->dev->record.charging)
            return LIBUSB_ERROR_PIPE;
        {
            const int result =
                classRequest(handle, requestType, request, value, index, data, length, timeout);
            trace("class request %02x %02x length %u -> %d", requestType, request, length, result);
            return result;
        }
    default:
        // No Microsoft OS descriptors: vendor requests stall.
        return LIBUSB_ERROR_PIPE;
    }
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index,
                                                   unsigned char* data, int length) {
    if (!usable(handle))
        return LIBUSB_ERROR_NO_DEVICE;
    // Index 0 holds languages and no text.
    if (index == 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    // The length of a descriptor is a single byte, so 255 is the most it can be.
    unsigned char raw[255];
    const int got = libusb_control_transfer(
        handle, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
        static_cast<uint16_t>((LIBUSB_DT_STRING << 8) | index), 0x0409, raw, sizeof raw, 1000);
    if (got < 0)
        return got;
    // raw[0] is the length the descriptor claims, which must not exceed what has arrived.
    if (got < 2 || raw[1] != LIBUSB_DT_STRING || raw[0] > got)
        return LIBUSB_ERROR_IO;
    int out = 0;
    // Two bytes make a character, and one that is not ASCII becomes a question mark. The text
    // stops one short of the length to leave room for the final zero: MTP comes as 8 bytes and
    // returns 3.
    for (int i = 2; i + 1 < raw[0] && out < length - 1; i += 2)
        data[out++] = (raw[i + 1] || raw[i] & 0x80) ? '?' : raw[i];
    if (length > 0)
        data[out] = 0;
    return out;
}

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                     unsigned char* data, int length, int* transferred,
                                     unsigned int timeout) {
    int done = 0;
    // Indexes 1 and 2 are the bulk pipes; waits on the event pipe are not logged.
    if (handle && handle->dev && pipeIndex(endpoint) > 0 && pipeIndex(endpoint) < 3)
        noteTimeout(handle->dev, timeout);
    const int result = transfer(handle, endpoint, data, length, done, deadlineAfter(timeout));
    // Set on failure as well, since a transfer that timed out may have moved part of its bytes.
    if (transferred)
        *transferred = done;
    return result;
}

int LIBUSB_CALL libusb_interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                          unsigned char* data, int length, int* transferred,
                                          unsigned int timeout) {
    // The endpoint chooses the pipe, so the same path serves both kinds of transfer.
    return libusb_bulk_transfer(handle, endpoint, data, length, transferred, timeout);
}

struct libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int isoPackets) {
    if (isoPackets < 0)
        return nullptr;
    // One block holds the state, the public struct and the packet descriptors behind it. stateOf
    // depends on this order.
    const std::size_t size =
        kStateSpace + sizeof(libusb_transfer) +
        static_cast<std::size_t>(isoPackets) * sizeof(libusb_iso_packet_descriptor);
    auto* block = static_cast<std::uint8_t*>(std::calloc(1, size));
    if (!block)
        return nullptr;
    // The state has default values and an optional member, so zeroed memory alone does not make it
    // a valid object.
    new (block) TransferState;
    auto* transfer = reinterpret_cast<libusb_transfer*>(block + kStateSpace);
    transfer->num_iso_packets = isoPackets;
    return transfer;
}

void LIBUSB_CALL libusb_free_transfer(struct libusb_transfer* transfer) {
    if (!transfer)
        return;
    // The buffer is released with free, so with this flag it must come from malloc.
    if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) && transfer->buffer)
        std::free(transfer->buffer);
    // The allocation begins at the state, so that is the pointer to free, not the transfer.
    TransferState* state = stateOf(transfer);
    state->~TransferState();
    std::free(state);
}

// Just queues the transfer and sets its deadline; the work is done by whoever handles events on
// the context.
int LIBUSB_CALL libusb_submit_transfer(struct libusb_transfer* transfer) {
    if (!transfer || !transfer->dev_handle)
        return LIBUSB_ERROR_INVALID_PARAM;
    if (!usable(transfer->dev_handle))
        return LIBUSB_ERROR_NO_DEVICE;
    if (transfer->type == LIBUSB_TRANSFER_TYPE_ISOCHRONOUS ||
        transfer->type == LIBUSB_TRANSFER_TYPE_BULK_STREAM)
        return LIBUSB_ERROR_NOT_SUPPORTED;
    TransferState* state = stateOf(transfer);
    libusb_context* ctx = contextOf(transfer->dev_handle->ctx);
    if (!ctx)
        return LIBUSB_ERROR_INVALID_PARAM;
    std::lock_guard guard(ctx->lock);
    // A transfer can be in the list once. It becomes free again just before its callback, so a
    // callback can submit it anew.
    if (state->inFlight)
        return LIBUSB_ERROR_BUSY;
    state->ctx = ctx;
    state->inFlight = true;
    state->cancelled = false;
    state->got = 0;
    state->deadline = deadlineAfter(transfer->timeout);
    transfer->actual_length = 0;
    ctx->inFlight.push_back(transfer);
    // Wakes a thread already asleep in the event loop, which would otherwise not see the new
    // transfer until its wait ends.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(ctx->wake, &one, sizeof one);
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_cancel_transfer(struct libusb_transfer* transfer) {
    TransferState* state = stateOf(transfer);
    libusb_context* ctx = state->ctx;
    // A transfer that was never submitted has no context.
    if (!ctx)
        return LIBUSB_ERROR_NOT_FOUND;
    std::lock_guard guard(ctx->lock);
    // A second cancel, or one after the end, is reported as not found.
    if (!state->inFlight || state->cancelled)
        return LIBUSB_ERROR_NOT_FOUND;
    // Just a mark. The callback with the cancelled status still comes, from the event loop, and
    // the transfer must not be freed before that.
    state->cancelled = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(ctx->wake, &one, sizeof one);
    return LIBUSB_SUCCESS;
}

// Handles events until at least one transfer has finished, the time is up, or the completed flag
// is set. Each round copies the list, moves on the transfers that can progress, and sleeps on the
// sockets of the others. Finished ones leave the list first and are then called back.
int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* ctx, struct timeval* tv,
                                                       int* completed) {
    ctx = contextOf(ctx);
    if (!ctx)
        return LIBUSB_ERROR_INVALID_PARAM;
    // Without a given time the wait is limited to 60 seconds.
    Deadline until;
    if (tv)
        until = Clock::now() + std::chrono::seconds(tv->tv_sec) +
                std::chrono::microseconds(tv->tv_usec);
    else
        until = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        // Looked at before each wait, so a caller whose transfer was finished by another thread
        // does not sleep again.
        if (completed && *completed)
            return LIBUSB_SUCCESS;
        std::vector<libusb_transfer*> active;
        {
            std::lock_guard guard(ctx->lock);
            // A copy, so the lock is not held while transfers run and other threads may submit
            // meanwhile.
            active.assign(ctx->inFlight.begin(), ctx->inFlight.end());
        }
        // Emptied, or the poll below would return at once on an old wake-up.
        std::uint64_t drained = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(ctx->wake, &drained, sizeof drained);
        std::vector<std::pair<libusb_transfer*, libusb_transfer_status>> finished;
        std::vector<pollfd> watch;
        std::vector<libusb_transfer*> waiting;
        for (libusb_transfer* transfer : active) {
            TransferState* state = stateOf(transfer);
            libusb_transfer_status status{};
            // Bulk and event reads can wait on a socket; control requests and writes go straight
            // to advance.
            const bool in = (transfer->endpoint & LIBUSB_ENDPOINT_IN) &&
                            transfer->type != LIBUSB_TRANSFER_TYPE_CONTROL;
            std::shared_ptr<Link> link;
            if (in && !state->cancelled && usable(transfer->dev_handle) &&
                pipeIndex(transfer->endpoint) >= 0)
                link = linkOf(transfer->dev_handle->dev);
            if (link) {
                Pipe& pipe = link->pipes[pipeIndex(transfer->endpoint)];
                bool ready = false;
                {
                    std::lock_guard guard(pipe.lock);
                    // Writes already taken off the socket are invisible to poll, so they have to
                    // be checked here.
                    ready = pipe.hasPending || !pipe.queued.empty();
                }
                pollfd entry{pipe.fd, POLLIN, 0};
                // A read with nothing to get is put on the watch list rather than into advance,
                // where it would block and hold up the others.
                if (!ready && ::poll(&entry, 1, 0) == 0) {
                    if (expired(state->deadline)) {
                        finished.emplace_back(transfer, LIBUSB_TRANSFER_TIMED_OUT);
                    } else {
                        watch.push_back(entry);
                        waiting.push_back(transfer);
                    }
                    continue;
                }
            }
            // Reached by writes, control requests, reads with data and transfers whose handle is
            // cancelled, lost or closed.
            if (advance(transfer, until, status))
                finished.emplace_back(transfer, status);
        }
        if (finished.empty()) {
            // The sleep lasts until the end of the call or the earliest deadline among the waiting
            // reads, whichever comes first.
            Deadline next = until;
            for (libusb_transfer* transfer : waiting) {
                const Deadline& own = stateOf(transfer)->deadline;
                if (own && (!next || *own < *next))
                    next = own;
            }
            // Added last, so that a submit or a cancel ends the sleep too.
            watch.push_back({ctx->wake, POLLIN, 0});
            const int ready =
                ::poll(watch.data(), static_cast<nfds_t>(watch.size()), pollTimeout(next));
            if (ready < 0 && errno != EINTR)
                return LIBUSB_ERROR_IO;
            // Running out of time without a finished transfer is no error for libusb.
            if (ready <= 0 && expired(until))
                return LIBUSB_SUCCESS;
            continue;
        }
        {
            // Off the list and marked as free before any callback runs, because a callback may
            // submit the same transfer again.
            std::lock_guard guard(ctx->lock);
            for (auto& [transfer, status] : finished) {
                ctx->inFlight.remove(transfer);
                stateOf(transfer)->inFlight = false;
            }
        }
        // Outside the lock, which submit and cancel take themselves.
        for (auto& [transfer, status] : finished)
            complete(transfer, status);
        return LIBUSB_SUCCESS;
    }
}

int LIBUSB_CALL libusb_handle_events_timeout(libusb_context* ctx, struct timeval* tv) {
    return libusb_handle_events_timeout_completed(ctx, tv, nullptr);
}

int LIBUSB_CALL libusb_handle_events(libusb_context* ctx) {
    // The same 60 seconds the call below uses when it is given no time.
    timeval tv{60, 0};
    return libusb_handle_events_timeout_completed(ctx, &tv, nullptr);
}

int LIBUSB_CALL libusb_handle_events_completed(libusb_context* ctx, int* completed) {
    timeval tv{60, 0};
    return libusb_handle_events_timeout_completed(ctx, &tv, completed);
}

int LIBUSB_CALL libusb_hotplug_register_callback(libusb_context*, int, int, int, int, int,
                                                 libusb_hotplug_callback_fn, void*,
                                                 libusb_hotplug_callback_handle*) {
    // Hosts have to look for phones by listing them again.
    return LIBUSB_ERROR_NOT_SUPPORTED;
}

void LIBUSB_CALL libusb_hotplug_deregister_callback(libusb_context*,
                                                    libusb_hotplug_callback_handle) {}

} // extern "C"

namespace {

// The host process ending takes its responders with it.
struct EndAtExit {
    ~EndAtExit() {
        std::vector<libusb_device*> listed;
        {
            std::lock_guard guard(registryLock);
            // The live list and not the registry, so devices that have left the bus but are still
            // held by a handle are covered too.
            listed = liveDevices;
        }
        for (libusb_device* dev : listed) {
            std::lock_guard guard(dev->lock);
            if (dev->link)
                dev->link->end();
        }
    }
} endAtExit;

} // namespace
