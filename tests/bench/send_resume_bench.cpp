// Measures how long a large send cut off by the cable at 90 % takes to finish once the phone is
// back: going on from what the phone kept, against starting over on a phone without Android's
// edit operations. The virtual phone is capped at 40 MB/s, a USB 2 phone. Not a test: it prints
// figures and asserts nothing but the copies.
//
//   send_resume_bench [MB]     the file's size, 1000 by default
#include "phone/job.h"
#include "phone/lane.h"
#include "phone/mtp_phone.h"
#include "phone/transfer_error.h"
#include "phone/usb_link.h"
#include "tests/bench/bench_files.h"
#include "tests/phone/lane_call.h"
#include "tests/rig/virtual_phone.h"
#include "transfer/copier.h"
#include "transfer/send_records.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

using namespace ferrily;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t cap = 40'000'000;

// Sends the file into Download on a fresh session; answers the seconds it took.
double send(Lane& lane, const QString& local, const QString& phone) {
    QElapsedTimer timer;
    timer.start();
    test::onLane(lane, [&] {
        std::unique_ptr<MTPPhone> session = MTPPhone::openPhone(USBLink::detect().value(0), false);
        Job job;
        Copier copier(*session, job);
        Item download;
        for (const Item& item : session->list(rootId, job, {})) {
            if (item.name == QStringLiteral("Download"))
                download = item;
        }
        try {
            copier.upload({local}, QList<Item>{Item::root, download});
            std::printf("  %s: sent, %s\n", qPrintable(phone),
                        copier.resumed() > 0 ? "resumed" : "from the start");
        } catch (const TransferError& error) {
            std::printf("  %s: %s\n", qPrintable(phone), qPrintable(error.reason()));
        }
    });
    return static_cast<double>(timer.elapsed()) / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ferrily"));
    const std::uint64_t size = (argc > 1 ? std::stoull(argv[1]) : 1000) * 1'000'000;
    rig::VirtualRig rig;
    const fs::path local = rig.dir() / "big.bin";
    bench::writeNoise(local, size, 17);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("A %.0f MB send cut at 90 %%, at %lld MB/s, then sent again\n", size / 1e6,
                static_cast<long long>(cap / 1'000'000));
    Lane lane;
    for (const bool edits : {true, false}) {
        QFile::remove(SendRecords::standardFile());
        rig::PhoneOptions options;
        options.name = edits ? "android" : "no-edits";
        options.files = {{"Download/keep.txt", "k"}};
        options.bytesPerSecond = cap;
        options.unplugAfterBytes = static_cast<std::int64_t>(size * 9 / 10);
        options.android.noEditObjects = !edits;
        rig::VirtualPhone& phone = rig.plug(options);
        const double cut = send(lane, QString::fromStdString(local.string()),
                                QString::fromStdString(options.name));
        phone.setUnplugAfter(-1);
        phone.replug();
        const double again = send(lane, QString::fromStdString(local.string()),
                                  QString::fromStdString(options.name));
        std::printf("  %-9s cut after %.1f s, then %.1f s to finish (%s)\n", options.name.c_str(),
                    cut, again,
                    bench::sameFiles(local, phone.storage() / "Download/big.bin") ? "identical"
                                                                                  : "DIFFERS");
        phone.unplug();
    }
    return 0;
}
