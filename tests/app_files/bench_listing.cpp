// Measures how long the main thread's event loop stalls while the window shows a folder of
// 20 000 entries being listed: through the virtual phone rig (the real libmtp and MTP session),
// or with --fake through an in-memory phone that delivers batches at the session's pace.
// --entries N lists N entries instead; --no-child-lists makes the rig's phone answer one request
// per entry. On the rig it also prints when the first rows showed after the folder's handles
// arrived (when the session made its next request).
// Prints the figures; asserts nothing about time.
#include "app/looks/dark.h"
#include "app/shell/content.h"
#include "model/model.h"
#include "model/settings.h"
#include "phone/job.h"
#include "phone/mtp_phone.h"
#include "phone/sysfs_bus.h"
#include "tests/rig/virtual_phone.h"
#include "tests/support/test_phone.h"
#include "transfer/sleep_guard.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ferrily;

namespace {

// Read while either phone is filled and again in the printed totals, so main sets it from
// --entries before it builds a phone.
int entries = 20000;
constexpr qint64 movieBytes = 200'000'000;

// An in-memory folder read at about the pace of a USB 2 phone, with batches as the session
// delivers them (every 24 entries, at least 0.45 s apart).
std::unique_ptr<Phone> pacedPhone() {
    auto phone = std::make_unique<test::TestPhone>();
    const quint32 big = phone->addFolder(QStringLiteral("Big"));
    // The index is padded to five digits, so 7 becomes IMG_00007.jpg and sorting by name gives the
    // same order as sorting by number.
    for (int index = 0; index < entries; ++index)
        phone->addFile(QStringLiteral("IMG_%1.jpg").arg(index, 5, 10, QLatin1Char('0')), "x", big);
    // The callback outlives this function, so the clock and the last report time live in shared
    // pointers that it and its copies hold. That also lets it change them without being mutable.
    auto clock = std::make_shared<QElapsedTimer>();
    auto reported = std::make_shared<qint64>(0);
    phone->eachEntry = [clock, reported](int read) {
        // Entry 1 marks a new listing. Restarting the clock and the report time here makes a
        // second listing on the same phone pace itself like the first.
        if (read == 1) {
            clock->start();
            *reported = 0;
        }
        // Sleeping once per 64 entries, 3.84 ms at a time, spares a tiny sleep per entry, which
        // the system would stretch far beyond 60 µs.
        if (read % 64 == 0)
            QThread::usleep(64 * 60); // about 16 000 entries a second
        // Both conditions must hold: entry 48 at 10 ms returns false, and the first multiple of 24
        // read after more than 450 ms returns true and starts the next interval.
        if (read % 24 != 0 || clock->elapsed() - *reported <= 450)
            return false;
        *reported = clock->elapsed();
        return true;
    };
    return phone;
}

// Reports the same single link on each call and knows no owner or interfaces, so the connection
// finds a phone with no USB hardware present. The opener used with it ignores the link.
class NoBus final : public USBBus {
public:
    QList<USBLink> detect() const override {
        return {USBLink{0x0101, 0x4ee7, USBLink::googleVendor, true}};
    }
    std::optional<qint32> cameraOwner(const USBLink&) const override { return std::nullopt; }
    std::optional<QList<USBInterface>> interfaces(quint64) const override { return std::nullopt; }
};

// Fires every millisecond and notes how late each firing was.
class Probe {
public:
    Probe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        // The slot captures this, which is sound because the timer is a member: the connection
        // ends with it, and a QTimer member keeps the Probe from being copied or moved.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            const qint64 now = clock_.nsecsElapsed();
            // The first firing has no predecessor and only sets last_. After that the whole time
            // between two firings is stored in milliseconds, so a free loop gives about 1 and a
            // handler that blocks for 40 ms gives one gap of about 40.
            if (last_ >= 0)
                gaps_.push_back((now - last_) / 1e6);
            last_ = now;
        });
    }
    // Drops the previous phase's gaps, so one Probe serves several phases. The clock restarts from
    // zero, so last_ must be reset too, or the first gap would be negative.
    void start() {
        gaps_.clear();
        last_ = -1;
        clock_.start();
        timer_.start();
    }
    // Keeps the gaps, so report() can run after the measured phase and its own work stays out of
    // the figures.
    void stop() { timer_.stop(); }

    void report(QTextStream& out, const char* what) const {
        std::vector<double> sorted = gaps_;
        std::sort(sorted.begin(), sorted.end());
        // Picks the gap at a share of the sorted list: with 1000 gaps, 0.5 reads index 500 and
        // 0.99 reads index 990. The empty check comes first because size() - 1 would wrap around
        // on an empty list.
        const auto at = [&](double share) {
            return sorted.empty() ? 0.0
                                  : sorted[std::min(sorted.size() - 1,
                                                    static_cast<size_t>(share * sorted.size()))];
        };
        // Both limits are exclusive, and a gap over 50 ms is counted in the 16 ms figure as well.
        const long over50 =
            std::count_if(sorted.begin(), sorted.end(), [](double g) { return g > 50; });
        const long over16 =
            std::count_if(sorted.begin(), sorted.end(), [](double g) { return g > 16; });
        out << what << ": " << sorted.size() << " turns, gap median " << at(0.5) << " ms, p99 "
            << at(0.99) << " ms, max " << (sorted.empty() ? 0.0 : sorted.back()) << " ms, >16 ms "
            << over16 << ", >50 ms " << over50 << '\n';
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    std::vector<double> gaps_;
};

// Runs the event loop on the calling thread until the condition holds, and returns false once the
// time is up. The condition is tested before the clock, and the clock only between rounds of
// events, so one long handler can overrun the limit.
bool waitFor(const std::function<bool()>& condition, int seconds) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > seconds * 1000)
            return false;
        // Returns at once when no event is pending, so the loop spins instead of sleeping and
        // timers are served as soon as they are due.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // QApplication picks its platform plugin when constructed, so this has to come before it.
    // Without a display the window is then drawn in memory.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyDarkLook();
    QTextStream out(stdout);
    const bool fake = app.arguments().contains(QStringLiteral("--fake"));
    // Index 0 is the program's own name and -1 means the option is absent, hence the test for more
    // than 0.
    if (const qsizetype at = app.arguments().indexOf(QStringLiteral("--entries")); at > 0)
        entries = app.arguments().value(at + 1).toInt();

    // Holds the settings and the received files, and deletes them when it is destroyed. Declared
    // before the settings and the model, it outlives both.
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.ini")));
    settings.setReceiveFolder(dir.path());
    SleepGuard::useBus(QStringLiteral("ferrily-bench-no-bus"));

    // Declared before the model, which is handed *bus, so that the rig and the bus are destroyed
    // after it. The rig stays null with --fake.
    std::unique_ptr<rig::VirtualRig> rig;
    std::unique_ptr<USBBus> bus;
    Model::Opener opener;
    if (fake) {
        bus = std::make_unique<NoBus>();
        // Each opening builds and fills a new in-memory phone.
        opener = [](const USBLink&, bool) -> std::unique_ptr<Phone> { return pacedPhone(); };
    } else {
        rig = std::make_unique<rig::VirtualRig>();
        rig::VirtualPhone& phone = rig->plug(
            {.childLists = !app.arguments().contains(QStringLiteral("--no-child-lists"))});
        const QDir big(QString::fromStdString((phone.storage() / "Big").string()));
        QDir().mkpath(big.path());
        QElapsedTimer making;
        making.start();
        for (int index = 0; index < entries; ++index) {
            QFile file(
                big.filePath(QStringLiteral("IMG_%1.jpg").arg(index, 5, 10, QLatin1Char('0'))));
            // Opening for writing creates an empty file, which is enough for a listing. Exit code
            // 2 means the test files could not be made; 1 is for a missing phone or folder, or a
            // listing that timed out.
            if (!file.open(QIODevice::WriteOnly))
                return 2;
        }
        out << "rig: " << entries << " files made in " << making.elapsed() << " ms\n";
        // A large file for the transfer part; sparse, the responder reads zeros.
        QFile movie(QString::fromStdString((phone.storage() / "movie.bin").string()));
        if (!movie.open(QIODevice::WriteOnly) || !movie.resize(movieBytes))
            return 2;
        bus = std::make_unique<SysfsBus>();
        opener = [](const USBLink& link, bool recover) -> std::unique_ptr<Phone> {
            return MTPPhone::openPhone(link, recover);
        };
    }

    Model model(settings, *bus, opener,
                [](std::function<void()>) { return std::shared_ptr<void>(); });
    Content window(model, nullptr);
    window.resize(940, 645);
    window.show();

    // Counts change signals, not paints. It is set back to zero just before the measured listing,
    // so connecting and listing the root do not count.
    int redraws = 0;
    QObject::connect(&model, &Model::changed, &window, [&] { ++redraws; });

    model.connection().poll();
    // Waits for the phone's info and for any listing already under way, so that the browse below
    // does not overlap with it.
    if (!waitFor(
            [&] { return model.connection().info().has_value() && !model.browsing().loading(); },
            60)) {
        out << "no phone: " << model.connection().status() << " / " << model.connection().hint()
            << '\n';
        return 1;
    }
    out << "connected: " << model.connection().info()->name << '\n';

    std::optional<Item> big;
    model.browsing().browse(QList<Item>{Item::root}, std::nullopt, false, false);
    // The result is not looked at: if the root listing times out without the folder, the check for
    // Big below ends the run.
    waitFor([&] { return !model.browsing().loading(); }, 60);
    for (const Item& row : model.browsing().rows())
        if (row.name == QLatin1String("Big"))
            big = row;
    if (!big) {
        out << "no Big folder\n";
        return 1;
    }

    Probe probe;
    probe.start();
    // An idle second first, as the baseline.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    probe.stop();
    probe.report(out, "idle window");

    int batches = 0;
    std::optional<int> lastCount;
    QObject::connect(&model, &Model::changed, &window, [&] {
        // The signal does not say what changed, so a batch is counted only when the count differs
        // from the last one seen: counts 100, 100, 250 make two.
        if (model.browsing().count() != lastCount) {
            lastCount = model.browsing().count();
            ++batches;
        }
    });
    redraws = 0;
    probe.start();
    QElapsedTimer listing;
    listing.start();
    // The handles have arrived when the session makes its next request after asking for them.
    constexpr std::uint16_t objectHandles = 0x1007;
    // The counter also holds requests from earlier listings, so its value is taken before the
    // browse and only a rise above it counts.
    const long long handleRequests = rig::VirtualRig::requests(objectHandles);
    std::optional<long long> requestsAtHandles;
    std::optional<qint64> handled;
    std::optional<qint64> firstRows;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        // Works in two steps. The first tick that sees the new handle request notes the total, say
        // 40; a later tick that sees 41 or more takes the time. Ticks come on the main thread, so
        // a stall there delays the reading.
        if (!requestsAtHandles && rig::VirtualRig::requests(objectHandles) > handleRequests)
            requestsAtHandles = rig::VirtualRig::requests();
        if (requestsAtHandles && !handled && rig::VirtualRig::requests() > *requestsAtHandles)
            handled = listing.elapsed();
    });
    QObject::connect(&model, &Model::changed, &window, [&] {
        if (!firstRows && !model.browsing().rows().isEmpty())
            firstRows = listing.elapsed();
    });
    watch.start(1);
    model.browsing().browse(QList<Item>{Item::root, *big}, std::nullopt, false, false);
    const bool done = waitFor([&] { return !model.browsing().loading(); }, 600);
    // Taken before the extra 200 ms, which therefore count in the probe's gaps but not in the
    // listing time.
    const qint64 took = listing.elapsed();
    // Let the last redraw run inside the measured window.
    QElapsedTimer tail;
    tail.start();
    while (tail.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    probe.stop();
    out << (fake ? "fake phone" : "virtual phone") << ": listed " << model.browsing().rows().size()
        << " of " << entries << (done ? "" : " (timed out)") << " in " << took << " ms, " << batches
        << " count changes, " << redraws << " change signals\n";
    probe.report(out, "while listing");
    // Either time can be missing, for example when the listing timed out early, so both are
    // checked before they are read.
    if (!fake && handled && firstRows)
        out << "first rows at " << *firstRows << " ms, " << (*firstRows - *handled)
            << " ms after the handles arrived (at " << *handled << " ms)\n";
    // --shot FILE keeps a picture of the window showing the folder, to look at by eye.
    const int shot = app.arguments().indexOf(QStringLiteral("--shot"));
    if (shot > 0 && shot + 1 < app.arguments().size()) {
        // value() gives a default item when the folder has fewer than four rows, where at() would
        // fail.
        model.browsing().setSelected(
            {model.browsing().visible().value(2).id, model.browsing().visible().value(3).id});
        QCoreApplication::processEvents();
        window.grab().save(app.arguments().at(shot + 1));
    }

    // Where a redraw of all rows goes: the model's sort, then the views.
    for (int round = 0; round < 3; ++round) {
        // Flipping the direction each round gives every round a real change to sort. The clock
        // starts after this call, so only the work done in visible() counts as sorting.
        model.browsing().setAscending(!model.browsing().ascending());
        QElapsedTimer part;
        part.start();
        model.browsing().visible();
        const double sorting = part.nsecsElapsed() / 1e6;
        part.restart();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        out << "re-sort of " << model.browsing().rows().size() << " rows: model sort " << sorting
            << " ms, redraw of the views " << part.nsecsElapsed() / 1e6 << " ms\n";
    }

    // The filter and a sort over all rows, as a user would do next.
    probe.start();
    // With padded names this text starts IMG_10000 to IMG_19999, half of the default 20 000
    // entries. With 10 000 entries or fewer no name starts with it.
    model.browsing().setFilter(QStringLiteral("IMG_1"));
    // Lets the loop handle this change before the next one is made, for about 100 ms at most
    // unless a single handler runs longer.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    model.browsing().setFilter(QString());
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    model.browsing().setAscending(false);
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    probe.stop();
    probe.report(out, "filter, clear, reverse sort");

    if (!fake) {
        // A large copy to the computer while the window shows its progress.
        model.browsing().browse(QList<Item>{Item::root}, std::nullopt, false, false);
        waitFor([&] { return !model.browsing().loading(); }, 60);
        for (const Item& row : model.browsing().visible())
            if (row.name == QLatin1String("movie.bin"))
                model.browsing().setSelected({row.id});
        QCoreApplication::processEvents();
        if (model.browsing().selected().isEmpty()) {
            out << "no movie.bin\n";
            return 1;
        }
        probe.start();
        QElapsedTimer copying;
        copying.start();
        model.runs().saveSelection();
        // Tells only that the job list emptied within 600 seconds. The model's notice is printed
        // beside it, and neither affects the exit code.
        const bool copied = waitFor([&] { return model.runs().jobs().isEmpty(); }, 600);
        const qint64 copyTook = copying.elapsed();
        probe.stop();
        out << "saved " << movieBytes << " bytes in " << copyTook << " ms"
            << (copied ? "" : " (timed out)") << ": " << model.runs().notice() << '\n';
        probe.report(out, "while saving");
    }
    // Writes the buffered figures out before the window, the model and the rig are torn down.
    out.flush();
    return done ? 0 : 1;
}
