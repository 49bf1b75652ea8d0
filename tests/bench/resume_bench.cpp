// Time to finish a large save that the cable cut at 90 %: going on from the kept copy, and
// starting over as a copy without one must. The virtual phone's bulk link is capped at 40 MB/s,
// about what a phone gives over USB 2. Not a test: it prints figures and asserts nothing.
//
//   resume_bench [MB]     the file's size, 1000 by default
#include "phone/job.h"
#include "phone/lane.h"
#include "phone/mtp_phone.h"
#include "phone/usb_link.h"
#include "tests/phone/lane_call.h"
#include "tests/rig/virtual_phone.h"
#include "transfer/copier.h"
#include "transfer/resumable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace ferrily;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t cap = 40'000'000;

class Bench {
public:
    explicit Bench(std::uint64_t size)
        : size_(size) {
        rig::PhoneOptions options;
        options.files = {{"Download/a.txt", "a"}};
        options.bytesPerSecond = cap;
        phone_ = &rig_.plug(options);
        // Sparse: the phone reads zeros from it without the disk holding a gigabyte.
        const fs::path big = phone_->storage() / "Download" / "big.bin";
        { std::ofstream(big, std::ios::binary); }
        fs::resize_file(big, size_);
        host_ = host.path();
        useResumableIndex(host.filePath(QStringLiteral("resumable-folders.json")));
    }

    // The seconds from the replug to the finished copy.
    double finish(bool keep) {
        const QString target = host_ + QStringLiteral("/big.bin");
        QFile::remove(target);
        phone_->unplug();
        phone_->setUnplugAfter(static_cast<std::int64_t>(size_ * 9 / 10));
        phone_->replug();
        if (save(target))
            throw std::runtime_error("the copy was not cut");
        if (!keep) {
            for (const QString& name : QDir(host_).entryList(QDir::Hidden | QDir::Files)) {
                if (resumableFile(name) != ResumableFile::none)
                    QFile::remove(host_ + u'/' + name);
            }
        }
        phone_->setUnplugAfter(-1);
        phone_->replug();
        QElapsedTimer timer;
        timer.start();
        if (!save(target))
            throw std::runtime_error("the copy failed after the replug");
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (QFileInfo(target).size() != static_cast<qint64>(size_))
            throw std::runtime_error("the copy has the wrong size");
        return seconds;
    }

private:
    // Opens the phone, saves big.bin from its Download folder and lets go, as one run does.
    bool save(const QString& target) {
        const QList<USBLink> links = USBLink::detect();
        if (links.size() != 1)
            throw std::runtime_error("expected one phone on the rig");
        const USBLink link = links.front();
        return test::onLane(lane_, [&] {
            std::unique_ptr<MTPPhone> phone = MTPPhone::openPhone(link, false);
            Job job;
            Item download;
            for (const Item& item : phone->list(rootId, job, {})) {
                if (item.name == QLatin1String("Download"))
                    download = item;
            }
            Item big;
            for (const Item& item : phone->list(download.id, job, {})) {
                if (item.name == QLatin1String("big.bin"))
                    big = item;
            }
            Copier copier(*phone, job);
            copier.setSource({QStringLiteral("Download")});
            try {
                copier.download(big, target, 0, std::nullopt);
                return true;
            } catch (...) {
                return false;
            }
        });
    }

    std::uint64_t size_;
    rig::VirtualRig rig_;
    rig::VirtualPhone* phone_ = nullptr;
    QTemporaryDir host;
    QString host_;
    Lane lane_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const std::uint64_t megabytes = args.size() > 1 ? args[1].toULongLong() : 1000;
    try {
        Bench bench(megabytes * 1'000'000);
        const double resumed = bench.finish(true);
        const double over = bench.finish(false);
        std::printf("%llu MB cut at 90 %% at %lld MB/s: finished in %.2f s resumed, %.2f s started "
                    "over (%.1fx)\n",
                    static_cast<unsigned long long>(megabytes),
                    static_cast<long long>(cap / 1'000'000), resumed, over, over / resumed);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "resume_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
