// The model's side of the companion installer: sending it and what the phone's build says.
#include "model/model.h"

#include "model/settings.h"
#include "phone/file_error.h"
#include "shares/installer.h"
#include "transfer/copier.h"

namespace ferrily {

void Model::sendApp() {
    const std::optional<QString> installer = Installer::find();
    if (!installer)
        return;
    if (busy() || !info_)
        return;
    setOptions(false);
    const QUuid noted = session_;
    settings_.setUpdateStatus(QStringLiteral("Preparing"));
    run(
        noted, QStringLiteral("Sending Android update"), std::nullopt,
        [this, noted](const std::exception_ptr& error) {
            if (error) {
                QString text;
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    text = describe(e);
                } catch (...) {
                    text = QStringLiteral("Something went wrong during the copy. Try again.");
                }
                settings_.setUpdateStatus(text);
                return;
            }
            settings_.setUpdateStatus(QStringLiteral("Verified ") + Installer::name());
            // After the run has written its own summary, which this replaces.
            toMain(this, [this, noted] {
                if (session_ != noted)
                    return;
                setInstallerCopied(true);
                setNotice(QStringLiteral("Installer verified. On Android, tap Files → Downloads → "
                                         "Ferrily-Public-1.7.apk, approve, then open Ferrily."));
            });
        },
        [file = *installer](Copier& copier) -> std::optional<QList<Item>> {
            Installer::send(copier.phone(), copier.job(), file);
            return std::nullopt;
        });
}

QString Model::phoneVersion() const {
    if (!info_)
        return QStringLiteral("Connect a phone to check its version");
    if (!phoneBuild_)
        return installerCopied_ ? QStringLiteral("Installer copied · open it on your phone")
                                : QStringLiteral("Open Ferrily on your phone to check");
    const int build = *phoneBuild_;
    if (build == Installer::build)
        return QStringLiteral("Android 1.7 · up to date");
    if (installerCopied_ && build < Installer::build)
        return QStringLiteral("Installer copied · open it on your phone");
    if (build >= 4 && build <= 6)
        return QStringLiteral("Android 1.") + QString::number(build) +
               QStringLiteral(" · 1.7 available");
    if (build > Installer::build)
        return QStringLiteral("Android build ") + QString::number(build) +
               QStringLiteral(" · newer than this Mac");
    return QStringLiteral("Android build ") + QString::number(build) +
           QStringLiteral(" · 1.7 available");
}

} // namespace ferrily
