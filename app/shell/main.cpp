/*
 * Starts the desktop program: it answers the two informational options, claims the single
 * instance, then builds the model, the delegate and the services as locals joined by signals and
 * callbacks, and runs the event loop. Their order is their lifetime rule: later objects refer to
 * earlier ones and are destroyed before them.
 */
#include "app/files/file_offer.h"
#include "app/looks/dark.h"
#include "app/panels/open_panels.h"
#include "app/services/announcer.h"
#include "app/services/effect_output.h"
#include "app/services/file_manager.h"
#include "app/services/notifier.h"
#include "app/services/single_instance.h"
#include "app/services/translations.h"
#include "app/services/unix_signals.h"
#include "app/shell/app_delegate.h"
#include "app/shell/content.h"
#include "model/drop_sounds.h"
#include "model/model.h"
#include "phone/bundle.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <string_view>

using namespace ferrily;

int main(int argc, char** argv) {
    // Answered before the window system is touched, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--version") {
            std::printf("Ferrily %s\n", FERRILY_VERSION);
            return 0;
        }
        if (argument == "--help") {
            std::printf("Usage: ferrily [--version] [--help]\n"
                        "Move files between this computer and an Android phone over USB.\n");
            return 0;
        }
    }

    // Qt Multimedia's ffmpeg backend crashes on play where there is no audio device.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ferrily"));
    QApplication::setApplicationName(QStringLiteral("Ferrily"));
    QApplication::setApplicationVersion(QStringLiteral(FERRILY_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.ferrily.Ferrily"));
    // Comes before any widget is made, since a text is translated at the moment it is asked for.
    installTranslations();
    // Closing the window keeps the program in the tray; quitting goes through the delegate.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    // Another launch ends here with success, so the sweep below runs only in the process that
    // holds the claim.
    if (!instance.claim())
        return 0;
    // Copies staged for a drop by a run that was killed are nobody's now.
    OfferData::sweepStaging();

    applyDarkLook();
    const QString resources = Bundle::resources();
    // The file is the fallback for a theme without this icon. With no resources folder the path
    // stays empty instead of becoming "/AppIcon.png" at the file system's root.
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("org.ferrily.Ferrily"),
        QIcon(resources.isEmpty() ? QString() : resources + QStringLiteral("/AppIcon.png"))));
    EffectOutput sounds;
    DropSounds::install(&sounds);

    Model model;
    AppDelegate delegate(model, [](Model& m, QWidget* parent) { return new Content(m, parent); });
    QObject::connect(&instance, &SingleInstance::forward, &delegate, &AppDelegate::showWindow);
    UnixSignals signals_;
    QObject::connect(&signals_, &UnixSignals::quitRequested, &delegate, &AppDelegate::quitWhenDone);
    DesktopNotifier notifier;
    Announcer announcer(
        model.runs(), model.settings(), notifier, [&delegate] { return delegate.attended(); },
        [&delegate] { delegate.showWindow(); },
        [&model](const QString& folder, const QStringList& items) {
            FileManager::reveal(model.runs(), folder, items);
        });
    delegate.launch();
    // Must follow launch(), because window() is null until the window has been built.
    model.setPanels(std::make_unique<OpenPanels>(delegate.window()));

    const int result = QApplication::exec();
    // sounds is a local of this function, so the installed pointer is cleared before it dies.
    DropSounds::install(nullptr);
    return result;
}
