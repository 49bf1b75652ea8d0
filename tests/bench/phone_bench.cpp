// Measures the MTP session against the virtual phone, side by side with Debian's mtp-tools on the
// same rig: a 256 MB file each way, 1,000 files of 64 KiB each way, and listing a folder of
// 5,000 entries. Not a test: it prints figures and asserts nothing.
//
//   phone_bench [--quick] [--rate BYTES_PER_S]    --quick uses 32 MB and 200 files for a fast look;
//                                                 --rate caps the phone's bulk bandwidth
//   phone_bench --large [--rounds R] [--rate BYTES_PER_S]
//                                               only the large file each way, R rounds (default 3)
//   phone_bench --pieces [--rounds R] [--rate BYTES_PER_S]
//                                               the large put in pieces beside one SendObject,
//                                               R interleaved rounds (default 5)
//   phone_bench --listing N[,N…] [--rounds R]   only listings of those sizes, uncapped and at 2 ms
//                                               a request (default 1000,5000,20000, 3 rounds)
#include "phone/job.h"
#include "phone/lane.h"
#include "phone/mtp_phone.h"
#include "phone/usb_link.h"
#include "tests/bench/bench_files.h"
#include "tests/phone/lane_call.h"
#include "tests/rig/virtual_phone.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace ferrily;
namespace fs = std::filesystem;
using ferrily::bench::sameFiles;
using ferrily::bench::writeNoise;

namespace {

// Round count for the large file and the listing in the full run, and the default for --large. The
// --pieces and --listing modes carry their own defaults in main.
constexpr int repeats = 3;

// Appended to rather than built as "s" + std::string, which GCC 12 at -O3 wrongly flags under
// -Wrestrict (a false overlap in the inlined insert).
std::string smallName(int i) {
    // The name must stay equal to the s%1.bin patterns in smallFiles, because the copies made
    // under those patterns are looked up and compared by this one.
    std::string name = "s";
    name += std::to_string(i);
    name += ".bin";
    return name;
}

// Holds one rig, one virtual phone and one host folder for the whole run. Each of our measurements
// opens a session and releases it before a tool is started, so the two sides take turns on the
// same phone. Every timed step removes its own copies from the phone before the next one of its
// kind, and smallFiles leaves behind the per-run tool costs that large reports with.
class Bench {
public:
    // Sizes are in bytes and the rate in bytes per second; main passes a rate of 0 when --rate is
    // absent. toolSample is smaller than smallCount because each file costs the tools a process of
    // its own.
    Bench(std::uint64_t bigSize, int smallCount, int toolSample, std::int64_t rate = 0)
        : bigSize_(bigSize)
        , smallCount_(smallCount)
        , toolSample_(toolSample) {
        rig::PhoneOptions options;
        options.files = {{"Download/keep.txt", "k"}};
        options.bytesPerSecond = rate;
        phone_ = &rig_.plug(options);
        host_ = rig_.dir() / "host";
        fs::create_directories(host_);
    }

    // largeOnly: the large get and put alone, in this many rounds, without the small files and
    // the listing.
    void run(bool largeOnly, int largeRounds) {
        // Without the small files, toolPerGet_ and toolPerSend_ stay 0, and report then leaves out
        // its adjusted ratio.
        if (largeOnly) {
            large(largeRounds);
            return;
        }
        // Small files first: a tool's time for one small file is what each of its runs costs
        // besides the transfer (process start, opening, listing), used to adjust the large ones.
        std::printf("Small files: %d x 64 KiB through the session; mtp-tools on %d of them, "
                    "one process each\n",
                    smallCount_, toolSample_);
        smallFiles();
        std::printf("\n");
        // The full run uses the fixed count; largeRounds matters only in the branch above.
        large(repeats);

        std::printf("\nListing a folder of 5,000 entries (median of %d)\n", repeats);
        listing({5000}, repeats);
    }

private:
    void large(int rounds) {
        // A megabyte is 10^6 bytes in every figure, so the default 256 << 20 bytes is printed as
        // 268 MB and the --quick size as 34 MB.
        std::printf("Large file: %.0f MB, best of %d interleaved\n", bigSize_ / 1e6, rounds);
        // Written straight into the phone's storage, which gives the downloads a source without
        // sending it first. The uploads of both sides read up.bin from the host folder.
        writeNoise(phone_->storage() / "big.bin", bigSize_, 1);
        writeNoise(host_ / "up.bin", bigSize_, 2);
        // Interleaved, so that a busy moment of the machine falls on both sides.
        double ourGet = 1e100;
        // Far above any real time, so the first round's min takes the measured value.
        double toolGet = 1e100;
        double ourSend = 1e100;
        double toolSend = 1e100;
        for (int i = 0; i < rounds; ++i) {
            // The fastest round is kept because other work on the machine can only add time to a
            // round, not take it away.
            ourGet = std::min(ourGet, ourDownload(i));
            toolGet = std::min(toolGet, toolDownload(i));
            ourSend = std::min(ourSend, ourUpload(i));
            toolSend = std::min(toolSend, toolUpload(i));
        }
        fs::remove(phone_->storage() / "big.bin");
        report("download", ourGet, toolGet, toolPerGet_, bigSize_);
        report("upload", ourSend, toolSend, toolPerSend_, bigSize_);
    }

public:
    // The large put in pieces (the phone offers the edit operations) beside the one SendObject a
    // phone without them gets, in interleaved rounds; each put alone, from opening to release.
    void pieces(int rounds) {
        // This mode runs without large, so it writes its own up.bin below and compares two ways of
        // sending through our session, with no tool involved.
        std::printf("Large put: %.0f MB, in pieces beside one SendObject, best and median of %d "
                    "interleaved\n",
                    bigSize_ / 1e6, rounds);
        writeNoise(host_ / "up.bin", bigSize_, 2);
        const rig::AndroidKnobs edits = phone_->android();
        // A copy of the phone's current settings that differs in one knob, so nothing else can
        // account for a difference between the two series.
        rig::AndroidKnobs whole = edits;
        whole.noEditObjects = true;
        std::vector<double> inPieces;
        std::vector<double> oneShot;
        for (int i = 0; i < rounds; ++i) {
            // Which goes first alternates, so that neither always meets a cold cache.
            for (const bool first : {i % 2 == 0, i % 2 != 0}) {
                // Set before ourUpload, which opens a new session each time and so meets the phone
                // in this state. Round 0 runs pieces then SendObject, round 1 SendObject then
                // pieces.
                phone_->setAndroid(first ? edits : whole);
                (first ? inPieces : oneShot).push_back(ourUpload(i));
            }
        }
        // Puts back the settings the phone had on entry, since the last upload may have left the
        // other set in place.
        phone_->setAndroid(edits);
        // Takes its list by value, so sorting leaves the caller's order alone. The second figure
        // is the element at size / 2: the third of five, and also the third of four, where
        // median() further down would average the middle two. The list must not be empty.
        const auto best = [](std::vector<double> times) {
            std::sort(times.begin(), times.end());
            return std::pair(times.front(), times[times.size() / 2]);
        };
        const auto [piecesBest, piecesMedian] = best(inPieces);
        const auto [wholeBest, wholeMedian] = best(oneShot);
        std::printf("  pieces      best %7.3f s (%6.1f MB/s)   median %7.3f s\n", piecesBest,
                    bigSize_ / piecesBest / 1e6, piecesMedian);
        std::printf("  SendObject  best %7.3f s (%6.1f MB/s)   median %7.3f s\n", wholeBest,
                    bigSize_ / wholeBest / 1e6, wholeMedian);
        // Both sides move the same number of bytes, so the throughput ratio is the inverse of the
        // time ratio. With 8 s in pieces and 10 s for SendObject it prints 1.250, and above 1 the
        // pieces are faster.
        std::printf("  throughput ratio, pieces / SendObject: best %.3f   median %.3f\n",
                    wholeBest / piecesBest, wholeMedian / piecesMedian);
    }

private:
    // Ratios above 1 mean the session is faster. With ours at 2 s, the tool at 2.5 s and 0.1 s a
    // tool run, the plain ratio is 1.250 and the adjusted one (2.5 - 0.1) / 2 = 1.200. Nothing is
    // taken off our side, whose time still includes opening and closing.
    static void report(const char* what, double ours, double tools, double toolRun,
                       std::uint64_t bytes) {
        std::printf("  %-9s MTPPhone %7.3f s (%6.1f MB/s)   mtp-tools %7.3f s (%6.1f MB/s)   "
                    "throughput ratio %.3f",
                    what, ours, bytes / ours / 1e6, tools, bytes / tools / 1e6, tools / ours);
        // The tool's cost a run is known once the small files have been timed.
        if (toolRun > 0)
            std::printf("; less the tool's %.0f ms a run: %.3f", toolRun * 1e3,
                        (tools - toolRun) / ours);
        // The line is ended here so that the optional adjusted figure can still join it.
        std::printf("\n");
    }

    // Insists on exactly one phone, since with several there would be no telling which one a
    // figure belongs to. The exception ends the run through main's handler.
    USBLink link() {
        const QList<USBLink> links = USBLink::detect();
        if (links.size() != 1)
            throw std::runtime_error("expected one phone on the rig");
        return links.front();
    }

    // Detection runs on the calling thread and only the opening goes through the lane. Callers
    // start their timer first, so both count in the figure.
    std::unique_ptr<MTPPhone> open() {
        const USBLink found = link();
        return test::onLane(lane_, [&] { return MTPPhone::openPhone(found, false); });
    }

    // The session is destroyed on the lane, where it was also opened and used. The pointer is
    // taken by reference and is null afterwards, so the caller can assign a new session to it
    // without two being open at once.
    void close(std::unique_ptr<MTPPhone>& phone) {
        test::onLane(lane_, [&] { phone.reset(); });
    }

    // Lists the whole parent and returns the first exact match. The download and listing timers
    // run across this call, so its cost is part of their figures.
    Item find(MTPPhone& phone, quint32 parent, const QString& name) {
        Job job;
        for (const Item& item : test::onLane(lane_, [&] { return phone.list(parent, job, {}); })) {
            if (item.name == name)
                return item;
        }
        throw std::runtime_error("not on the phone: " + name.toStdString());
    }

    // Each side is timed from opening the phone to releasing it, as a tool's run is.
    double ourDownload(int i) {
        const fs::path target = host_ / ("ours-" + std::to_string(i) + ".bin");
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<MTPPhone> phone = open();
        const Item big = find(*phone, rootId, QStringLiteral("big.bin"));
        Job job;
        test::onLane(lane_,
                     [&] { phone->receive(big, QString::fromStdString(target.string()), job); });
        close(phone);
        // Read before the comparison and the clean-up, which would otherwise count as transfer
        // time.
        const double seconds = timer.nsecsElapsed() / 1e9;
        check(sameFiles(target, phone_->storage() / "big.bin"), "download differs");
        fs::remove(target);
        return seconds;
    }

    double ourUpload(int i) {
        const std::string name = "ours-up-" + std::to_string(i) + ".bin";
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<MTPPhone> phone = open();
        Job job;
        test::onLane(lane_, [&] {
            // The target is the root, so no folder has to be looked up first and the timing holds
            // just opening, sending and releasing.
            phone->send(QString::fromStdString((host_ / "up.bin").string()),
                        QString::fromStdString(name), bigSize_, rootId, job);
        });
        close(phone);
        const double seconds = timer.nsecsElapsed() / 1e9;
        check(sameFiles(host_ / "up.bin", phone_->storage() / name), "upload differs");
        // pieces calls this twice with the same round number, so the name has to be free again
        // before the next call.
        fs::remove(phone_->storage() / name);
        return seconds;
    }

    struct Run {
        int code = -1;
        QString output;
    };

    // Runs one command-line tool to its end. The rig's variables are laid over the system
    // environment, replacing those of the same name, and the host folder is the working directory,
    // so callers pass relative names such as up.bin.
    Run tool(const QString& program, const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [key, value] : rig_.environment())
            env.insert(QString::fromStdString(key), QString::fromStdString(value));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(host_.string()));
        // Error output is merged into standard output, so a single readAll collects both.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        // Blocks for at most ten minutes; Qt's default of 30 seconds could be too short for a
        // large file at a low --rate.
        process.waitForFinished(600000);
        // An exit code means something only after a normal exit, so a crash is turned into -1,
        // which fails the callers' checks for 0.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAll())};
    }

    // mtp-files' id for a file name in a listing.
    static unsigned toolId(const QString& listing, const QString& name) {
        // The id and the name stand on neighbouring lines, and \s+ spans the line break and the
        // indent between them. The expression is static so that it is built once, though
        // smallFiles searches once for each sampled file.
        static const QRegularExpression entry(
            QStringLiteral("File ID: (\\d+)\\s+Filename: ([^\\n]+)"));
        auto matches = entry.globalMatch(listing);
        while (matches.hasNext()) {
            const auto match = matches.next();
            if (match.captured(2).trimmed() == name)
                return match.captured(1).toUInt();
        }
        // Zero stands for not found; toolIdOf turns it into an error.
        return 0;
    }

    unsigned toolIdOf(const QString& name) {
        const Run listed = tool(QStringLiteral("mtp-files"), {});
        const unsigned id = toolId(listed.output, name);
        check(id != 0, "mtp-files does not list the file");
        return id;
    }

    double toolDownload(int i) {
        // The id is looked up before the timer starts, so the extra mtp-files process is not
        // charged to mtp-getfile.
        const unsigned id = toolIdOf(QStringLiteral("big.bin"));
        const std::string name = "tool-" + std::to_string(i) + ".bin";
        QElapsedTimer timer;
        timer.start();
        const Run got = tool(QStringLiteral("mtp-getfile"),
                             {QString::number(id), QString::fromStdString(name)});
        const double seconds = timer.nsecsElapsed() / 1e9;
        check(got.code == 0, "mtp-getfile failed");
        check(sameFiles(host_ / name, phone_->storage() / "big.bin"), "mtp-getfile copy differs");
        fs::remove(host_ / name);
        return seconds;
    }

    // The round number is not needed: the name on the phone is fixed, and the copy is removed at
    // the end of each call.
    double toolUpload(int) {
        QElapsedTimer timer;
        timer.start();
        const Run sent = tool(QStringLiteral("mtp-sendfile"),
                              {QStringLiteral("up.bin"), QStringLiteral("up.bin")});
        const double seconds = timer.nsecsElapsed() / 1e9;
        check(sent.code == 0, "mtp-sendfile failed");
        check(sameFiles(host_ / "up.bin", phone_->storage() / "up.bin"), "mtp-sendfile differs");
        fs::remove(phone_->storage() / "up.bin");
        return seconds;
    }

    // Sends all files in one session, fetches them in a second one, then has the tools handle the
    // first toolSample_ of the same files. The sources in small-out serve both sides and are what
    // every copy is compared with.
    void smallFiles() {
        const std::uint64_t size = 64 * 1024;
        const fs::path out = host_ / "small-out";
        const fs::path in = host_ / "small-in";
        fs::create_directories(out);
        fs::create_directories(in);
        for (int i = 0; i < smallCount_; ++i)
            writeNoise(out / smallName(i), size, 100 + i);

        QElapsedTimer timer;
        timer.start();
        // One session carries all the files, so its opening is spread over smallCount_ of them,
        // while a tool pays for it on every file. Creating the folder is timed as well.
        std::unique_ptr<MTPPhone> phone = open();
        const quint32 folder =
            test::onLane(lane_, [&] { return phone->mkdir(QStringLiteral("Small"), rootId); });
        Job job;
        // The whole loop is one call on the lane, so handing work to the lane is paid once and not
        // for each file.
        test::onLane(lane_, [&] {
            for (int i = 0; i < smallCount_; ++i) {
                const QString name = QStringLiteral("s%1.bin").arg(i);
                phone->send(QString::fromStdString((out / name.toStdString()).string()), name, size,
                            folder, job);
            }
        });
        close(phone);
        const double ourSend = timer.nsecsElapsed() / 1e9;

        // A new session for the way back, so that the download figure also includes opening,
        // finding the folder and releasing.
        timer.restart();
        phone = open();
        const Item small = find(*phone, rootId, QStringLiteral("Small"));
        test::onLane(lane_, [&] {
            for (const Item& item : phone->list(small.id, job, {}))
                phone->receive(
                    item, QString::fromStdString((in / item.name.toStdString()).string()), job);
        });
        close(phone);
        const double ourGet = timer.nsecsElapsed() / 1e9;
        // Checked after both timings. The first comparison covers the round trip, the second what
        // actually lies in the phone's storage.
        for (int i = 0; i < smallCount_; ++i) {
            const std::string name = smallName(i);
            check(sameFiles(out / name, in / name), "small download differs");
            check(sameFiles(out / name, phone_->storage() / "Small" / name),
                  "small upload differs");
        }
        fs::remove_all(phone_->storage() / "Small");
        // The tools write the same names into small-in. Without emptying it, the comparison
        // further down could pass on copies left by the session.
        fs::remove_all(in);
        fs::create_directories(in);

        // mtp-tools: one process per file, as a script would use them, on an otherwise small phone.
        timer.restart();
        for (int i = 0; i < toolSample_; ++i) {
            const QString name = QStringLiteral("small-out/s%1.bin").arg(i);
            // The later steps find these files on the phone under their local names, s0.bin and so
            // on, not under x.
            const Run sent = tool(QStringLiteral("mtp-sendfile"), {name, QStringLiteral("x")});
            check(sent.code == 0, "mtp-sendfile failed");
        }
        const double toolSend = timer.nsecsElapsed() / 1e9;
        // One listing supplies all the ids. It falls between the two timings: toolSend has been
        // read already and the timer restarts after it.
        const Run listed = tool(QStringLiteral("mtp-files"), {});
        std::vector<unsigned> ids;
        for (int i = 0; i < toolSample_; ++i)
            ids.push_back(toolId(listed.output, QStringLiteral("s%1.bin").arg(i)));
        timer.restart();
        for (int i = 0; i < toolSample_; ++i) {
            const Run got =
                tool(QStringLiteral("mtp-getfile"), {QString::number(ids[static_cast<size_t>(i)]),
                                                     QStringLiteral("small-in/s%1.bin").arg(i)});
            check(got.code == 0, "mtp-getfile failed");
        }
        const double toolGet = timer.nsecsElapsed() / 1e9;
        for (int i = 0; i < toolSample_; ++i) {
            const std::string name = smallName(i);
            check(sameFiles(out / name, in / name), "mtp-getfile small copy differs");
            fs::remove(phone_->storage() / name);
        }

        // Compares times per file, because the two sides handle different numbers of files. If
        // 1,000 files take the session 5 s and 100 take the tool 4 s, that is 5 ms against 40 ms,
        // a ratio of 8.
        const auto line = [&](const char* what, double ours, double tools) {
            const double perOurs = ours / smallCount_ * 1e3;
            const double perTools = tools / toolSample_ * 1e3;
            std::printf("  %-9s MTPPhone %7.3f s for %d (%6.2f ms a file, %6.1f MB/s)   mtp-tools "
                        "%6.2f ms a file   per-file ratio %.2f\n",
                        what, ours, smallCount_, perOurs, smallCount_ * size / ours / 1e6, perTools,
                        perTools / perOurs);
        };
        line("upload", ourSend, toolSend);
        line("download", ourGet, toolGet);
        // Kept for report, which subtracts them from the large file times. Each average also
        // contains the time to move one 64 KiB file.
        toolPerSend_ = toolSend / toolSample_;
        toolPerGet_ = toolGet / toolSample_;
    }

    // Opening the phone, finding the folder and listing it, as mtp-files' run is timed.
    double ourListing(const QString& folder, int entries) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<MTPPhone> phone = open();
        // Finding the folder lists the root first, so the figure covers two listings on one
        // session.
        const Item many = find(*phone, rootId, folder);
        Job job;
        const QList<Item> items =
            test::onLane(lane_, [&] { return phone->list(many.id, job, {}); });
        close(phone);
        const double seconds = timer.nsecsElapsed() / 1e9;
        // Guards the figure: a listing that came back short would look fast.
        check(items.size() == entries, "list() missed entries");
        return seconds;
    }

    // Sorts its own copy and averages the middle two when the count is even: 1, 2, 3, 4 gives 2.5.
    // It needs at least one value.
    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

public:
    // A folder of each size, uncapped and at 2 ms a request, in interleaved rounds: the session
    // with the phone's children answer, the session one request per entry, and mtp-files.
    void listing(const std::vector<int>& sizes, int rounds) {
        const fs::path folder = phone_->storage() / "Many";
        for (const int size : sizes) {
            // Clears the entries of the previous size, so the folder holds exactly the number that
            // ourListing checks for.
            fs::remove_all(folder);
            fs::create_directories(folder);
            for (int i = 0; i < size; ++i)
                std::ofstream(folder / ("IMG_" + std::to_string(i) + ".jpg")) << i;
            // The delay is in microseconds: 2000 is the 2 ms a request that is printed.
            for (const int delay : {0, 2000}) {
                phone_->setLatency(delay);
                std::vector<double> children;
                std::vector<double> each;
                std::vector<double> tools;
                for (int round = 0; round < rounds; ++round) {
                    // The switch is set before each ourListing, which opens its own session, so
                    // every sample starts with the phone in the intended state.
                    phone_->setChildLists(true);
                    children.push_back(ourListing(QStringLiteral("Many"), size));
                    phone_->setChildLists(false);
                    each.push_back(ourListing(QStringLiteral("Many"), size));
                    // Turned back on before mtp-files runs, so the tool always meets the phone in
                    // the same state, and the phone is left that way after the last round.
                    phone_->setChildLists(true);
                    QElapsedTimer timer;
                    timer.start();
                    check(tool(QStringLiteral("mtp-files"), {}).code == 0, "mtp-files failed");
                    tools.push_back(timer.nsecsElapsed() / 1e9);
                }
                // Times are divided by the entry count and the ratios put the session below the
                // tool. For 5,000 entries, 0.5 s is 0.100 ms an entry, and against 2 s for
                // mtp-files the ratio is 4.00.
                const double a = median(children);
                const double e = median(each);
                const double t = median(tools);
                std::printf("  %6d entries, %s: children answer %7.3f s (%.3f ms an entry, "
                            "ratio %.2f)   one request each %7.3f s (%.3f ms, ratio %.2f)   "
                            "mtp-files %7.3f s (%.3f ms)\n",
                            size, delay ? "2 ms a request" : "uncapped     ", a, a / size * 1e3,
                            t / a, e, e / size * 1e3, t / e, t, t / size * 1e3);
                // Standard output is usually block-buffered when it goes to a file or pipe;
                // flushing shows each result while the longer sizes are still running.
                std::fflush(stdout);
            }
        }
        // The last pass leaves the 2 ms delay set, so it is taken off again along with the folder.
        phone_->setLatency(0);
        fs::remove_all(folder);
    }

private:
    // Throws instead of returning a result, so a wrong copy or a failed tool ends the whole bench
    // before its time can enter a figure.
    static void check(bool ok, const char* what) {
        if (!ok)
            throw std::runtime_error(what);
    }

    // Declared first and therefore destroyed last, after the lane that the sessions ran on.
    rig::VirtualRig rig_;
    rig::VirtualPhone* phone_ = nullptr;
    Lane lane_;
    fs::path host_;
    std::uint64_t bigSize_;
    int smallCount_;
    int toolSample_;
    // Seconds per tool run, filled in by smallFiles; 0 means not measured.
    double toolPerSend_ = 0;
    double toolPerGet_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool quick = arguments.contains(QStringLiteral("--quick"));
    const bool largeOnly = arguments.contains(QStringLiteral("--large"));
    // indexOf gives -1 for an absent flag, and the tests for a negative value below rely on that.
    // A flag's value is the argument right after it.
    const qsizetype listing = arguments.indexOf(QStringLiteral("--listing"));
    const qsizetype rounds = arguments.indexOf(QStringLiteral("--rounds"));
    const qsizetype rate = arguments.indexOf(QStringLiteral("--rate"));
    try {
        // The tools get a tenth of the small files: 20 of 200 with --quick, 100 of 1,000
        // otherwise.
        Bench bench(quick ? 32ull << 20 : 256ull << 20, quick ? 200 : 1000, quick ? 20 : 100,
                    rate < 0 ? 0 : arguments.value(rate + 1).toLongLong());
        // Checked first, so --pieces wins over --listing and --large; --listing in turn wins over
        // --large.
        if (arguments.contains(QStringLiteral("--pieces"))) {
            bench.pieces(rounds < 0 ? 5 : arguments.value(rounds + 1).toInt());
            return 0;
        }
        if (listing < 0) {
            bench.run(largeOnly, rounds < 0 ? repeats : arguments.value(rounds + 1).toInt());
            return 0;
        }
        std::vector<int> sizes;
        // value() gives an empty string past the end of the list. That case, and a following flag
        // as in --listing --rounds 5, both select the default sizes.
        const QString given = arguments.value(listing + 1);
        for (const QString& size : (given.startsWith(QLatin1Char('-')) || given.isEmpty()
                                        ? QStringLiteral("1000,5000,20000")
                                        : given)
                                       .split(QLatin1Char(',')))
            sizes.push_back(size.toInt());
        std::printf("Listing, the median of each; ratio: mtp-files' time / the session's\n");
        bench.listing(sizes, rounds < 0 ? 3 : arguments.value(rounds + 1).toInt());
    } catch (const std::exception& error) {
        // The bench lives inside the try block, so by the time this prints, unwinding has already
        // destroyed it and its rig.
        std::fprintf(stderr, "phone_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
