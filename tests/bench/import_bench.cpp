// What the photo import costs before it copies anything: the count of what is new for a camera
// folder of many photos on the virtual phone (uncapped and at 2 ms a request), the import
// record's save and load, and the check of a large destination folder. Not a test: it prints
// figures and asserts nothing.
//
//   import_bench [PHOTOS [ENTRIES [FILES]]]   10000, 50000 and 20000 by default
//   import_bench --copy [N]                   an import of N photos of 3 MB (200 by default) at
//                                             40 MB/s, beside mtp-getfile of each in turn
#include "phone/job.h"
#include "phone/lane.h"
#include "phone/mtp_phone.h"
#include "phone/usb_link.h"
#include "tests/phone/lane_call.h"
#include "tests/rig/virtual_phone.h"
#include "transfer/copier.h"
#include "transfer/import_plan.h"
#include "transfer/import_record.h"
#include "transfer/importer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace ferrily;
namespace fs = std::filesystem;

namespace {

double seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

QByteArray digestOf(int i) {
    return QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256);
}

Imported entry(int i) {
    const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QChar(u'0'));
    return {{QStringLiteral("DCIM"), QStringLiteral("Camera")},
            name,
            3'000'000u + static_cast<quint64>(i),
            1'700'000'000 + i * 60,
            QStringLiteral("/media/stick/Pictures/Ferrily/Pixel 7/2026/2026-12/") + name,
            digestOf(i)};
}

// The phone's camera folder with photos files; the count of what is new, timed from the end of
// the folder's listing (as the window lists it) to the count, with half of them imported before.
void count(int photos, std::int64_t delayMicros) {
    rig::VirtualRig rig;
    rig::PhoneOptions options;
    options.files = {{"Download/a.txt", "a"}};
    options.requestDelayMicros = delayMicros;
    rig::VirtualPhone& phone = rig.plug(options);
    const fs::path camera = phone.storage() / "DCIM" / "Camera";
    fs::create_directories(camera);
    for (int i = 0; i < photos; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%05d.jpg", i);
        std::ofstream(camera / name, std::ios::binary) << "photo " << i;
    }
    Lane lane;
    const QList<USBLink> links = USBLink::detect();
    if (links.size() != 1)
        throw std::runtime_error("expected one phone on the rig");
    const USBLink link = links.front();
    double listed = 0;
    double surveyed = 0;
    double afterListing = 0;
    double cameraListing = 0;
    double again = 0;
    QList<Found> all;
    test::onLane(lane, [&] {
        std::unique_ptr<MTPPhone> mtp = MTPPhone::openPhone(link, false);
        Job job;
        Item dcim;
        for (const Item& item : mtp->list(rootId, job, {}))
            if (item.name == QLatin1String("DCIM"))
                dcim = item;
        Item folder;
        for (const Item& item : mtp->list(dcim.id, job, {}))
            if (item.name == QLatin1String("Camera"))
                folder = item;
        QElapsedTimer timer;
        timer.start();
        mtp->list(folder.id, job, {});
        listed = seconds(timer);
        // The survey lists the camera folder itself: what counts is the time after that
        // listing, the longest of its folders, ends.
        timer.restart();
        double last = 0;
        double longest = 0;
        double longestEnd = 0;
        QHash<quint32, Item> seen;
        all = surveyPhone(*mtp, defaultImportSources(), job, {}, &seen, [&] {
            const double now = seconds(timer);
            if (now - last > longest) {
                longest = now - last;
                longestEnd = now;
            }
            last = now;
        });
        surveyed = seconds(timer);
        afterListing = surveyed - longestEnd;
        cameraListing = longest;
        // Again, as after a refresh, with what the first survey listed.
        timer.restart();
        surveyPhone(*mtp, defaultImportSources(), job, seen);
        again = seconds(timer);
        return 0;
    });
    // Half of them imported before.
    ImportRecord record;
    for (qsizetype i = 0; i < all.size() / 2; ++i) {
        const Item& item = all[i].item;
        record.add({all[i].folder, item.name, item.size, importSeconds(item),
                    QStringLiteral("/media/stick/Pictures/") + item.name, digestOf(int(i))});
    }
    // The plan is made on the main thread from what the survey found.
    QElapsedTimer timer;
    timer.start();
    const ImportPlan plan = planImport(all, record);
    const double planned = seconds(timer);
    const qsizetype found = all.size();
    std::printf("%d photos, %lld us a request: the window's listing %.3f s; the survey %.3f s, of "
                "which the camera folder's listing %.3f s; the count %.3f s after that listing "
                "(%.3f s survey, %.3f s plan; %lld found, %lld new); a survey again %.3f s\n",
                photos, static_cast<long long>(delayMicros), listed, surveyed, cameraListing,
                afterListing + planned, afterListing, planned, static_cast<long long>(found),
                static_cast<long long>(plan.fresh.size()), again);
}

void record(int entries) {
    QTemporaryDir dir;
    ImportRecord made(dir.filePath(QStringLiteral("phone.record")));
    for (int i = 0; i < entries; ++i)
        made.add(entry(i));
    QElapsedTimer timer;
    timer.start();
    made.save();
    const double saved = seconds(timer);
    timer.restart();
    const ImportRecord read = ImportRecord::load(made.file());
    const double loaded = seconds(timer);
    if (read.entries().size() != entries)
        throw std::runtime_error("the record did not read back");
    std::printf("record of %d entries (%.1f MB): save %.3f s, load %.3f s\n", entries,
                static_cast<double>(QFile(made.file()).size()) / 1e6, saved, loaded);
}

void destination(int files) {
    QTemporaryDir dir;
    for (int i = 0; i < files; ++i) {
        const QString folder =
            dir.filePath(QStringLiteral("%1/%2").arg(2000 + i / 2000).arg(i / 100));
        if (i % 100 == 0)
            fs::create_directories(folder.toStdString());
        QFile out(folder + QStringLiteral("/IMG_%1.jpg").arg(i));
        out.open(QIODevice::WriteOnly);
        // 4 KB each, every hundredth of the same size as another.
        out.write(QByteArray(4096 + (i % 100 == 0 ? 0 : i), 'x'));
    }
    QElapsedTimer timer;
    timer.start();
    DestinationIndex index(dir.path());
    const double walked = seconds(timer);
    // 1,000 new items: most of a size no file has, each hundredth one with candidates to read.
    timer.restart();
    int held = 0;
    for (int i = 0; i < 1000; ++i) {
        const quint64 size = i % 100 == 0 ? 4096 : 10'000'000u + static_cast<quint64>(i);
        if (index.mayHold(size) && index.holding(size, digestOf(i)))
            ++held;
    }
    const double checked = seconds(timer);
    std::printf("destination of %d files: walk %.3f s; check of 1,000 new items %.3f s (%d files "
                "read, %d held)\n",
                index.files(), walked, checked, index.hashed(), held);
}

// N photos of 3 MB at 40 MB/s: the import (hashing every copy as it arrives, as it does) beside
// Debian's mtp-getfile copying the same files one after the other, one process each.
void copy(int photos) {
    constexpr qint64 size = 3'000'000;
    rig::VirtualRig rig;
    rig::PhoneOptions options;
    options.files = {{"Download/a.txt", "a"}};
    options.bytesPerSecond = 40'000'000;
    rig::VirtualPhone& phone = rig.plug(options);
    const fs::path camera = phone.storage() / "DCIM" / "Camera";
    fs::create_directories(camera);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < photos; ++i) {
        QRandomGenerator(quint32(i)).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%05d.jpg", i);
        std::ofstream(camera / name, std::ios::binary).write(bytes.constData(), size);
    }
    QTemporaryDir host;
    const QList<USBLink> links = USBLink::detect();
    if (links.size() != 1)
        throw std::runtime_error("expected one phone on the rig");
    Lane lane;
    const double imported = test::onLane(lane, [&] {
        std::unique_ptr<MTPPhone> mtp = MTPPhone::openPhone(links.front(), false);
        Job job;
        const QList<Found> found = surveyPhone(*mtp, defaultImportSources(), job);
        ImportRecord record(host.filePath(QStringLiteral("phone.record")));
        const ImportPlan plan = planImport(found, record);
        QElapsedTimer timer;
        timer.start();
        Copier copier(*mtp, job);
        Importer importer(copier, record, host.filePath(QStringLiteral("import")), false);
        QDir().mkpath(host.filePath(QStringLiteral("import")));
        importer.run(plan.fresh);
        if (importer.imported() != photos)
            throw std::runtime_error("the import took too few");
        return seconds(timer);
    });

    const auto tool = [&](const QString& program, const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [key, value] : rig.environment())
            env.insert(QString::fromStdString(key), QString::fromStdString(value));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(host.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        process.waitForFinished(600000);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            throw std::runtime_error("a tool failed");
        return QString::fromLocal8Bit(process.readAll());
    };
    const QString listing = tool(QStringLiteral("mtp-files"), {});
    static const QRegularExpression entry(
        QStringLiteral("File ID: (\\d+)\\s+Filename: (IMG_\\d+\\.jpg)"));
    QStringList ids;
    for (auto matches = entry.globalMatch(listing); matches.hasNext();)
        ids.append(matches.next().captured(1));
    if (ids.size() != photos)
        throw std::runtime_error("mtp-files does not list every photo");
    QElapsedTimer timer;
    timer.start();
    for (qsizetype i = 0; i < ids.size(); ++i)
        tool(QStringLiteral("mtp-getfile"), {ids[i], QStringLiteral("got-%1.jpg").arg(i)});
    const double tools = seconds(timer);
    std::printf("%d photos of 3 MB at 40 MB/s: import %.2f s (%.1f MB/s), mtp-getfile one after "
                "another %.2f s (%.1f MB/s): the import at %.2fx the tools' rate\n",
                photos, imported, photos * 3.0 / imported, tools, photos * 3.0 / tools,
                tools / imported);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QLatin1String("--copy")) {
        try {
            copy(args.size() > 2 ? args[2].toInt() : 200);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "import_bench: %s\n", error.what());
            return 1;
        }
        return 0;
    }
    const int photos = args.size() > 1 ? args[1].toInt() : 10000;
    const int entries = args.size() > 2 ? args[2].toInt() : 50000;
    const int files = args.size() > 3 ? args[3].toInt() : 20000;
    try {
        record(entries);
        destination(files);
        count(photos, 0);
        count(photos, 2000);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "import_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
