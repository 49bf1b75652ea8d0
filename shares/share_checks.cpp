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

#include <variant>

namespace ferrily {

namespace {

// The user-facing texts of the share checks.
const QString unreadable =
    QStringLiteral("Can’t check phone shares. Unlock the phone and reconnect.");
const QString nothingNew =
    QStringLiteral("No new shares. Select files on your phone and tap Share → Ferrily.");
const QString gone = QStringLiteral("The phone disconnected. Select your files again.");

// Automatic checks stay silent about the first failures in a row and speak up once, at this one.
constexpr int failuresShown = 3;

} // namespace

// Posts one scan to the lane and handles its outcome back in the toMain callback, which may then
// start a run that delivers the shares. The first guard keeps a second scan from starting while
// one is under way.
void Model::checkInbox() {
    if (!info_ || !jobs_.isEmpty() || loading_ || checking_)
        return;
    // Read once, before posting: a request made while an automatic scan runs is then not cleared
    // by that scan's outcome.
    const bool manual = manualRequest_;
    // While receiving is off or stuck, checks still run until the companion app's build is known.
    if (!manual && (!autoReceive_ || failedInbox_) && phoneBuild_)
        return;

    // The session and inbox are captured now because the members may have changed by the time
    // either closure runs.
    const QUuid noted = session_;
    const std::shared_ptr<Inbox> inbox = inbox_;
    auto job = std::make_shared<Job>();
    checking_ = true;
    scan_ = job;

    lane_.post([this, noted, inbox, job, manual] {
        using Outcome = std::variant<QList<Share>, std::exception_ptr>;
        Outcome outcome;
        // The phone may have gone while this waited in the queue, so the session is compared again
        // here.
        if (lane_.session == noted && lane_.phone && inbox) {
            try {
                outcome = inbox->find(*lane_.phone, *job);
            } catch (...) {
                // The failure travels as a value, because the callback below must still run to
                // clear checking_.
                outcome = std::current_exception();
            }
        } else {
            outcome = std::make_exception_ptr(TransferError(gone));
        }
        const std::optional<int> build = inbox ? inbox->build : std::nullopt;

        toMain(this, [this, noted, inbox, manual, outcome, build] {
            // Cleared before the early returns, even for a stale session; left set, it would make
            // the guard at the top refuse later checks.
            checking_ = false;
            scan_.reset();
            if (session_ != noted)
                return;
            // A manual request that stops here stays pending for a later tick.
            if (!info_ || !jobs_.isEmpty() || loading_)
                return;
            if (manual)
                setManualRequest(false);

            if (std::holds_alternative<std::exception_ptr>(outcome)) {
                // Manual failures count too. After two silent failures a manual one is the third
                // and is shown, and the next automatic one is the fourth and stays silent.
                ++readErrors_;
                if (!manual && readErrors_ != failuresShown)
                    return;
                setNotice(unreadable);
                setProblem(true);
                return;
            }
            readErrors_ = 0;

            // This comes before the shares are looked at, so the build is learnt even when
            // receiving is off.
            if (build != phoneBuild_) {
                setPhoneBuild(build);
                if (build) {
                    settings_.setLastPhoneBuild(*build);
                    // Clearing the flag along with the notice keeps later build changes from
                    // announcing the same copied installer again.
                    if (*build >= 7 && installerCopied_) {
                        setNotice(phoneVersion());
                        setInstallerCopied(false);
                    }
                }
            }

            const QList<Share>& shares = std::get<QList<Share>>(outcome);
            if (manual) {
                // This is what lets automatic checks deliver again after a failed run.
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

            // One copy of the destination keeps the label, the run and the delivery on the same
            // folder if the setting changes meanwhile.
            const QString folder = destination_;
            run(
                noted, QStringLiteral("Receiving in ") + QDir(folder).dirName(), folder,
                [this, noted, inbox](const std::exception_ptr& error) {
                    if (session_ != noted)
                        return;
                    if (error) {
                        // Once the build is known, this holds automatic checks back until a manual
                        // one succeeds, so a failing delivery is not repeated at every tick.
                        setFailedInbox(true);
                        return;
                    }
                    DropSounds::play(DropSounds::Event::arrival);
                    if (components() == QStringList{QStringLiteral("Download"), inbox->folder})
                        toMain(this, [this] { browse(std::nullopt, std::nullopt, false, true); });
                },
                [inbox, shares, folder](Copier& copier) -> std::optional<QList<Item>> {
                    inbox->deliver(shares, copier, folder);
                    return std::nullopt;
                });
        });
    });
}

} // namespace ferrily
