/*
 * Keeps the receiving folder and whether the options are shown. The folder is read from the
 * settings once, at construction, with Downloads as the fallback; after that each change passes
 * through setDestination(), which publishes it, stores it and lifts a failed inbox.
 */
#include "model/preferences.h"

#include "model/model.h"
#include "model/panels.h"
#include "model/settings.h"

#include <QStandardPaths>

namespace ferrily {

Preferences::Preferences(Model& model)
    : m_(model)
    , destination_(model.settings().receiveFolder().value_or(downloads())) {}

QString Preferences::downloads() {
    // Worked out at the first call and kept for the process; the home folder stands in when the
    // system names no Downloads folder.
    static const QString folder = [] {
        const QString found = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        return found.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::HomeLocation)
                               : found;
    }();
    return folder;
}

Settings& Preferences::settings() const {
    return m_.settings();
}

void Preferences::setOptions(bool shown) {
    options_ = shown;
    emit changed();
}

void Preferences::setDestination(const QString& folder) {
    destination_ = folder;
    emit changed();
    m_.settings().setReceiveFolder(folder);
    // Automatic receiving stops while this flag is set, so a new folder lets it try again.
    m_.receiving().setFailedInbox(false);
}

void Preferences::chooseDestination() {
    if (m_.runs().busy() || !m_.panels())
        return;
    const std::optional<QString> folder =
        m_.panels()->chooseFolder(tr("Receive here"), destination_);
    // A cancelled panel or an empty path keeps the present folder.
    if (folder && !folder->isEmpty())
        setDestination(*folder);
}

} // namespace ferrily
