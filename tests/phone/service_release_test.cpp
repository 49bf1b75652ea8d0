// The desktop's MTP service is asked to let go of the phone before anything is reset: GNOME's
// gvfs stood in for on a private bus by its mount tracker and one mount object per listed mount,
// the service itself by the rig's holder process.
#include "phone/lane.h"
#include "phone/mtp_phone.h"
#include "phone/service_release.h"
#include "phone/sysfs_bus.h"
#include "phone/usb_link.h"
#include "tests/phone/lane_call.h"
#include "tests/rig/virtual_phone.h"
#include "tests/support/private_bus.h"
#include "tests/support/test_support.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

using namespace ferrily;

namespace {

// One entry of the mount tracker's list.
struct Listed {
    QString owner;
    QString path;
    QByteArray type;
    QByteArray host;
};

QDBusArgument& operator<<(QDBusArgument& out, const Listed& mount) {
    out.beginStructure();
    out << mount.owner << QDBusObjectPath(mount.path.isEmpty() ? QStringLiteral("/") : mount.path);
    // display and stable names, content types, icons, filename encoding
    out << QStringLiteral("Phone") << QStringLiteral("phone") << QString() << QString() << QString()
        << QString();
    out << true << QByteArray();
    out.beginStructure();
    out << QByteArray("/");
    out.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
    for (const auto& [key, value] : {std::pair{QStringLiteral("type"), mount.type},
                                     std::pair{QStringLiteral("host"), mount.host}}) {
        out.beginMapEntry();
        out << key << QDBusVariant(value);
        out.endMapEntry();
    }
    out.endMap();
    out.endStructure();
    out << QByteArray();
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, Listed&) {
    return in;
}

} // namespace

Q_DECLARE_METATYPE(Listed)

namespace {

// gvfs's mount tracker, at its own bus name and object.
class FakeTracker : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gtk.vfs.MountTracker")
public:
    QList<Listed> mounts;

public Q_SLOTS:
    void ListMounts2(bool userVisibleOnly, const QDBusMessage& message) {
        Q_UNUSED(userVisibleOnly);
        message.setDelayedReply(true);
        QDBusConnection(server).send(message.createReply(QVariant::fromValue(mounts)));
    }

public:
    QString server;
};

// One mounted phone in its backend: an unmount ends the rig's holder, as gvfsd-mtp closes the
// device and exits; a busy one refuses.
class FakeMount : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gtk.vfs.Mount")
public:
    std::function<void()> unmounted;
    bool busy = false;
    QList<QVariantList> calls;
    QString server;

public Q_SLOTS:
    void Unmount(const QString& source, const QDBusObjectPath& path, uint flags,
                 const QDBusMessage& message) {
        calls.append({source, path.path(), flags});
        message.setDelayedReply(true);
        if (busy) {
            QDBusConnection(server).send(message.createErrorReply(
                QStringLiteral("org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code26"),
                QStringLiteral("File system is busy")));
            return;
        }
        if (unmounted)
            unmounted();
        QDBusConnection(server).send(message.createReply());
    }
};

// The sysfs bus, which once the phone has come back from a reset lets the service take it
// again before anything else sees it, as a desktop that mounts phones as they appear does.
class RetakingBus final : public USBBus {
public:
    mutable std::function<void()> retake;
    int devnumBefore = 0;
    rig::VirtualPhone* phone = nullptr;

    QList<USBLink> detect() const override {
        if (retake && phone->devnum() != devnumBefore) {
            retake();
            retake = nullptr;
        }
        return sysfs_.detect();
    }
    std::optional<qint32> cameraOwner(const USBLink& link) const override {
        return sysfs_.cameraOwner(link);
    }
    std::optional<Holder> holder(const USBLink& link) const override { return sysfs_.holder(link); }
    std::optional<QList<USBInterface>> interfaces(quint64 registry) const override {
        return sysfs_.interfaces(registry);
    }
    std::optional<USBIdentity> identity(quint64 registry) const override {
        return sysfs_.identity(registry);
    }

private:
    SysfsBus sysfs_;
};

class ServiceRelease : public ::testing::Test {
protected:
    void SetUp() override {
        qDBusRegisterMetaType<Listed>();
        qDBusRegisterMetaType<QList<Listed>>();
        if (!bus.ready())
            GTEST_SKIP() << "no dbus-daemon on this machine";
        QDBusConnection server(bus.server());
        tracker.server = bus.server();
        mount.server = bus.server();
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/gtk/vfs/mounttracker"), &tracker,
                                          QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/gtk/vfs/mount/1"), &mount,
                                          QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/gtk/vfs/mount/2"), &other,
                                          QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.gtk.vfs.Daemon")));
        useServiceBus(bus.client());
    }
    void TearDown() override {
        useServiceBus({});
        test::onLane(lane, [&] { phone.reset(); });
    }

    rig::VirtualPhone& plug() {
        rig::PhoneOptions options;
        options.serial = "FERRILY0042";
        options.files = {{"a.txt", "a"}};
        return rig.plug(options);
    }

    Listed listed(const QString& path, QByteArray type, QByteArray host) const {
        return {QDBusConnection(bus.server()).baseService(), path, std::move(type),
                std::move(host)};
    }

    // Opens the phone on the lane with recovery on while the main loop serves the fakes; the
    // failure's sentence, or empty.
    QString open(const USBBus& through = USBBus::current()) {
        const QList<USBLink> links = USBLink::detect();
        EXPECT_EQ(links.size(), 1);
        std::promise<QString> failed;
        std::future<QString> result = failed.get_future();
        const USBLink link = links.value(0);
        lane.post([&] {
            try {
                phone = MTPPhone::openPhone(link, true, through);
                failed.set_value({});
            } catch (const InterfaceBusy& busy) {
                camera = busy.camera();
                failed.set_value(busy.description());
            } catch (const std::exception& error) {
                failed.set_value(QString::fromUtf8(error.what()));
            }
        });
        EXPECT_TRUE(test::waitUntil(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            60000));
        return result.get();
    }

    static int resets(const rig::VirtualPhone& phone) {
        const std::vector<std::string> calls = phone.usbCalls();
        return static_cast<int>(std::count(calls.begin(), calls.end(), "reset"));
    }

    test::PrivateBus bus;
    FakeTracker tracker;
    FakeMount mount;
    FakeMount other;
    rig::VirtualRig rig;
    Lane lane;
    std::unique_ptr<MTPPhone> phone;
    bool camera = false;
};

// gvfs names an MTP mount by udev's ID_SERIAL (maker_model_serial), or, in older versions and
// for a camera mount, by the bus and device numbers; another phone's mount is left alone.
TEST_F(ServiceRelease, GnomesServiceIsAskedToUnmountItsMountAndNothingIsReset) {
    rig::VirtualPhone& held = plug();
    const QByteArray byPort = QStringLiteral("[usb:%1,%2]")
                                  .arg(held.busnum(), 3, 10, QLatin1Char('0'))
                                  .arg(held.devnum(), 3, 10, QLatin1Char('0'))
                                  .toUtf8();
    struct Row {
        const char* what;
        QByteArray type;
        QByteArray host;
    };
    const Row rows[] = {
        {"by its serial", "mtp", "Google_Pixel_FERRILY0042"},
        {"by its port", "mtp", byPort},
        {"as a camera", "gphoto2", byPort},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mount.calls.clear();
        other.calls.clear();
        tracker.mounts = {
            listed(QStringLiteral("/org/gtk/vfs/mount/2"), "mtp", "Google_Pixel_SOMEONEELSE"),
            listed(QStringLiteral("/org/gtk/vfs/mount/1"), row.type, row.host)};
        const int holder = held.hold(row.type == "mtp" ? "gvfsd-mtp" : "gvfsd-gphoto2");
        mount.unmounted = [&held, holder] { held.quit(holder); };
        const int devnum = held.devnum();
        EXPECT_EQ(open(), QString());
        EXPECT_TRUE(phone);
        ASSERT_EQ(mount.calls.size(), 1);
        // gvfs's own dummy mount source, and not forced: a busy service may say no.
        EXPECT_EQ(mount.calls[0], (QVariantList{QString(), QStringLiteral("/"), 0u}));
        EXPECT_TRUE(other.calls.isEmpty());
        EXPECT_EQ(held.devnum(), devnum) << "reset";
        EXPECT_EQ(resets(held), 0);
        test::onLane(lane, [&] { phone.reset(); });
    }
}

// A service that refuses (busy with the phone) or offers no way at all (KDE's kmtpd, whose
// interface lists devices and storages but releases none) is reset away as before.
TEST_F(ServiceRelease, AServiceThatRefusesOrOffersNoWayIsResetAway) {
    rig::VirtualPhone& held = plug();
    struct Row {
        const char* program;
        bool busy;
    };
    for (const Row& row : {Row{"gvfsd-mtp", true}, Row{"kiod6", false}}) {
        SCOPED_TRACE(row.program);
        mount.calls.clear();
        mount.busy = row.busy;
        tracker.mounts = {
            listed(QStringLiteral("/org/gtk/vfs/mount/1"), "mtp", "Google_Pixel_FERRILY0042")};
        held.hold(row.program);
        const int devnum = held.devnum();
        EXPECT_EQ(open(), QString());
        EXPECT_TRUE(phone);
        EXPECT_EQ(mount.calls.size(), row.busy ? 1 : 0);
        EXPECT_NE(held.devnum(), devnum) << "not reset";
        test::onLane(lane, [&] { phone.reset(); });
    }
}

// A desktop that mounts phones as they appear takes the phone again as it comes back from the
// reset: the hint says so after one reset, instead of resetting again and again.
TEST_F(ServiceRelease, AServiceThatTakesThePhoneBackAfterTheResetIsNamedInTheHint) {
    rig::VirtualPhone& held = plug();
    mount.busy = true;
    tracker.mounts = {
        listed(QStringLiteral("/org/gtk/vfs/mount/1"), "mtp", "Google_Pixel_FERRILY0042")};
    held.hold("gvfsd-mtp");
    RetakingBus through;
    through.phone = &held;
    through.devnumBefore = held.devnum();
    std::atomic<int> again{0};
    through.retake = [&] { again = held.hold("gvfsd-mtp"); };
    const QString hint = open(through);
    ASSERT_NE(again.load(), 0) << "never reset";
    EXPECT_EQ(hint, QStringLiteral("Your file manager’s phone service, gvfsd-mtp (process %1), "
                                   "took your phone back after Ferrily reset its USB connection. "
                                   "Eject the phone in the file manager. Ferrily will retry.")
                        .arg(again.load()));
    EXPECT_TRUE(camera);
    EXPECT_FALSE(phone);
    EXPECT_EQ(resets(held), 1);
}

} // namespace

#include "service_release_test.moc"
