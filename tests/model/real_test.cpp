// The model with its real pieces: discovery over the rig's sysfs tree, the real libmtp through the
// rig's stand-in libusb, Debian's MTP responder as the phone, and the real event loop and clock.
#include "model/model.h"
#include "model/settings.h"
#include "phone/mtp_phone.h"
#include "phone/plug_listener.h"
#include "phone/usb_bus.h"
#include "tests/rig/virtual_phone.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <algorithm>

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
