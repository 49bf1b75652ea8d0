// Copies files of growing size each way between a virtual phone and a local folder, through
// MTPPhone and the Copier on the lane, and prints this process's peak memory during each copy.
// A copy that streams keeps the same peak whatever the size.
//
//   bench_memory [SIZE...]     sizes like 64M, 512M, 2G (binary units); default 64M 512M 2G
//
// The sources are sparse files with a stamp every 64 MiB, so making them takes neither memory
// nor disk; each copy is compared with its source byte by byte, then removed.

#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/lane.h"
#include "phone/mtp_phone.h"
#include "tests/rig/virtual_phone.h"
#include "transfer/copier.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ferrily;
namespace fs = std::filesystem;

namespace {

// Runs fn on the lane, where every phone call belongs; its result or exception comes back here.
template <typename Fn> auto onLane(Lane& lane, Fn&& fn) -> std::invoke_result_t<Fn&> {
    // The packaged task carries fn's outcome, whether a value or an exception, into the future
    // taken below.
    std::packaged_task<std::invoke_result_t<Fn&>()> task(std::forward<Fn>(fn));
    auto result = task.get_future();
    // The lane receives only a reference to the task, which lives in this frame. The wait in get()
    // holds the frame until the outcome is set, so lambdas passed here may capture the caller's
    // locals by reference too.
    lane.post([&task] { task(); });
    // Blocks until the lane has run fn, and rethrows here whatever fn threw, so callers handle
    // lane errors with an ordinary try.
    return result.get();
}

constexpr std::uint64_t MiB = 1024 * 1024;
// A multiple of both the stamp size and the 1 MiB chunk in matchesSource, so a stamp that starts
// at a stride lies within one chunk.
constexpr std::uint64_t stride = 64 * MiB;
constexpr std::size_t stampSize = 4096;

// The stamps of a file: one at every stride and one ending the file, so that a copy that loses,
// repeats or shifts a block shows.
std::vector<std::uint64_t> stampOffsets(std::uint64_t size) {
    std::vector<std::uint64_t> offsets;
    // A stamp is placed only where it fits whole. For 64 MiB that gives offset 0 alone, since a
    // stamp at 64 MiB would run past the end; for 100 MiB it gives 0 and 64 MiB.
    for (std::uint64_t at = 0; at + stampSize <= size; at += stride)
        offsets.push_back(at);
    // Adds the closing stamp unless the last one already ends the file, as with a size of exactly
    // 4096. A file smaller than a stamp gets none and stays all zeros. With 5000 bytes the offsets
    // are 0 and 904, which overlap; writer and checker both apply them in this order, so the later
    // one wins in both.
    if (size >= stampSize && (offsets.empty() || offsets.back() != size - stampSize))
        offsets.push_back(size - stampSize);
    return offsets;
}

void fillStamp(char* out, std::uint64_t offset) {
    // The values run from 1 to 251 and are never zero, so a stamp cannot pass for a hole. The
    // offset shifts the pattern: the stamp at 0 starts with byte 2, the one at 64 MiB with (16384
    // * 131 + 1) % 251 + 1 = 5, so swapped blocks differ.
    for (std::size_t i = 0; i < stampSize; ++i)
        out[i] = static_cast<char>(((offset / stampSize) * 131 + i * 7 + 1) % 251 + 1);
}

// Owns a file descriptor and closes it at the end of the scope, also when an exception leaves it.
// A failed open is held as a negative number and never closed, so callers check get() first. It
// cannot be copied, since two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

void makeSource(const fs::path& path, std::uint64_t size) {
    // O_EXCL turns a file already at this name into an error instead of reusing its contents.
    const Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.get() < 0)
        throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
    // Gives the file its full length without writing data. The gaps read back as zeros, which is
    // what matchesSource expects between stamps.
    if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0)
        throw std::runtime_error("cannot size " + path.string() + ": " + std::strerror(errno));
    std::vector<char> stamp(stampSize);
    for (const std::uint64_t offset : stampOffsets(size)) {
        fillStamp(stamp.data(), offset);
        // A short write counts as a failure as well, because a partial stamp would later look like
        // a damaged copy.
        if (::pwrite(fd.get(), stamp.data(), stampSize, static_cast<off_t>(offset)) !=
            static_cast<ssize_t>(stampSize))
            throw std::runtime_error("cannot write " + path.string());
    }
}

// Reads the copy through one fixed buffer and compares it with what the source holds.
bool matchesSource(const fs::path& path, std::uint64_t size) {
    // A copy that never arrived cannot be opened and so counts as different, which lets the run go
    // on to its next row rather than stop.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    const std::vector<std::uint64_t> stamps = stampOffsets(size);
    // Both buffers keep this size whatever the file's length, and the expected bytes are rebuilt
    // from the stamps, so checking never loads a whole file or needs the source.
    constexpr std::size_t chunk = MiB;
    std::vector<char> got(chunk);
    std::vector<char> want(chunk);
    std::uint64_t at = 0;
    // The first stamp that does not yet lie wholly behind the chunks already compared.
    auto next = stamps.begin();
    while (at < size) {
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk, size - at));
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n =
                ::pread(fd.get(), got.data() + done, length - done, static_cast<off_t>(at + done));
            // Zero means the copy ends before the expected size, a negative number a read error;
            // both make it differ. Short reads are fine and the loop fetches the rest.
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        std::fill(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(length), '\0');
        // Stamps may straddle chunks only at the file's end, where the last one can overlap.
        for (auto stamp = next; stamp != stamps.end() && *stamp < at + length; ++stamp) {
            // Only the part of the stamp inside this chunk is laid in. With a size of 1 MiB + 100
            // the closing stamp starts at 1044580: the first chunk takes 3996 of its bytes and the
            // second the last 100.
            char block[stampSize];
            fillStamp(block, *stamp);
            for (std::size_t i = 0; i < stampSize; ++i) {
                const std::uint64_t where = *stamp + i;
                if (where >= at && where < at + length)
                    want[where - at] = block[i];
            }
        }
        // Skips only stamps that end within this chunk. One that straddles the border stays, so
        // that the next chunk lays in its remainder.
        while (next != stamps.end() && *next + stampSize <= at + length)
            ++next;
        if (std::memcmp(got.data(), want.data(), length) != 0)
            return false;
        at += length;
    }
    // One byte is asked for past the expected end. Anything but end of file means the copy is too
    // long, which the loop above would not notice.
    char extra = 0;
    return ::pread(fd.get(), &extra, 1, static_cast<off_t>(size)) == 0;
}

// A "Vm…:" figure of /proc/<pid>/status in bytes; absent when the process or the line is gone.
std::optional<std::uint64_t> statusField(const std::string& pid, const std::string& field) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The name must start the line and be followed by its colon. stoull skips the blanks and
        // stops before the unit: "VmRSS:   5120 kB" gives 5120 * 1024 = 5242880.
        if (line.rfind(field + ":", 0) == 0)
            return std::stoull(line.substr(field.size() + 1)) * 1024;
    }
    return std::nullopt;
}

// Starts a fresh peak (VmHWM) at the current resident size.
bool resetPeak(const std::string& pid) {
    std::ofstream clear("/proc/" + pid + "/clear_refs");
    clear << "5";
    // The stream buffers, so the kernel sees the request only at the flush. Without it a refusal
    // would come after the result below had been decided.
    clear.flush();
    return static_cast<bool>(clear);
}

std::uint64_t maxRss() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB.
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// Polls the resident sizes of this process and the responder while a copy runs, in case the
// kernel's own peak could not be reset.
class Sampler {
public:
    explicit Sampler(std::string responder)
        : responder_(std::move(responder))
        , thread_([this] { run(); }) {}
    ~Sampler() { stop(); }
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // May be called twice: measure() calls it before reading the figures, and the destructor calls
    // it again. If the copy throws, the destructor alone ends the thread, which must be joined
    // before its std::thread is destroyed.
    void stop() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    std::uint64_t self() const { return self_; }
    std::uint64_t responder() const { return responderPeak_; }

private:
    void run() {
        // At least once, however short the copy.
        do {
            // Keeps a running maximum. Loading and storing are separate steps, which is enough
            // because this thread is the one writer; the atomics let the other thread read. A
            // figure that cannot be read counts as 0 and leaves the maximum as it was.
            self_ = std::max(self_.load(), statusField("self", "VmRSS").value_or(0));
            if (!responder_.empty())
                responderPeak_ =
                    std::max(responderPeak_.load(), statusField(responder_, "VmRSS").value_or(0));
            // stop() may have to wait out this pause, so measure() takes the end time before
            // calling it.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (!done_);
    }

    std::string responder_;
    std::atomic<bool> done_{false};
    std::atomic<std::uint64_t> self_{0};
    std::atomic<std::uint64_t> responderPeak_{0};
    // Declared last because members are initialised in this order: the thread starts in the
    // constructor and uses the ones above at once.
    std::thread thread_;
};

// Proves the peak can be seen at all: a brief 32 MiB allocation after a reset must show in
// VmHWM, or every "flat" below would mean nothing.
bool peakIsVisible() {
    constexpr std::size_t probe = 32 * MiB;
    if (!resetPeak("self"))
        return false;
    // Taken after the reset, so that it stands for the level from which the new peak starts.
    const std::uint64_t before = statusField("self", "VmRSS").value_or(0);
    {
        const std::unique_ptr<char[]> block(new char[probe]);
        volatile char* pages = block.get();
        // Fresh memory becomes resident only when touched, so one byte in each 4096 is written.
        // The volatile pointer keeps the compiler from dropping writes that nobody reads.
        for (std::size_t at = 0; at < probe; at += 4096)
            pages[at] = 1;
    }
    // The block is already freed here, so the current size would not do; only a recorded peak can
    // show it. A tenth is allowed for slack: from 20 MiB the peak must reach 48.8 MiB.
    return statusField("self", "VmHWM").value_or(0) >= before + probe * 9 / 10;
}

// What one copy yields, a table row in printRow and the input to the verdict in main. Memory
// figures are in bytes.
struct Figures {
    std::string direction;
    std::uint64_t size = 0;
    std::uint64_t rssBefore = 0;
    std::uint64_t rssAfter = 0;
    std::uint64_t peak = 0; // this process's VmHWM since the copy began
    std::uint64_t sampled = 0;
    std::uint64_t maxRssBefore = 0;
    std::uint64_t maxRssAfter = 0;
    // The responder's VmHWM if responderPeakReset is true, otherwise the largest size the Sampler
    // saw, which printRow marks with an asterisk.
    std::uint64_t responderPeak = 0;
    bool responderPeakReset = false;
    double seconds = 0;
    bool verified = false;
};

std::string mib(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / MiB);
    return text;
}

std::string sizeText(std::uint64_t bytes) {
    // Takes a larger unit only if it divides evenly, so 2048 MiB gives "2G", 1536 MiB "1536M" and
    // 4 KiB "4096". Nothing is rounded, so different sizes give different texts, and the file
    // names built from them do not collide.
    if (bytes % (1024 * MiB) == 0)
        return std::to_string(bytes / (1024 * MiB)) + "G";
    if (bytes % MiB == 0)
        return std::to_string(bytes / MiB) + "M";
    return std::to_string(bytes);
}

std::optional<std::uint64_t> parseSize(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    std::size_t end = 0;
    std::uint64_t value = 0;
    try {
        // Throws when the text has no leading number or one too large, and otherwise sets end to
        // the first character after the digits: for "64M" the value is 64 and end is 2.
        value = std::stoull(text, &end);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The whole remainder must be one capital letter or nothing, so "64MB" and "64m" are refused.
    const std::string unit = text.substr(end);
    if (unit == "K")
        value *= 1024;
    else if (unit == "M")
        value *= MiB;
    else if (unit == "G")
        value *= 1024 * MiB;
    else if (!unit.empty())
        return std::nullopt;
    // MTP gives an object's size in 32 bits; beyond that a phone says "4 GB or more".
    if (value == 0 || value > 0xFFFFFFFFull)
        return std::nullopt;
    return value;
}

// Holds the virtual phone, the local folder and the session for one run. The order of calls
// matters: prepare() fills the phone, open() starts the session and finds the folder, down() and
// up() need both, and close() ends the session on the lane, where it was opened.
class Bench {
public:
    Bench() {
        rig::PhoneOptions options;
        // The file is there for its folder: makeSource creates no folders, and open() looks for
        // Download on the phone.
        options.files = {{"Download/.keep", ""}};
        phone_ = &rig_.plug(options);
        if (!local_.isValid())
            throw std::runtime_error("no local temporary folder");
    }

    // Sources on the phone are made before the session opens, so the responder lists them.
    void prepare(const std::vector<std::uint64_t>& sizes) {
        for (const std::uint64_t size : sizes)
            makeSource(phone_->storage() / "Download" / ("down-" + sizeText(size) + ".bin"), size);
    }

    void open() {
        const QList<USBLink> links = USBLink::detect();
        if (links.size() != 1)
            throw std::runtime_error("the rig shows " + std::to_string(links.size()) + " phones");
        onLane(lane_, [&] { mtp_ = MTPPhone::openPhone(links.front(), false); });
        Job job;
        for (const Item& item : onLane(lane_, [&] { return mtp_->list(rootId, job, {}); })) {
            // The id 0 means not found, which is why download_ starts at 0 and is tested after the
            // loop.
            if (item.folder && item.name == QStringLiteral("Download"))
                download_ = item.id;
        }
        if (download_ == 0)
            throw std::runtime_error("the phone has no Download folder");
    }

    void close() {
        onLane(lane_, [&] { mtp_.reset(); });
    }

    Figures down(std::uint64_t size) {
        const QString name = QString::fromStdString("down-" + sizeText(size) + ".bin");
        Job job;
        std::optional<Item> source;
        for (const Item& item : onLane(lane_, [&] { return mtp_->list(download_, job, {}); })) {
            if (item.name == name)
                source = item;
        }
        // The phone must report the exact size before anything is measured, otherwise the row
        // would describe another amount of data.
        if (!source || source->size != size)
            throw std::runtime_error("the phone does not list " + name.toStdString());
        const fs::path target = fs::path(local_.path().toStdString()) / name.toStdString();
        // The Copier is built, used and destroyed inside the lambda, which measure() runs on the
        // lane.
        Figures figures = measure("download", size, [&] {
            Copier copier(*mtp_, job);
            copier.download(QList<Item>{*source}, local_.path(), 0);
        });
        figures.verified = matchesSource(target, size);
        // Both ends go once the check is done, so the space taken by copies does not add up over
        // the sizes. Removing a target that never arrived is no error; the row then just shows the
        // difference.
        fs::remove(target);
        fs::remove(phone_->storage() / "Download" / name.toStdString());
        return figures;
    }

    Figures up(std::uint64_t size) {
        const std::string name = "up-" + sizeText(size) + ".bin";
        const fs::path source = fs::path(local_.path().toStdString()) / name;
        makeSource(source, size);
        Job job;
        Figures figures = measure("upload", size, [&] {
            Copier copier(*mtp_, job);
            copier.upload({QString::fromStdString(source.string())}, download_, 0);
        });
        const fs::path landed = phone_->storage() / "Download" / name;
        // Reads the phone's storage folder directly rather than through MTP, so the check does not
        // depend on the code under test.
        figures.verified = matchesSource(landed, size);
        fs::remove(landed);
        fs::remove(source);
        return figures;
    }

    std::vector<int> responders() const { return phone_->responders(); }

private:
    template <typename Fn>
    Figures measure(const std::string& direction, std::uint64_t size, Fn&& copy) {
        Figures figures;
        figures.direction = direction;
        figures.size = size;
        const std::vector<int> pids = phone_->responders();
        const std::string responder = pids.empty() ? std::string() : std::to_string(pids.front());
        // This process's peak is what the benchmark is about, so failing to reset it stops the
        // run. For the responder a failure is only noted, and the sampled figure stands in.
        if (!resetPeak("self"))
            throw std::runtime_error("cannot reset this process's peak through clear_refs");
        figures.responderPeakReset = !responder.empty() && resetPeak(responder);
        figures.rssBefore = statusField("self", "VmRSS").value_or(0);
        figures.maxRssBefore = maxRss();

        Sampler sampler(responder);
        const auto start = std::chrono::steady_clock::now();
        onLane(lane_, copy);
        figures.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Ends the sampling before the figures are read, so they no longer change.
        sampler.stop();

        figures.peak = statusField("self", "VmHWM").value_or(0);
        figures.rssAfter = statusField("self", "VmRSS").value_or(0);
        figures.maxRssAfter = maxRss();
        figures.sampled = sampler.self();
        figures.responderPeak = figures.responderPeakReset && !responder.empty()
                                    ? statusField(responder, "VmHWM").value_or(0)
                                    : sampler.responder();
        return figures;
    }

    rig::VirtualRig rig_;
    // Points at the phone plugged into rig_; it is not deleted here.
    rig::VirtualPhone* phone_ = nullptr;
    QTemporaryDir local_;
    Lane lane_;
    std::unique_ptr<MTPPhone> mtp_;
    quint32 download_ = 0;
};

void printRow(const Figures& f) {
    std::printf("%-9s %10s %9s %9s %9s %9s %9s %9s %9s %8.1f %s\n", f.direction.c_str(),
                sizeText(f.size).c_str(), mib(f.rssBefore).c_str(), mib(f.peak).c_str(),
                mib(f.rssAfter).c_str(), mib(f.sampled).c_str(), mib(f.maxRssBefore).c_str(),
                mib(f.maxRssAfter).c_str(),
                (mib(f.responderPeak) + (f.responderPeakReset ? "" : "*")).c_str(),
                static_cast<double>(f.size) / MiB / f.seconds, f.verified ? "ok" : "DIFFERS");
    // Shows each row as soon as its copy is done, even when the output goes to a pipe or a file.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::uint64_t> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::optional<std::uint64_t> size = parseSize(argv[i]);
        if (!size) {
            std::fprintf(stderr, "usage: %s [SIZE...]   SIZE like 64M, 512M, 2G; at most 4G-1\n",
                         argv[0]);
            return 2;
        }
        sizes.push_back(*size);
    }
    if (sizes.empty())
        sizes = {64 * MiB, 512 * MiB, 2048 * MiB};
    // Sorting lets unique() find repeats, and later makes the first and last row of a direction
    // the smallest and the largest. A repeated size would ask makeSource for the same name twice,
    // which it refuses.
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());

    std::vector<Figures> results;
    try {
        // Checked before any phone or file is set up, since without a visible peak the rest would
        // prove nothing.
        if (!peakIsVisible())
            throw std::runtime_error("this kernel does not show a reset peak (clear_refs, VmHWM)");
        Bench bench;
        bench.prepare(sizes);
        bench.open();
        std::printf("Peak memory of this process (MiB) while one file is copied; the responder "
                    "(umtprd) runs apart.\n");
        std::printf("RSS after opening the phone: %s MiB\n\n",
                    mib(statusField("self", "VmRSS").value_or(0)).c_str());
        std::printf("%-9s %10s %9s %9s %9s %9s %9s %9s %9s %8s %s\n", "direction", "size",
                    "rss-befo", "peak", "rss-aftr", "sampled", "maxrss-b", "maxrss-a", "umtprd",
                    "MiB/s", "copy");
        for (const std::uint64_t size : sizes) {
            results.push_back(bench.down(size));
            printRow(results.back());
            results.push_back(bench.up(size));
            printRow(results.back());
        }
        bench.close();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_memory: %s\n", describe(error).toStdString().c_str());
        return 1;
    }

    // Flat: the largest copy's peak above the smallest's by under 0.1% of the sizes' difference,
    // or 2 MiB for the allocator's noise; a copy that held the file would grow by all of it.
    bool flat = true;
    bool verified = true;
    for (const char* direction : {"download", "upload"}) {
        std::vector<Figures> rows;
        for (const Figures& f : results) {
            if (f.direction == direction)
                rows.push_back(f);
            verified = verified && f.verified;
        }
        // With a single size there is nothing to compare, so flat stays true and the exit status
        // depends on the contents alone.
        if (rows.size() < 2)
            continue;
        const Figures& small = rows.front();
        const Figures& large = rows.back();
        // Computed in doubles because the larger copy may peak lower, and an unsigned difference
        // would wrap. Negative growth counts as flat.
        const double growth = static_cast<double>(large.peak) - static_cast<double>(small.peak);
        // With the default sizes the difference is 1984 MiB, a thousandth of which is 1.984 MiB,
        // so the 2 MiB floor applies. From 64M to 3G the limit would be about 3.0 MiB.
        const double allowed =
            std::max(2.0 * MiB, static_cast<double>(large.size - small.size) / 1000);
        const bool same = growth < allowed;
        flat = flat && same;
        std::printf("\n%s: peak %s MiB at %s, %s MiB at %s: %+.1f MiB (%s, allowed %.1f)",
                    direction, mib(small.peak).c_str(), sizeText(small.size).c_str(),
                    mib(large.peak).c_str(), sizeText(large.size).c_str(), growth / MiB,
                    same ? "flat" : "GROWS", allowed / MiB);
    }
    std::printf("\n\npeak: VmHWM from just before the copy (reset through clear_refs); sampled: "
                "largest VmRSS seen every 5 ms;\nmaxrss: getrusage ru_maxrss before and after; "
                "umtprd: the responder's VmHWM over the copy (* sampled, its peak not reset).\n");
    // A script can rely on the status: 0 only if the peaks stayed flat and the copies matched, 1
    // for growth, a difference or an error, 2 for bad arguments.
    return flat && verified ? 0 : 1;
}
