// Thumbnails of a large camera folder on the virtual phone, in the whole window offscreen:
// when the first rows show (beside the same folder of files that have no thumbnails, with
// --plain), how soon the thumbnails on screen appear after the folder shows and after scrolling
// stops, the longest stall of the main thread, and whether any thumbnail was read for a row
// never on screen. --entries N (10 000), --delay-us D (2000 per request), --list (the list in
// place of the icon view), --shot FILE (a picture of the window once the thumbnails show). Prints
// the figures; asserts nothing about time.
#include "app/files/browser_table.h"
#include "app/files/files.h"
#include "app/files/icon_view.h"
#include "app/files/thumbnail_images.h"
#include "app/looks/dark.h"
#include "app/shell/content.h"
#include "model/model.h"
#include "model/settings.h"
#include "phone/mtp_phone.h"
#include "phone/sysfs_bus.h"
#include "tests/rig/virtual_phone.h"
#include "transfer/sleep_guard.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace ferrily;

namespace {

// The operation code whose requests the virtual phone counts. The count is taken before the timed
// browse and again at the end, and the difference is printed as the number of thumbnail reads.
constexpr std::uint16_t getThumb = 0x100A;

// Runs the event loop in short turns until done() holds, and returns false once the time is up.
// The condition is tested before the clock, so one that already holds returns true at once,
// without processing an event.
bool waitFor(const std::function<bool()>& done, int seconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that. With either display variable set, Qt's own choice stands and the window
    // opens on that display.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyDarkLook();
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    const auto number = [&](const QString& name, int fallback) {
        // indexOf gives -1 for a missing option and 0 is the program's own name, so only a
        // position above 0 counts. An option without a value after it reads an empty string, which
        // toInt turns into 0, not into the fallback.
        const qsizetype at = args.indexOf(name);
        return at > 0 ? args.value(at + 1).toInt() : fallback;
    };
    const int entries = number(QStringLiteral("--entries"), 10000);
    const int delay = number(QStringLiteral("--delay-us"), 2000);
    const bool plain = args.contains(QStringLiteral("--plain"));
    const bool list = args.contains(QStringLiteral("--list"));

    // Holds the settings file, the received files and the thumbnail cache. It is removed when main
    // returns, so no thumbnail cached by one run can shorten the next.
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.ini")));
    settings.setReceiveFolder(dir.path());
    if (list)
        settings.setIconView(QStringLiteral("DCIM/Camera"), false);
    SleepGuard::useBus(QStringLiteral("ferrily-bench-no-bus"));

    rig::VirtualRig rig;
    rig::VirtualPhone& phone = rig.plug({.requestDelayMicros = delay});
    const QDir camera(QString::fromStdString((phone.storage() / "DCIM" / "Camera").string()));
    QDir().mkpath(camera.path());
    QByteArray photo;
    {
        // The picture is encoded once and the same bytes go into every file, so entries differ in
        // name alone. The inner block closes the buffer before photo is used.
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 160));
        QBuffer buffer(&photo);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 70);
    }
    for (int index = 0; index < entries; ++index) {
        // The index is padded to five digits: 7 gives IMG_00007.jpg, or IMG_00007.dat with
        // --plain. The bytes are the same in both cases, so only the extension separates the two
        // runs.
        QFile file(
            camera.filePath(QStringLiteral("IMG_%1.%2")
                                .arg(index, 5, 10, QLatin1Char('0'))
                                .arg(plain ? QStringLiteral("dat") : QStringLiteral("jpg"))));
        if (!file.open(QIODevice::WriteOnly) || file.write(photo) != photo.size())
            return 2;
    }
    out << entries << (plain ? " plain files" : " photos") << " of " << photo.size() << " bytes, "
        << delay << " µs a request, " << (list ? "list" : "icon view") << '\n';

    SysfsBus bus;
    Model model(
        settings, bus,
        [](const USBLink& link, bool recover) -> std::unique_ptr<Phone> {
            return MTPPhone::openPhone(link, recover);
        },
        [](std::function<void()>) { return std::shared_ptr<void>(); });
    model.thumbnails().setCacheFolder(dir.filePath(QStringLiteral("cache")));
    Content window(model, nullptr);
    window.resize(940, 645);
    window.show();
    model.connection().poll();
    // Also waits out a listing that is under way after connecting, so that its work does not count
    // in the figures below.
    if (!waitFor([&] { return model.connection().info() && !model.browsing().loading(); }, 120)) {
        out << "no phone\n";
        return 1;
    }
    PictureViews& views = *window.files()->pictures();

    // The main thread's longest gap between turns of a 5 ms timer, and every row ever on screen.
    QSet<quint32> shown;
    // Ids whose thumbnail arrived from here on. At the end, an id found here but not in shown is
    // counted as read for a row never on screen.
    QSet<quint32> read;
    QObject::connect(&model.thumbnails(), &Thumbnails::arrived, &window,
                     [&](const Item& item) { read.insert(item.id); });
    qint64 stall = 0;
    QElapsedTimer tick;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, &window, [&] {
        // restart() returns the milliseconds since the previous tick, so a blocked event loop
        // shows as one long gap. The timer's own 5 ms is part of each gap, so an idle run reads
        // about 5, not 0.
        stall = std::max(stall, tick.restart());
        for (const Item& item : views.onScreen())
            shown.insert(item.id);
    });
    const auto allOnScreen = [&] {
        const QList<Item> now = views.onScreen();
        // An empty view must not count as finished: all_of over no rows is true, and the wait
        // would end before anything was laid out.
        if (now.isEmpty())
            return false;
        return std::all_of(now.begin(), now.end(), [&](const Item& item) {
            return !Thumbnails::pictured(item) || !views.images().pixmap(item).isNull();
        });
    };

    const long long before = rig::VirtualRig::requests(getThumb);
    // Started before the probe, because the first tick already calls restart() on it.
    tick.start();
    probe.start();
    QElapsedTimer clock;
    clock.start();
    model.browsing().browse(std::nullopt, Place::camera, false, false);
    waitFor([&] { return !model.browsing().rows().isEmpty(); }, 120);
    const qint64 firstRows = clock.elapsed();
    waitFor([&] { return !model.browsing().loading(); }, 120);
    const qint64 listed = clock.elapsed();
    out << "first rows after " << firstRows << " ms, whole folder after " << listed << " ms\n";
    if (!plain) {
        const bool all = waitFor(allOnScreen, 60);
        // The clock still runs from the browse call, so the listing time is taken off: 900 ms
        // elapsed with the folder listed at 700 prints 200.
        out << "thumbnails on screen " << (all ? "" : "NOT ") << "shown after "
            << clock.elapsed() - listed << " ms from the whole folder (" << views.onScreen().size()
            << " on screen)\n";
        if (const qsizetype at = args.indexOf(QStringLiteral("--shot")); at > 0)
            window.grab().save(args.value(at + 1));
    }

    // Scroll through a third of the folder, a page every 40 ms, then stop.
    QAbstractItemView* view = views.icons()
                                  ? static_cast<QAbstractItemView*>(views.grid())
                                  : static_cast<QAbstractItemView*>(window.files()->table());
    QScrollBar* bar = view->verticalScrollBar();
    const int target = bar->maximum() / 3;
    while (bar->value() < target) {
        // The minimum makes the last step land on the target exactly, which ends the loop. With a
        // target of 10000 and a page of 600, sixteen steps reach 9600 and the seventeenth stops at
        // 10000.
        bar->setValue(std::min(target, bar->value() + bar->pageStep()));
        QElapsedTimer step;
        step.start();
        while (step.elapsed() < 40)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    clock.restart();
    if (!plain) {
        const bool all = waitFor(allOnScreen, 60);
        out << "after scrolling stopped: thumbnails on screen " << (all ? "" : "NOT ")
            << "shown after " << clock.elapsed() << " ms\n";
    }
    // Reads still queued or running would be missing from the counts, so the queue and the lane
    // have to run dry before the totals are taken.
    waitFor([&] { return model.thumbnails().queued() == 0 && model.lane().idle(); }, 60);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    probe.stop();
    int never = 0;
    for (const quint32 id : read)
        never += shown.contains(id) ? 0 : 1;
    out << "thumbnail reads " << rig::VirtualRig::requests(getThumb) - before
        << ", rows ever on screen " << shown.size() << ", read but never on screen " << never
        << '\n';
    out << "longest main-thread stall " << stall << " ms\n";
    model.connection().stop();
    return 0;
}
