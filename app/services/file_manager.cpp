/*
 * Asks the desktop's file manager over D-Bus to show a location, and opens the folder with its
 * default application when the bus is not connected or the call fails. open() goes the other way
 * round: the default application first, then show(). reveal() and launch() wrap these two and turn
 * a failure into a notice on the runs. The bus name and the opener are process-wide state,
 * replaced through useBus() and useOpener().
 */
#include "app/services/file_manager.h"

#include "model/runs.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>

namespace ferrily {

namespace {

const QString service = QStringLiteral("org.freedesktop.FileManager1");
const QString path = QStringLiteral("/org/freedesktop/FileManager1");
// A file manager that has to start first may take a while; after this the folder is opened
// the plain way instead.
constexpr int answerMs = 10'000;

QString& busName() {
    static QString name;
    return name;
}

FileManager::Opener& opener() {
    static FileManager::Opener open;
    return open;
}

bool openPlainly(const QUrl& location) {
    if (opener())
        return opener()(location);
    return QDesktopServices::openUrl(location);
}

// A path that is not an existing folder gives its parent: the file "/a/b.txt" gives "/a", while
// the folder "/a" gives "/a" itself.
QString folderOf(const QString& location) {
    return QFileInfo(location).isDir() ? location : QFileInfo(location).absolutePath();
}

} // namespace

void FileManager::show(const QString& location, const QStringList& items, QObject* context,
                       std::function<void(bool)> done) {
    const QString folder = folderOf(location);
    QDBusConnection bus =
        busName().isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(busName());
    const auto fallback = [folder, done] { done(openPlainly(QUrl::fromLocalFile(folder))); };
    if (!bus.isConnected()) {
        fallback();
        return;
    }
    // ShowFolders opens the location itself; ShowItems opens the parent folder and selects the
    // entry. A file as location, or a list of items, therefore needs ShowItems.
    const bool folderOnly = items.isEmpty() && QFileInfo(location).isDir();
    QStringList uris;
    for (const QString& item : items.isEmpty() ? QStringList{location} : items)
        uris.append(QUrl::fromLocalFile(item).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service,
                                                       folderOnly ? QStringLiteral("ShowFolders")
                                                                  : QStringLiteral("ShowItems"));
    // The second argument is the startup id, left empty here.
    call << uris << QString();
    // The context owns the watcher and receives its signal, so done is not called if the context
    // is destroyed before the answer comes.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, answerMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [fallback, done](QDBusPendingCallWatcher* answered) {
                         answered->deleteLater();
                         if (answered->isError())
                             fallback();
                         else
                             done(true);
                     });
}

void FileManager::open(const QString& file, QObject* context, std::function<void(bool)> done) {
    if (openPlainly(QUrl::fromLocalFile(file))) {
        // Answered through the loop like show(), so callers see one shape.
        QMetaObject::invokeMethod(
            context, [done] { done(true); }, Qt::QueuedConnection);
        return;
    }
    show(file, {}, context, std::move(done));
}

QString FileManager::unshown(const QString& location) {
    return QCoreApplication::translate("FileManager", "No file manager could open %1.")
        .arg(location);
}

void FileManager::reveal(Runs& runs, const QString& location, const QStringList& items) {
    // The runs are also the context, so a late answer cannot reach this reference after they are
    // destroyed.
    show(location, items, &runs, [&runs, location](bool shown) {
        if (shown)
            return;
        runs.setNotice(unshown(location));
        runs.setProblem(true);
    });
}

void FileManager::launch(Runs& runs, const QString& file) {
    open(file, &runs, [&runs, file](bool shown) {
        if (shown)
            return;
        runs.setNotice(
            QCoreApplication::translate("FileManager", "No program could open %1.").arg(file));
        runs.setProblem(true);
    });
}

void FileManager::useBus(const QString& connectionName) {
    busName() = connectionName;
}

void FileManager::useOpener(Opener open) {
    opener() = std::move(open);
}

} // namespace ferrily
