#include "phone/service_release.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

namespace ferrily {

namespace {

// gvfs answers at once; a service that hangs must not hold the lane for D-Bus's 25 s.
constexpr int callTimeoutMs = 3000;
// Its unmount waits for the backend to close the device.
constexpr int unmountTimeoutMs = 8000;

QMutex busLock;
QString busName;

QDBusConnection connection() {
    const QMutexLocker guard(&busLock);
    return busName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(busName);
}

// One mount of gvfs's mount tracker: the backend's bus name and object, its type and host.
struct GvfsMount {
    QString owner;
    QDBusObjectPath path;
    QByteArray type;
    QByteArray host;
};

// ListMounts2's a(sossssssbay(aya{sv})ay), read for what names the device.
QList<GvfsMount> gvfsMounts(QDBusConnection bus) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gtk.vfs.Daemon"), QStringLiteral("/org/gtk/vfs/mounttracker"),
        QStringLiteral("org.gtk.vfs.MountTracker"), QStringLiteral("ListMounts2"));
    call << false;
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.signature() != QStringLiteral("a(sossssssbay(aya{sv})ay)"))
        return {};
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    QList<GvfsMount> mounts;
    list.beginArray();
    while (!list.atEnd()) {
        GvfsMount mount;
        QString text;
        bool visible = false;
        QByteArray bytes;
        list.beginStructure();
        list >> mount.owner >> mount.path;
        for (int i = 0; i < 6; ++i)
            list >> text; // names, icons and encoding
        list >> visible >> bytes;
        list.beginStructure();
        list >> bytes; // the mount prefix
        list.beginMap();
        while (!list.atEnd()) {
            QString key;
            QDBusVariant value;
            list.beginMapEntry();
            list >> key >> value;
            list.endMapEntry();
            if (key == QStringLiteral("type"))
                mount.type = value.variant().toByteArray();
            else if (key == QStringLiteral("host"))
                mount.host = value.variant().toByteArray();
        }
        list.endMap();
        list.endStructure();
        list >> bytes; // the default location
        list.endStructure();
        mounts.append(mount);
    }
    list.endArray();
    return mounts;
}

// gvfs names an MTP mount by udev's ID_SERIAL (maker_model_serial), a camera mount and an older
// MTP one by "[usb:BBB,DDD]".
bool names(const GvfsMount& mount, const ServicePhone& phone) {
    if (mount.type != "mtp" && mount.type != "gphoto2")
        return false;
    const QString host = QString::fromUtf8(mount.host);
    if (host == QStringLiteral("[usb:%1,%2]")
                    .arg(phone.busnum, 3, 10, QLatin1Char('0'))
                    .arg(phone.devnum, 3, 10, QLatin1Char('0')))
        return true;
    return !phone.serial.isEmpty() &&
           (host == phone.serial || host.endsWith(QLatin1Char('_') + phone.serial));
}

bool unmountFromGvfs(const ServicePhone& phone) {
    QDBusConnection bus = connection();
    if (!bus.isConnected())
        return false;
    bool released = false;
    for (const GvfsMount& mount : gvfsMounts(bus)) {
        if (!names(mount, phone))
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(mount.owner, mount.path.path(),
                                                           QStringLiteral("org.gtk.vfs.Mount"),
                                                           QStringLiteral("Unmount"));
        // No mount operation to answer questions (gvfs's dummy source), and not forced: a
        // service busy with the phone says so instead of being cut off.
        call << QString() << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))) << 0u;
        const QDBusMessage reply = bus.call(call, QDBus::Block, unmountTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return false;
        released = true;
    }
    return released;
}

} // namespace

bool askServiceToRelease(const Holder& holder, const ServicePhone& phone) {
    // KDE's kmtpd offers nothing of the kind: it keeps every phone it opened until the phone
    // goes away.
    if (holder.name.startsWith(QStringLiteral("gvfsd-")))
        return unmountFromGvfs(phone);
    return false;
}

void useServiceBus(const QString& connection) {
    const QMutexLocker guard(&busLock);
    busName = connection;
}

} // namespace ferrily
