// The model's side of phone shares: when the inbox is scanned and what its outcome shows.
#include "model/model.h"

#include "model/drop_sounds.h"
#include "model/settings.h"
#include "phone/job.h"
#include "phone/task.h"
#include "phone/transfer_error.h"
#include "shares/inbox.h"
#include "shares/share.h"
#include "transfer/copier.h"

#include <QDir>

namespace ferrily {

namespace {

// Automatic checks stay silent about the first failures in a row and speak up once, at this one.
constexpr int failuresShown = 3;

} // namespace

// What one scan hands back to the main thread.
struct Model::Scan {
    Task task;
    std::shared_ptr<Inbox> inbox;
    bool manual = false;
    // Absent when the scan failed.
    std::optional<QList<Share>> shares;
    std::optional<int> build;
};

void Model::checkInbox() {
    if (!info_ || busy() || loading_ || checking_)
        return;
    const bool manual = manualRequest_;
    // While receiving is off or stuck, checks still run until the companion app's build is known.
    if (!manual && (!autoReceive_ || failedInbox_) && phoneBuild_)
        return;

    Scan scan{Task(session_), inbox_, manual, {}, {}};
    firstCheck_ = false;
    checking_ = true;
    scan_ = scan.task.shared();
    lane_.post([this, scan]() mutable {
        scanInbox(scan);
        toMain(this, [this, scan] { scanned(scan); });
    });
}

void Model::checkOwed() {
    if (firstCheck_)
        checkInbox();
}

void Model::scanInbox(Scan& scan) {
    Phone* const phone = scan.task.phone(lane_);
    if (phone && scan.inbox) {
        try {
            scan.shares = scan.inbox->find(*phone, scan.task.job(), scan.manual);
        } catch (...) {
            // Any failure counts alike; its text is never shown.
        }
    }
    scan.build = scan.inbox ? scan.inbox->build : std::nullopt;
}

void Model::scanned(const Scan& scan) {
    checking_ = false;
    scan_.reset();
    if (!scan.task.belongs(session_))
        return;
    // A manual request that stops here stays pending for a later tick.
    if (!info_ || busy() || loading_)
        return;
    if (scan.manual)
        setManualRequest(false);

    if (!scan.shares) {
        scanFailed(scan.manual);
        return;
    }
    readErrors_ = 0;
    learnBuild(scan.build);

    const QList<Share>& shares = *scan.shares;
    if (scan.manual) {
        setFailedInbox(false);
        setProblem(false);
        if (shares.isEmpty()) {
            setNotice(tr("No new shares. Select files on your phone and tap Share → Ferrily."));
            setLastSave(destination_);
            return;
        }
    } else if (!autoReceive_ || failedInbox_ || shares.isEmpty()) {
        return;
    }
    receive(scan, shares);
}

void Model::scanFailed(bool manual) {
    ++readErrors_;
    if (!manual && readErrors_ != failuresShown)
        return;
    setNotice(tr("Can’t check phone shares. Unlock the phone and reconnect."));
    setProblem(true);
}

void Model::learnBuild(std::optional<int> build) {
    if (build == phoneBuild_)
        return;
    setPhoneBuild(build);
    if (!build)
        return;
    settings_.setLastPhoneBuild(*build);
    if (*build >= 7 && installerCopied_) {
        setNotice(phoneVersion());
        setInstallerCopied(false);
    }
}

void Model::receive(const Scan& scan, const QList<Share>& shares) {
    const QString folder = destination_;
    const std::shared_ptr<Inbox>& inbox = scan.inbox;
    // Written on the lane, read once the run is back on the main thread.
    const auto delivery = std::make_shared<Delivery>();
    run(
        scan.task.session(), tr("Receiving in %1").arg(QDir(folder).dirName()), folder,
        [this, task = scan.task, inbox, delivery](const std::exception_ptr& error) {
            received(task, *inbox, error, *delivery);
        },
        [inbox, shares, folder, delivery](Copier& copier) -> std::optional<QList<Item>> {
            *delivery = inbox->deliver(shares, copier, folder);
            return std::nullopt;
        });
}

void Model::received(const Task& task, const Inbox& inbox, const std::exception_ptr& error,
                     const Delivery& delivery) {
    if (!task.belongs(session_))
        return;
    // Only what every share would meet pauses receiving; a share that failed on its own is
    // named, and the others arrived all the same.
    if (error) {
        setFailedInbox(true);
        return;
    }
    const QString sentence = delivery.sentence();
    if (!sentence.isEmpty()) {
        // After the run has written its own summary, which this adds to.
        toMain(this, [this, task, sentence, arrived = delivery.delivered > 0,
                      failed = !delivery.failed.isEmpty()] {
            if (!task.belongs(session_))
                return;
            setNotice(arrived ? notice_ + separator + sentence : sentence);
            if (failed)
                setProblem(true);
        });
    }
    if (delivery.delivered == 0)
        return;
    DropSounds::play(DropSounds::Event::arrival);
    if (components() == QStringList{QStringLiteral("Download"), inbox.folder})
        toMain(this, [this] { browse(std::nullopt, std::nullopt, false, true); });
}

} // namespace ferrily
