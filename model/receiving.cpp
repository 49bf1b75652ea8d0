// The model's side of phone shares: when the inbox is scanned and what its outcome shows.
#include "model/receiving.h"

#include "model/drop_sounds.h"
#include "model/model.h"
#include "model/settings.h"
#include "model/settings_receipts.h"
#include "phone/bundle.h"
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

Receiving::Receiving(Model& model)
    : m_(model)
    , autoReceive_(!model.settings().paused()) {}

// What one scan hands back to the main thread.
struct Receiving::Scan {
    Task task;
    std::shared_ptr<Inbox> inbox;
    bool manual = false;
    // Absent when the scan failed.
    std::optional<QList<Share>> shares;
    std::optional<int> build;
    // A share or request not yet done, or a failed scan: the next tick looks again.
    bool pending = true;
    // A share the scan before had not seen.
    bool fresh = false;
};

void Receiving::checkInbox() {
    if (!m_.connection().info() || m_.runs().busy() || m_.browsing().loading() || checking_)
        return;
    const bool manual = manualRequest_;
    // While receiving is off or stuck, checks still run until the companion app's build is known.
    if (!manual && (!autoReceive_ || failedInbox_) && phoneBuild_)
        return;
    // Where the phone tells of its changes, the timer's checks wait for its word.
    if (!manual && !firstCheck_ && !m_.phoneEvents().scanDue())
        return;

    Scan scan{Task(m_.connection().session()), inbox_, manual, {}, {}, true, false};
    m_.phoneEvents().scanStarted(firstCheck_);
    firstCheck_ = false;
    checking_ = true;
    scan_ = scan.task.shared();
    m_.lane().post([this, scan]() mutable {
        scanInbox(scan);
        toMain(this, [this, scan] { scanned(scan); });
    });
}

void Receiving::checkOwed() {
    if (firstCheck_)
        checkInbox();
}

void Receiving::scanInbox(Scan& scan) {
    Phone* const phone = scan.task.phone(m_.lane());
    if (phone && scan.inbox) {
        const QSet<QString> seen = scan.inbox->previous;
        try {
            scan.shares = scan.inbox->find(*phone, scan.task.job(), scan.manual);
            for (const Share& share : *scan.shares)
                scan.fresh = scan.fresh || !seen.contains(share.key);
        } catch (...) {
            // Any failure counts alike; its text is never shown.
        }
    }
    scan.build = scan.inbox ? scan.inbox->build : std::nullopt;
    scan.pending = !scan.shares || scan.inbox->pending();
}

void Receiving::scanned(const Scan& scan) {
    checking_ = false;
    scan_.reset();
    if (!scan.task.belongs(m_.connection().session()))
        return;
    m_.phoneEvents().scanned(scan.pending, scan.fresh);
    // A manual request that stops here stays pending for a later tick.
    if (!m_.connection().info() || m_.runs().busy() || m_.browsing().loading())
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
        m_.runs().setProblem(false);
        if (shares.isEmpty()) {
            m_.runs().setNotice(
                tr("No new shares. Select files on your phone and tap Share → Ferrily."));
            m_.runs().setLastSave(m_.preferences().destination());
            return;
        }
    } else if (!autoReceive_ || failedInbox_ || shares.isEmpty()) {
        return;
    }
    receive(scan, shares);
}

void Receiving::scanFailed(bool manual) {
    ++readErrors_;
    if (!manual && readErrors_ != failuresShown)
        return;
    m_.runs().setNotice(tr("Can’t check phone shares. Unlock the phone and reconnect."));
    m_.runs().setProblem(true);
}

void Receiving::learnBuild(std::optional<int> build) {
    if (build == phoneBuild_)
        return;
    setPhoneBuild(build);
    if (!build)
        return;
    m_.settings().setLastPhoneBuild(*build);
    if (*build >= 7 && installerCopied_) {
        m_.runs().setNotice(phoneVersion());
        setInstallerCopied(false);
    }
}

void Receiving::receive(const Scan& scan, const QList<Share>& shares) {
    const QString folder = m_.preferences().destination();
    const std::shared_ptr<Inbox>& inbox = scan.inbox;
    // Written on the lane, read once the run is back on the main thread.
    const auto delivery = std::make_shared<Delivery>();
    m_.runs().run(
        scan.task.session(), tr("Receiving in %1").arg(QDir(folder).dirName()), folder,
        [this, task = scan.task, inbox, delivery](const std::exception_ptr& error) {
            received(task, *inbox, error, *delivery);
        },
        [inbox, shares, folder, delivery](Copier& copier) -> std::optional<QList<Item>> {
            *delivery = inbox->deliver(shares, copier, folder);
            return std::nullopt;
        });
}

void Receiving::received(const Task& task, const Inbox& inbox, const std::exception_ptr& error,
                         const Delivery& delivery) {
    if (!task.belongs(m_.connection().session()))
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
            if (!task.belongs(m_.connection().session()))
                return;
            Runs& runs = m_.runs();
            runs.setNotice(arrived ? runs.notice() + separator + sentence : sentence);
            if (failed)
                runs.setProblem(true);
        });
    }
    if (delivery.delivered == 0)
        return;
    DropSounds::play(DropSounds::Event::arrival);
    if (m_.browsing().components() == QStringList{QStringLiteral("Download"), inbox.folder})
        toMain(this, [this] { m_.browsing().browse(std::nullopt, std::nullopt, false, true); });
}

void Receiving::setManualRequest(bool requested) {
    manualRequest_ = requested;
    emit changed();
}

void Receiving::setAutoReceive(bool on) {
    autoReceive_ = on;
    emit changed();
    m_.settings().setPaused(!on);
    if (on)
        setFailedInbox(false);
}

void Receiving::setFailedInbox(bool failed) {
    failedInbox_ = failed;
    emit changed();
}

void Receiving::setPhoneBuild(std::optional<int> build) {
    phoneBuild_ = build;
    emit changed();
}

void Receiving::setInstallerCopied(bool copied) {
    installerCopied_ = copied;
    emit changed();
}

std::shared_ptr<Inbox> Receiving::freshInbox() const {
    return std::make_shared<Inbox>(Bundle::inboxFolder(), SettingsReceipts::over(m_.settings()));
}

void Receiving::forget() {
    phoneBuild_.reset();
    manualRequest_ = false;
    installerCopied_ = false;
    if (scan_)
        scan_->cancel();
    inbox_ = freshInbox();
    failedInbox_ = false;
    readErrors_ = 0;
    firstCheck_ = false;
}

} // namespace ferrily
