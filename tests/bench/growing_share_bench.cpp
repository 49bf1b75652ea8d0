// What a share that the companion app is still writing costs: the share is listed at 20 MB and
// grows to 200 MB over 10 s while the inbox is scanned and delivered every 1.5 s, as the
// connection's timer does. Prints the bytes the phone read from its storage for the copies (the
// responder's own reads), the partial reads asked and when the share arrived. Not a test: it
// prints figures and asserts nothing.
//
//   growing_share_bench [MB [seconds [MB/s]]]     200 MB over 10 s at 40 MB/s by default; 0 s
//                                                 for a share whole from the start
#include "model/settings.h"
#include "model/settings_receipts.h"
#include "phone/job.h"
#include "phone/lane.h"
#include "phone/mtp_phone.h"
#include "phone/usb_link.h"
#include "shares/inbox.h"
#include "shares/share.h"
#include "tests/phone/lane_call.h"
#include "tests/rig/virtual_phone.h"
#include "transfer/copier.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

using namespace ferrily;

namespace {

constexpr std::uint16_t getPartialObject64 = 0x95C1;

// Bytes the process has read through read() and its kin so far.
long long readBytes(int pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string field;
    long long value = 0;
    while (io >> field >> value) {
        if (field == "rchar:")
            return value;
    }
    throw std::runtime_error("cannot read the responder's I/O figures");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype megabytes = args.size() > 1 ? args[1].toLongLong() : 200;
    const double seconds = args.size() > 2 ? args[2].toDouble() : 10.0;
    const std::int64_t rate = (args.size() > 3 ? args[3].toLongLong() : 40) * 1'000'000;
    try {
        const qsizetype size = megabytes * 1'000'000;
        QByteArray content(size, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(content.data()), size / 4);
        const QString stamp =
            hex(QCryptographicHash::hash(content, QCryptographicHash::Sha256).first(12));
        const std::string name = "Download/Ferrily/DS1_0123456789abcdef0123456789abcdef_" +
                                 stamp.toStdString() + "_video.mp4";
        // With no growth, the share is whole from the start: the responder's reads for one copy.
        const qsizetype listed = seconds > 0 ? size / 10 : size;

        rig::VirtualRig rig;
        rig::PhoneOptions options;
        options.files = {{name, content.first(listed).toStdString()}};
        options.bytesPerSecond = rate;
        rig::VirtualPhone& phone = rig.plug(options);
        const QList<USBLink> links = USBLink::detect();
        if (links.size() != 1)
            throw std::runtime_error("expected one phone on the rig");

        QTemporaryDir temp;
        Settings settings(temp.filePath(QStringLiteral("settings.ini")));
        const QString received = temp.filePath(QStringLiteral("Received"));
        QDir().mkpath(received);
        Inbox inbox(QStringLiteral("Ferrily"), SettingsReceipts::over(settings));
        Lane lane;
        std::unique_ptr<MTPPhone> session =
            test::onLane(lane, [&] { return MTPPhone::openPhone(links.front(), false); });
        const int responder = phone.responders().at(0);
        const long long readBefore = readBytes(responder);
        const long long partsBefore = rig::VirtualRig::requests(getPartialObject64);

        // The companion app writes the rest in steps of a tenth of a second.
        QElapsedTimer clock;
        clock.start();
        std::atomic<bool> written = false;
        std::thread writer([&] {
            const int steps = static_cast<int>(seconds * 10);
            std::ofstream out(phone.storage() / name, std::ios::binary | std::ios::app);
            for (int step = 1; step <= steps; ++step) {
                const qsizetype from = listed + (size - listed) * (step - 1) / steps;
                const qsizetype to = listed + (size - listed) * step / steps;
                out.write(content.constData() + from, to - from);
                out.flush();
                std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                              std::chrono::milliseconds(100));
            }
            written = true;
        });

        double arrived = -1;
        double finished = -1;
        int checks = 0;
        int reported = 0;
        while (arrived < 0 && clock.elapsed() < 120'000) {
            const qint64 started = clock.elapsed();
            const Delivery delivery = test::onLane(lane, [&] {
                Job job;
                Copier copier(*session, job);
                return inbox.deliver(inbox.find(*session, job), copier, received);
            });
            ++checks;
            if (finished < 0 && written)
                finished = clock.elapsed() / 1000.0;
            reported += static_cast<int>(delivery.waiting.size() + delivery.failed.size());
            if (delivery.delivered > 0)
                arrived = clock.elapsed() / 1000.0;
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::max<qint64>(0, 1500 - (clock.elapsed() - started))));
        }
        writer.join();
        const long long read = readBytes(responder) - readBefore;
        const long long parts = rig::VirtualRig::requests(getPartialObject64) - partsBefore;
        const bool whole =
            QFileInfo(received + QStringLiteral("/video.mp4")).size() == static_cast<qint64>(size);
        test::onLane(lane, [&] { session.reset(); });
        std::printf("%lld MB share listed at %lld MB, growing for %.1f s, at %lld MB/s: %d checks, "
                    "%d reported unfinished; arrived %s at %.1f s (writing ended by %.1f s)\n"
                    "phone read %.1f MB for it (%.2f times its size) in %lld partial reads\n",
                    static_cast<long long>(megabytes), static_cast<long long>(listed / 1'000'000),
                    seconds, static_cast<long long>(rate / 1'000'000), checks, reported,
                    whole ? "whole" : "NOT whole", arrived, finished, read / 1e6,
                    static_cast<double>(read) / static_cast<double>(size), parts);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "growing_share_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
