// The model's side of phone shares: when the inbox is scanned and what its outcome shows.
#include "model/model.h"

#include "model/drop_sounds.h"
#include "model/settings.h"
#include "phone/job.h"
#include "phone/transfer_error.h"
#include "shares/inbox.h"
#include "shares/share.h"
#include "transfer/copier.h"

#include <QDir>

namespace ferrily {

namespace {

// The user-facing texts of the share checks.
const QString unreadable =
    QStringLiteral("Can’t check phone shares. Unlock the phone and reconnect.");
const QString nothingNew =
    QStringLiteral("No new shares. Select files on your phone and tap Share → Ferrily.");

// Automatic checks stay silent about the first failures in a row and speak up once, at this one.
constexpr int failuresShown = 3;

} // namespace

// What one scan hands back to the main thread.
struct Model::Scan {
    QUuid session;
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

    auto job = std::make_shared<Job>();
    checking_ = true;
    scan_ = job;
    lane_.post([this, scan = Scan{session_, inbox_, manual, {}, {}}, job]() mutable {
        scanInbox(scan, *job);
        toMain(this, [this, scan] { scanned(scan); });
    });
}

void Model::scanInbox(Scan& scan, Job& job) {
    if (lane_.session == scan.session && lane_.phone && scan.inbox) {
        try {
            scan.shares = scan.inbox->find(*lane_.phone, job);
        } catch (...) {
            // Any failure counts alike; its text is never shown.
        }
    }
    scan.build = scan.inbox ? scan.inbox->build : std::nullopt;
}

void Model::scanned(const Scan& scan) {
    checking_ = false;
    scan_.reset();
    if (session_ != scan.session)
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
            setNotice(nothingNew);
            setLastSave(destination_);
            return;
        }
    } else if (!autoReceive_ || failedInbox_ || shares.isEmpty()) {
        return;
    }
    receive(scan.session, scan.inbox, shares);
}

void Model::scanFailed(bool manual) {
    ++readErrors_;
    if (!manual && readErrors_ != failuresShown)
        return;
    setNotice(unreadable);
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

void Model::receive(const QUuid& noted, const std::shared_ptr<Inbox>& inbox,
                    const QList<Share>& shares) {
    const QString folder = destination_;
    run(
        noted, QStringLiteral("Receiving in ") + QDir(folder).dirName(), folder,
        [this, noted, inbox](const std::exception_ptr& error) { received(noted, *inbox, error); },
        [inbox, shares, folder](Copier& copier) -> std::optional<QList<Item>> {
            inbox->deliver(shares, copier, folder);
            return std::nullopt;
        });
}

void Model::received(const QUuid& noted, const Inbox& inbox, const std::exception_ptr& error) {
    if (session_ != noted)
        return;
    if (error) {
        setFailedInbox(true);
        return;
    }
    DropSounds::play(DropSounds::Event::arrival);
    if (components() == QStringList{QStringLiteral("Download"), inbox.folder})
        toMain(this, [this] { browse(std::nullopt, std::nullopt, false, true); });
}

} // namespace ferrily
