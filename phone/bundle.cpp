/*
 * Finds the folder of bundled resources and reads single entries from the info.ini inside it. A
 * folder given to setResources wins; otherwise the first candidate that exists is taken. The other
 * getters go through info, which asks resources again on each call, so a changed override shows at
 * the next lookup.
 */
#include "phone/bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <mutex>

namespace ferrily {

namespace {

std::mutex overrideLock;
QString overrideFolder; // guarded by overrideLock

bool isFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString Bundle::resources() {
    {
        // The lock covers only the override and is released before the search touches the disk.
        std::lock_guard guard(overrideLock);
        // The override is returned without a check that it exists; info then finds no info.ini
        // there and gives an empty text.
        if (!overrideFolder.isEmpty())
            return overrideFolder;
    }
    const QString fromEnvironment = qEnvironmentVariable("FERRILY_RESOURCES");
    if (isFolder(fromEnvironment))
        return fromEnvironment;
    // applicationDirPath needs an application object, so without one both candidates near the
    // executable are skipped.
    if (QCoreApplication::instance() != nullptr) {
        const QString beside =
            QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
        if (isFolder(beside))
            return beside;
        // An executable in /usr/bin gives /usr/share/ferrily/resources here.
        const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                  QStringLiteral("/../share/ferrily/resources"));
        if (isFolder(installed))
            return installed;
    }
    const QString located = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                   QStringLiteral("ferrily/resources"),
                                                   QStandardPaths::LocateDirectory);
    return isFolder(located) ? located : QString();
}

void Bundle::setResources(const QString& folder) {
    std::lock_guard guard(overrideLock);
    overrideFolder = folder;
}

QString Bundle::info(const QString& key) {
    const QString folder = resources();
    if (folder.isEmpty())
        return {};
    const QString file = folder + QStringLiteral("/info.ini");
    if (!QFileInfo::exists(file))
        return {};
    const QSettings settings(file, QSettings::IniFormat);
    return settings.value(key).toString();
}

QString Bundle::inboxFolder() {
    const QString name = info(QStringLiteral("InboxFolder"));
    // An entry that is present but empty also gives the default.
    return name.isEmpty() ? QStringLiteral("Ferrily") : name;
}

QString Bundle::website() {
    return info(QStringLiteral("Website"));
}

} // namespace ferrily
