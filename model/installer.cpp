// The model's side of the companion installer: sending it and what the phone's build says.
#include "model/receiving.h"

#include "model/model.h"
#include "model/settings.h"
#include "phone/file_error.h"
#include "phone/task.h"
#include "phone/words.h"
#include "shares/installer.h"
#include "transfer/copier.h"

namespace ferrily {

void Receiving::sendApp() {
    // No installer file means nothing to send: the call ends here, with no status or notice.
    const std::optional<QString> installer = Installer::find();
    if (!installer)
        return;
    // Also ends silently while another run is busy or no phone is connected. Both are tested
    // before the options close and the status changes, so a refused call leaves no trace.
    if (m_.runs().busy() || !m_.connection().info())
        return;
    m_.preferences().setOptions(false);
    // Ties the work to the session of this moment. The notice at the end compares it with the
    // session current by then.
    const Task task(m_.connection().session());
    m_.settings().setUpdateStatus(QStringLiteral("Preparing"));
    m_.runs().run(
        task.session(), tr("Sending Android update"), std::nullopt,
        [this, task](const std::exception_ptr& error) {
            // A failure changes the status text alone. installerCopied_ keeps its value, so
            // phoneVersion() does not start to tell the user to open an installer that failed to
            // arrive.
            if (error) {
                m_.settings().setUpdateStatus(describe(error));
                return;
            }
            m_.settings().setUpdateStatus(QStringLiteral("Verified ") + Installer::name());
            // After the run has written its own summary, which this replaces.
            toMain(this, [this, task] {
                // The phone may have been changed between the run's end and this queued call.
                // Without the test, a new connection would count as having the installer, although
                // forget() had just cleared that flag.
                if (!task.belongs(m_.connection().session()))
                    return;
                setInstallerCopied(true);
                //: %1 is the installer's file name.
                m_.runs().setNotice(
                    tr("Installer verified. On Android, tap Files → Downloads → %1, "
                       "approve, then open Ferrily.")
                        .arg(Installer::name()));
            });
        },
        [file = *installer](Copier& copier) -> std::optional<QList<Item>> {
            Installer::send(copier.phone(), copier.job(), file);
            return std::nullopt;
        });
}

QString Receiving::phoneVersion() const {
    if (!m_.connection().info())
        return tr("Connect a phone to check its version");
    // The build stays unknown until an inbox check learns it, so the copied flag alone picks the
    // sentence here.
    if (!phoneBuild_)
        return installerCopied_ ? tr("Installer copied · open it on your phone")
                                : tr("Open Ferrily on your phone to check");
    const int build = *phoneBuild_;
    if (build == Installer::build)
        return tr("Android 1.7 · up to date");
    // Must stand before the range below: build 5 with the installer copied asks the user to open
    // it, where the next test would answer "Android 1.5 · 1.7 available".
    if (installerCopied_ && build < Installer::build)
        return tr("Installer copied · open it on your phone");
    if (build >= 4 && build <= 6)
        return tr("Android 1.%1 · 1.7 available").arg(build);
    // Both arguments go in as strings because the form of arg() that fills %1 and %2 in one pass
    // takes no numbers.
    if (build > Installer::build)
        //: %1 is the phone app's build number, %2 is "this computer".
        return tr("Android build %1 · newer than %2")
            .arg(QString::number(build), words::thisComputer());
    return tr("Android build %1 · 1.7 available").arg(build);
}

} // namespace ferrily
