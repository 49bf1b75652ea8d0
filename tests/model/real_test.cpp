// The model with its real pieces: discovery over the rig's sysfs tree, the real libmtp through the
// rig's stand-in libusb, Debian's MTP responder as the phone, and the real event loop and clock.
#include "model/model.h"
#include "model/settings.h"
#include "phone/mtp_phone.h"
#include "phone/plug_listener.h"
#include "phone/sysfs_bus.h"
#include "phone/usb_bus.h"
#include "tests/rig/virtual_phone.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace ferrily;

namespace {

QStringList sortedNames(const QList<Item>& items) {
    QStringList names;
    for (const Item& item : items)
        names.append(item.name);
    names.sort();
    return names;
}

} // namespace

TEST(RealModel, FromStartToTheDownloadFolderAndBackOnUnplug) {
    rig::VirtualRig rig;
    rig::VirtualPhone& phone = rig.plug({.files = {{"Download/hello.txt", "hello"},
                                                   {"Download/Notes/n.txt", "n"},
                                                   {"DCIM/Camera/a.jpg", "jpeg"}}});
    QTemporaryDir home;
    Settings settings(home.filePath(QStringLiteral("settings.ini")));
    Model model(
        settings, UsbBus::current(),
        [](const USBLink& link, bool recover) -> std::unique_ptr<Phone> {
            return MTPPhone::openPhone(link, recover);
        },
        [](std::function<void()> changed) -> std::shared_ptr<void> {
            return std::make_shared<PlugListener>(std::move(changed));
        });
    int ready = 0;
    model.onReady = [&] { ++ready; };

    model.start();
    ASSERT_TRUE(test::waitUntil(
        [&] { return model.info().has_value() && !model.loading() && !model.rows().isEmpty(); },
        30000))
        << model.status().toStdString() << " / " << model.hint().toStdString();
    EXPECT_EQ(model.status(), QStringLiteral("USB connected"));
    EXPECT_EQ(model.info()->name, QStringLiteral("Pixel 7"));
    EXPECT_EQ(model.components(), QStringList{QStringLiteral("Download")});
    EXPECT_EQ(sortedNames(model.rows()),
              (QStringList{QStringLiteral("Notes"), QStringLiteral("hello.txt")}));
    EXPECT_EQ(model.visible().first().name, QStringLiteral("Notes")) << "folders first";
    EXPECT_EQ(model.notice(), QString());
    EXPECT_EQ(ready, 1);

    phone.unplug();
    ASSERT_TRUE(
        test::waitUntil([&] { return model.status() == QStringLiteral("Waiting for USB"); }, 10000))
        << model.status().toStdString();
    EXPECT_EQ(model.hint(), QStringLiteral("Connect your unlocked phone with a USB-C data cable."));
    EXPECT_FALSE(model.info().has_value());
    EXPECT_EQ(model.path(), QList<Item>{Item::root});
    EXPECT_TRUE(model.rows().isEmpty());
    EXPECT_FALSE(model.problem());

    model.stop();
    test::settle(model.lane());
}

namespace {

// A model of real parts on a bus of its own choosing.
struct RealModel {
    explicit RealModel(const UsbBus& bus)
        : settings(home.filePath(QStringLiteral("settings.ini")))
        , model(
              settings, bus,
              [&bus](const USBLink& link, bool recover) -> std::unique_ptr<Phone> {
                  return MTPPhone::openPhone(link, recover, bus);
              },
              [](std::function<void()> changed) -> std::shared_ptr<void> {
                  return std::make_shared<PlugListener>(std::move(changed));
              }) {}
    ~RealModel() {
        model.stop();
        test::settle(model.lane());
    }

    bool open() const { return model.info().has_value() && !model.rows().isEmpty(); }

    QTemporaryDir home;
    Settings settings;
    Model model;
};

} // namespace

// A phone held by another program or out of the user's reach, end to end: the hint says why, the
// desktop's own service is reset away unless the user said no, and nothing else ever is.
TEST(RealModel, AHeldOrRefusedPhoneSaysWhyAndConnectsOnceFree) {
    enum class Free { byReset, holderQuits, accessGranted };
    struct Row {
        const char* what;
        const char* program; // the holder's name; none for a node without permission
        bool disableRecovery;
        bool unreadableProc; // the bus reads a process tree where the holder cannot be seen
        QString status;      // while it waits
        QString hint;        // %1: the holder's pid
        Free free;
    };
    const QString serviceHint = QStringLiteral(
        "Your file manager’s phone service, gvfsd-mtp (process %1), is using your phone. Eject "
        "the phone in the file manager. Ferrily will retry.");
    const Row rows[] = {
        {"the desktop's service, recovery on", "gvfsd-mtp", false, false, {}, {}, Free::byReset},
        {"the desktop's service, recovery off", "gvfsd-mtp", true, false,
         QStringLiteral("Waiting for access"), serviceHint, Free::holderQuits},
        {"another program", "phone-backup", false, false, QStringLiteral("Waiting for access"),
         QStringLiteral("Another program, phone-backup (process %1), is using your phone. Quit "
                        "it, and Ferrily will retry when it lets go."),
         Free::holderQuits},
        {"a holder the process tree does not show", "gvfsd-mtp", false, true,
         QStringLiteral("Waiting for access"),
         QStringLiteral("Unlock your phone. If another app is using USB file transfer, quit it. "
                        "Ferrily will retry."),
         Free::holderQuits},
        {"a node without permission", nullptr, false, false, QStringLiteral("No USB permission"),
         QStringLiteral("Ferrily has no permission to open your phone’s USB device; install the "
                        "udev rules of libmtp-common and libmtp-runtime, then unplug and "
                        "reconnect the phone."),
         Free::accessGranted},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        rig::VirtualRig rig;
        rig::PhoneOptions options{.files = {{"Download/hello.txt", "hello"}}};
        options.denied = row.program == nullptr;
        rig::VirtualPhone& phone = rig.plug(options);
        const int holder = row.program ? phone.hold(row.program) : 0;
        const int before = phone.devnum();

        // Entries of the holder's that cannot be read: its descriptors are not a folder.
        QTemporaryDir proc;
        if (row.unreadableProc) {
            const QString folder = proc.filePath(QString::number(holder));
            QDir().mkpath(folder);
            test::writeFile(folder + QStringLiteral("/comm"), "gvfsd-mtp\n");
            test::writeFile(folder + QStringLiteral("/fd"), "");
        }
        const SysfsBus bus(QString(), QString(), row.unreadableProc ? proc.path() : QString());
        RealModel real(bus);
        real.settings.setDisableRecovery(row.disableRecovery);
        Model& model = real.model;
        model.start();

        if (row.free != Free::byReset) {
            const QString hint =
                row.hint.contains(QStringLiteral("%1")) ? row.hint.arg(holder) : row.hint;
            ASSERT_TRUE(test::waitUntil(
                [&] { return model.status() == row.status && model.hint() == hint; }, 15000))
                << model.status().toStdString() << " / " << model.hint().toStdString();
            // Another retry or two, and still nothing is reset or signalled.
            test::waitUntil([] { return false; }, 3000);
            EXPECT_FALSE(model.info().has_value());
            EXPECT_EQ(phone.devnum(), before);
            if (holder != 0) {
                EXPECT_EQ(phone.holders(), std::vector<int>{holder});
            }
            if (row.free == Free::holderQuits)
                phone.quit(holder);
            else
                phone.setAccess(true);
        }
        ASSERT_TRUE(test::waitUntil([&] { return real.open(); }, 20000))
            << model.status().toStdString() << " / " << model.hint().toStdString();
        EXPECT_EQ(model.status(), QStringLiteral("USB connected"));
        EXPECT_EQ(sortedNames(model.rows()), QStringList{QStringLiteral("hello.txt")});
        if (row.free == Free::byReset) {
            EXPECT_NE(phone.devnum(), before) << "reset";
            EXPECT_TRUE(test::waitUntil([&] { return phone.holders().empty(); }))
                << "the service let go as its node went";
        } else {
            EXPECT_EQ(phone.devnum(), before) << "never reset";
        }
    }
}
