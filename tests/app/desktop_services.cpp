/*
 * Plays two desktop services, notifications and the file manager, on a private bus. Each fake
 * registers its object and service name when constructed, then records incoming calls in a public
 * list for tests to read. The notification fake can also send the signals that follow a click or a
 * closed note. When the bus is not ready, both stay unregistered.
 */
#include "tests/app/desktop_services.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace ferrily::test {

FakeNotifications::FakeNotifications(const PrivateBus& bus)
    : connection_(bus.server()) {
    if (!bus.ready())
        return;
    QDBusConnection connection(bus.server());
    // The object goes first, so that no caller finds the name owned with nothing behind it. If
    // that fails, the name is not claimed.
    registered_ = connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                            QDBusConnection::ExportAllSlots) &&
                  connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint FakeNotifications::Notify(const QString& app, uint, const QString& icon,
                               const QString& summary, const QString& body,
                               const QStringList& actions, const QVariantMap& hints, int) {
    shown.append({app, icon, summary, body, actions, hints});
    // Any nonzero ids will do; these are apart from the list index on purpose.
    return static_cast<uint>(shown.size()) + 40;
}

void FakeNotifications::invoke(uint id, const QString& key) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << key;
    QDBusConnection(connection_).send(signal);
}

void FakeNotifications::close(uint id) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("NotificationClosed"));
    // Both arguments must be unsigned to fit the signal's signature; a plain 2 would travel as a
    // signed integer.
    signal << id << 2u;
    QDBusConnection(connection_).send(signal);
}

FakeFileManager::FakeFileManager(const PrivateBus& bus) {
    if (!bus.ready())
        return;
    QDBusConnection connection(bus.server());
    registered_ = connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                            QDBusConnection::ExportAllSlots) &&
                  connection.registerService(QStringLiteral("org.freedesktop.FileManager1"));
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString&) {
    // The locations are kept as they arrived, so a test sees the exact encoding the caller sent.
    calls.append(QStringList{QStringLiteral("ShowItems")} + uris);
}

void FakeFileManager::ShowFolders(const QStringList& uris, const QString&) {
    calls.append(QStringList{QStringLiteral("ShowFolders")} + uris);
}

} // namespace ferrily::test
