/*
 * Tests how USB devices are recognised as phones. The rule that judges a single interface is
 * called directly with vendor, product, label and class; detection is run over a fake sysfs tree
 * that each test fills with devices. The expected links carry a registry id made of bus and device
 * number, which the interface lookup then takes as its key. The last tests swap the process's bus
 * for a fixed one and change the environment variable that names the tree, and both put the
 * process back as it was.
 */
#include "phone/sysfs_bus.h"
#include "phone/usb_link.h"
#include "tests/phone/fake_sysfs.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace ferrily;
using ferrily::test::FakeSysfs;

namespace {

constexpr int samsung = 0x04E8;
constexpr int google = USBLink::googleVendor;
constexpr int mac = USBLink::macVendor;
constexpr int unknownVendor = 0x1234;

// The bus goes into the upper 32 bits and the device number into the lower: bus 1, device 7 gives
// 0x100000007. Links on different buses with equal device numbers therefore stay apart.
quint64 registry(int bus, int address) {
    return (static_cast<quint64>(bus) << 32) | static_cast<quint32>(address);
}

TEST(OffersFiles, RulesApplyInTheirOrder) {
    // The label is the interface's name, a space and its sysfs entry, so an unnamed interface
    // starts with the space. The kind is the USB interface class: 6 is still image, 0xFF
    // vendor-specific, 0 unknown.
    struct Row {
        const char* what;
        int vendor;
        int product;
        const char* label;
        int kind;
        bool offers;
    };
    // Neighbouring rows differ in one input, so a failure shows which rule slipped. For an unnamed
    // interface of a phone vendor the class decides: 6 passes, 0xFF and 0 do not.
    const Row rows[] = {
        {"a Mac device never, even named MTP", mac, 0x1234, "MTP 1-1:1.0", 6, false},
        {"PTP on a phone vendor with the still-image class is a camera", samsung, 0x6860,
         "PTP 1-1:1.0", 6, false},
        {"PTP and MTP together offer files", samsung, 0x6860, "PTP+MTP 1-1:1.0", 6, true},
        {"MTP in any case, any vendor, any class", unknownVendor, 0x1, "mTp 1-1:1.0", 0, true},
        {"a media transfer name", unknownVendor, 0x1, "Media Transfer Protocol 1-1:1.0", 0xFF,
         true},
        {"Google file-transfer product with an unnamed interface", google, 0x4EE1, " 1-1:1.0", 0xFF,
         true},
        {"Google 0x5203 with an ADB interface", google, 0x5203, "ADB Interface 1-1:1.1", 0xFF,
         true},
        {"Google 0x5203 whose only name is PTP", google, 0x5203, "PTP 1-1:1.0", 6, false},
        {"Google product outside the file-transfer four, even class 6", google, 0x4EE7,
         "ADB Interface 1-1:1.0", 6, false},
        {"phone vendor, unnamed still-image interface", samsung, 0x6860, " 1-1:1.0", 6, true},
        {"phone vendor, unnamed interface of another class", samsung, 0x6860, " 1-1:1.0", 0xFF,
         false},
        {"phone vendor, class unknown", samsung, 0x6860, " 1-1:1.0", 0, false},
        {"unknown vendor, unnamed still-image interface", unknownVendor, 0x1, " 1-1:1.0", 6, false},
        {"last phone vendor in the list", 0x2B4C, 0x1, " 1-1:1.0", 6, true},
    };
    // The trace adds the row's description to a failure, since the table shares one expectation.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(
            USBLink::offersFiles(row.vendor, row.product, QString::fromUtf8(row.label), row.kind),
            row.offers);
    }
}

TEST(Detect, ListsPhonesByTheirInterfacesAndGoogleIds) {
    using Device = FakeSysfs::Device;
    using Interface = FakeSysfs::Interface;
    // An interface here is a name and a class.
    const Interface mtp{"MTP", 6};
    const Interface adb{"ADB Interface", 0xFF};
    const Interface ptp{"PTP", 6};
    // A row without a link expects the device to be left out of the list altogether, which is
    // different from a link that is listed with advertised false.
    struct Row {
        const char* what;
        Device device;
        std::optional<USBLink> link;
    };
    // The device fields are sysfs name, vendor, product, product name, bus, device number and
    // interfaces. For Google the rows walk the edges of the listed ids: 0x4EE0 and 0x4EFF are in,
    // 0x4F00 is out, and past the range the product name has to contain Pixel.
    const Row rows[] = {
        {"a phone offering files",
         {"1-2", samsung, 0x6860, "SAMSUNG_Android", 1, 7, {mtp, adb}},
         USBLink{registry(1, 7), 0x6860, samsung, true}},
        {"a phone charging only (ADB, no MTP)", {"1-2", samsung, 0x6860, {}, 1, 7, {adb}}, {}},
        {"a phone charging with no interfaces at all", {"1-2", samsung, 0x6860, {}, 1, 7, {}}, {}},
        {"a phone in camera mode", {"1-2", samsung, 0x6865, {}, 1, 7, {ptp}}, {}},
        {"an unnamed still-image interface on a phone vendor",
         {"2-1", 0x2717, 0xFF40, {}, 2, 3, {{{}, 6}}},
         USBLink{registry(2, 3), 0xFF40, 0x2717, true}},
        {"Google 0x4EE7 without a qualifying interface is listed, not advertised",
         {"1-2", google, 0x4EE7, "Pixel 7", 1, 9, {adb}},
         USBLink{registry(1, 9), 0x4EE7, google, false}},
        {"Google range start 0x4EE0",
         {"1-2", google, 0x4EE0, {}, 1, 9, {}},
         USBLink{registry(1, 9), 0x4EE0, google, false}},
        {"Google range end 0x4EFF",
         {"1-2", google, 0x4EFF, {}, 1, 9, {}},
         USBLink{registry(1, 9), 0x4EFF, google, false}},
        {"Google 0x4F00 just past the range, no Pixel name",
         {"1-2", google, 0x4F00, {}, 1, 9, {}},
         {}},
        {"Google 0x5203 with one non-PTP interface is advertised",
         {"1-2", google, 0x5203, {}, 1, 9, {adb}},
         USBLink{registry(1, 9), 0x5203, google, true}},
        {"Google 0x5203 showing only PTP is still listed",
         {"1-2", google, 0x5203, {}, 1, 9, {ptp}},
         USBLink{registry(1, 9), 0x5203, google, false}},
        {"Google 0x5202 with nothing",
         {"1-2", google, 0x5202, {}, 1, 9, {}},
         USBLink{registry(1, 9), 0x5202, google, false}},
        {"Google 0x4F10 without Pixel in its name",
         {"1-2", google, 0x4F10, "Nexus", 1, 9, {adb}},
         {}},
        {"Google 0x4F10 named Pixel",
         {"1-2", google, 0x4F10, "Pixel 8 Pro", 1, 9, {adb}},
         USBLink{registry(1, 9), 0x4F10, google, false}},
        {"Pixel is matched case-sensitively", {"1-2", google, 0x4F10, "pixel", 1, 9, {adb}}, {}},
        {"a Mac device with an MTP interface", {"1-2", mac, 0x12A8, {}, 1, 4, {mtp}}, {}},
        {"a device without a product id", {"1-2", samsung, {}, {}, 1, 4, {mtp}}, {}},
        {"a device without a vendor id", {"1-2", {}, 0x6860, {}, 1, 4, {mtp}}, {}},
        {"an interface name with invalid UTF-8 after MTP",
         {"1-2", unknownVendor, 0x1, {}, 3, 4, {{QByteArray("MTP \xff\xfe"), 0xFF}}},
         USBLink{registry(3, 4), 0x1, unknownVendor, true}},
        {"a large bus and device number",
         {"9-4.4.1", samsung, 0x6860, {}, 9, 127, {mtp}},
         USBLink{registry(9, 127), 0x6860, samsung, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh tree for each row keeps the devices of earlier rows out of the result.
        FakeSysfs sysfs;
        sysfs.add(row.device);
        const QList<USBLink> expected = row.link ? QList<USBLink>{*row.link} : QList<USBLink>{};
        EXPECT_EQ(SysfsBus(sysfs.root()).detect(), expected);
    }
}

TEST(Detect, SkipsHubsAndInterfaceEntriesAndKeepsNameOrder) {
    FakeSysfs sysfs;
    const FakeSysfs::Interface mtp{"MTP", 6};
    // A root hub and a top-level interface entry look like devices with MTP, but are not.
    sysfs.add({"usb1", samsung, 0x0002, {}, 1, 1, {mtp}});
    // The colon marks an interface entry. It carries vendor, product and an MTP interface like a
    // real device, so its name has to rule it out.
    sysfs.add({"1-1:1.0", samsung, 0x6860, {}, 1, 5, {mtp}});
    // Added before 1-3 but expected after it, so the order comes from the names and not from when
    // they were added.
    sysfs.add({"2-1", samsung, 0x6860, {}, 2, 8, {mtp}});
    sysfs.add({"1-3", google, 0x4EE1, {}, 1, 6, {mtp}});
    EXPECT_EQ(SysfsBus(sysfs.root()).detect(),
              (QList<USBLink>{{registry(1, 6), 0x4EE1, google, true},
                              {registry(2, 8), 0x6860, samsung, true}}));
}

TEST(Detect, ModeChangeOrReEnumerationIsAnotherLink) {
    FakeSysfs sysfs;
    const FakeSysfs::Interface mtp{"MTP", 6};
    const FakeSysfs::Interface adb{"ADB Interface", 0xFF};
    const SysfsBus bus(sysfs.root());
    // With just an ADB interface this product is still listed, because its id lies in the Google
    // range; advertised stays false.
    sysfs.add({"1-2", google, 0x4EE7, {}, 1, 5, {adb}});
    const QList<USBLink> charging = bus.detect();
    ASSERT_EQ(charging.size(), 1);

    // The same device number with a new interface only flips advertised.
    sysfs.add({"1-2", google, 0x4EE7, {}, 1, 5, {mtp, adb}});
    const QList<USBLink> offering = bus.detect();
    ASSERT_EQ(offering.size(), 1);
    EXPECT_FALSE(charging[0].advertised);
    EXPECT_TRUE(offering[0].advertised);
    // Code that compares the lists of two detections sees the mode change, although the registry
    // id is the same in both.
    EXPECT_NE(charging, offering);

    // After a reset the kernel hands out a new device number.
    sysfs.remove(QStringLiteral("1-2"));
    // Same port and ids with device number 6 instead of 5, so the registry id changes as well.
    sysfs.add({"1-2", google, 0x4EE7, {}, 1, 6, {mtp, adb}});
    const QList<USBLink> again = bus.detect();
    ASSERT_EQ(again.size(), 1);
    EXPECT_NE(again[0].registry, offering[0].registry);
}

TEST(Detect, NothingWhereTheTreeIsMissing) {
    // A missing tree must read as no devices rather than fail.
    EXPECT_TRUE(SysfsBus(QStringLiteral("does/not/exist")).detect().isEmpty());
}

TEST(SysfsBus, InterfacesOfADeviceByItsRegistryId) {
    FakeSysfs sysfs;
    // The second interface has no name and must come back as a null-text entry with its class, not
    // be dropped.
    sysfs.add({"1-2", samsung, 0x6860, {}, 1, 7, {{"MTP", 6}, {{}, 0xFF}}});
    const SysfsBus bus(sysfs.root());
    EXPECT_EQ(bus.interfaces(registry(1, 7)),
              (QList<USBInterface>{{QStringLiteral("1-2:1.0"), QStringLiteral("MTP"), 6},
                                   {QStringLiteral("1-2:1.1"), QString(), 0xFF}}));
    // No device has number 8. The answer is nullopt, which keeps an unknown device apart from a
    // known one without interfaces.
    EXPECT_EQ(bus.interfaces(registry(1, 8)), std::nullopt);
}

TEST(SysfsBus, PatternCharactersInADeviceNameAreReadAsText) {
    FakeSysfs sysfs;
    // An open bracket and a star have a meaning in file patterns. Used as a pattern, the first
    // name would not match itself and the second would match more than itself.
    sysfs.add({"1-[2", samsung, 0x6860, {}, 1, 7, {{"MTP", 6}}});
    sysfs.add({"3-*", samsung, 0x6860, {}, 3, 4, {{"MTP", 6}}});
    const SysfsBus bus(sysfs.root());
    EXPECT_EQ(bus.interfaces(registry(1, 7)),
              (QList<USBInterface>{{QStringLiteral("1-[2:1.0"), QStringLiteral("MTP"), 6}}));
    EXPECT_EQ(bus.interfaces(registry(3, 4)),
              (QList<USBInterface>{{QStringLiteral("3-*:1.0"), QStringLiteral("MTP"), 6}}));
    // Detection has to find both of these names too, not just the lookup by id.
    EXPECT_EQ(bus.detect().size(), 2);
}

// A bus of its own lets a test stand in for the camera service.
class NamedBus final : public USBBus {
public:
    // One fixed link, whatever is plugged into the machine that runs the test.
    QList<USBLink> detect() const override { return {{42, 0x6860, samsung, true}}; }
    std::optional<qint32> cameraOwner(const USBLink& link) const override {
        return link.registry == 42 ? std::optional<qint32>(345) : std::nullopt;
    }
    // Empty braces make an empty optional here, so this bus says it knows no such device.
    std::optional<QList<USBInterface>> interfaces(quint64) const override { return {}; }
};

TEST(USBBus, TheInstalledBusAnswersForLinks) {
    NamedBus named;
    // The bus is passed by address and lives on this test's stack, so it has to be taken out again
    // before the test returns.
    USBBus::install(&named);
    const QList<USBLink> links = USBLink::detect();
    const std::optional<qint32> owner = links.value(0).cameraOwner();
    // Done before the expectations, so a failing one cannot leave the process pointing at a dead
    // object.
    USBBus::install(nullptr);
    EXPECT_EQ(links, (QList<USBLink>{{42, 0x6860, samsung, true}}));
    EXPECT_EQ(owner, 345);
}

// The process's bus follows FERRILY_SYSFS as it is when read, so a rig made later is seen.
TEST(SysfsBus, RootFromTheEnvironmentWhenRead) {
    // The surrounding run may have its own tree set, so the value is kept and put back for the
    // tests that follow.
    const QByteArray before = qgetenv("FERRILY_SYSFS");
    // Made before the variable is set. A bus that read the variable in its constructor would miss
    // the change.
    const SysfsBus bus;
    qputenv("FERRILY_SYSFS", "some/tree");
    const QString chosen = bus.root();
    qunsetenv("FERRILY_SYSFS");
    const QString plain = bus.root();
    if (!before.isEmpty())
        qputenv("FERRILY_SYSFS", before);
    EXPECT_EQ(chosen, QStringLiteral("some/tree"));
    EXPECT_EQ(plain, QStringLiteral("/sys"));
}

} // namespace
