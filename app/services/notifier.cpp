/*
 * Sends notes to the freedesktop notification service and runs the matching callback when the user
 * picks one. notify() sends the text without waiting and files the callbacks in shown_ under the
 * id the service replies with. invoked() and closed() arrive as bus signals and take that entry
 * out again. Without a connected bus, or after an error reply, nothing is stored.
 */
#include "app/services/notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QVariantMap>

namespace ferrily {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString defaultKey = QStringLiteral("default");
const QString actionKey = QStringLiteral("action");

QString& busName() {
    static QString name;
    return name;
}

QDBusConnection connection(const QString& name) {
    return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent)
    : QObject(parent)
    , bus_(busName()) {
    QDBusConnection bus = connection(bus_);
    if (!bus.isConnected())
        return;
    // QtDBus offers only slot names for bus signals.
    bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                SLOT(invoked(uint, QString)));
    bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                SLOT(closed(uint, uint)));
}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::useBus(const QString& connectionName) {
    busName() = connectionName;
}

void DesktopNotifier::notify(Note note) {
    QDBusConnection bus = connection(bus_);
    if (!bus.isConnected())
        return;
    // Actions travel as a flat list of key and label pairs, so a note with a button sends four
    // strings. The service hands the chosen key back in ActionInvoked, and "default" stands for a
    // click on the notification itself.
    QStringList actions{defaultKey, tr("Show Ferrily")};
    if (!note.actionLabel.isEmpty())
        actions << actionKey << note.actionLabel;
    QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("org.ferrily.Ferrily")}};
    if (!note.category.isEmpty())
        hints.insert(QStringLiteral("category"), note.category);

    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The 0 means that no earlier notification is replaced; the -1 leaves the time on screen to
    // the service.
    call << QStringLiteral("Ferrily") << 0u << QStringLiteral("org.ferrily.Ferrily") << note.summary
         << note.body << actions << hints << -1;
    // Asked without waiting, so that a missing or slow service never holds up the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, pending = Pending{std::move(note.chosen), std::move(note.action)}](
                QDBusPendingCallWatcher* done) mutable {
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError())
                    return;
                shown_[reply.value()] = std::move(pending);
            });
}

void DesktopNotifier::invoked(uint id, const QString& key) {
    const auto found = shown_.find(id);
    if (found == shown_.end())
        return;
    // Copied first because the erase destroys the entry, and erased before the call so that the
    // callback finds shown_ settled and cannot be run again for this id.
    const Pending pending = found->second;
    shown_.erase(found);
    if (key == defaultKey && pending.chosen)
        pending.chosen();
    else if (key == actionKey && pending.action)
        pending.action();
}

// An id that invoked() has already taken out is simply not found here.
void DesktopNotifier::closed(uint id, uint) {
    shown_.erase(id);
}

} // namespace ferrily
