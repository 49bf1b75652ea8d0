#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/lane.h"
#include "phone/mtp_phone.h"
#include "phone/sysfs_bus.h"
#include "phone/transfer_error.h"
#include "tests/phone/lane_call.h"
#include "tests/rig/virtual_phone.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <libmtp.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>
#include <vector>

using namespace ferrily;
using ferrily::test::onLane;
using ferrily::test::readFile;
using ferrily::test::writeFile;
namespace fs = std::filesystem;

namespace {

const QString notFound = QStringLiteral(
    "Unlock your phone. If another app is using USB file transfer, quit it. Ferrily will retry.");
const QString stopSentence = QStringLiteral("Copy stopped. Completed files were kept.");

QByteArray noise(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(generator.bounded(256));
    return bytes;
}

QString toQt(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Open descriptors other than sockets: the rig's stand-in keeps one set of sockets per device
// that libmtp never lets go of (it frees device lists without unreferencing them).
int openDescriptors() {
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (!QFileInfo(fds.filePath(fd)).symLinkTarget().contains(QStringLiteral("socket:")))
            ++count;
    }
    return count;
}

constexpr std::uint64_t overFourGiB = (std::uint64_t{1} << 32) + 5;
// The session reads a large file in pieces of this size where the phone allows.
constexpr qsizetype piece = 2 * 1024 * 1024;

// Requests the stand-in counted since the last look, by operation code.
class Requests {
public:
    Requests() { mark(); }
    void mark() {
        for (const std::uint16_t code : codes)
            at_[code] = rig::VirtualRig::requests(code);
        all_ = rig::VirtualRig::requests();
    }
    long long since(std::uint16_t code) const {
        return rig::VirtualRig::requests(code) - at_.at(code);
    }
    long long allSince() const { return rig::VirtualRig::requests() - all_; }

    static constexpr std::uint16_t handles = 0x1007;
    static constexpr std::uint16_t objectInfo = 0x1008;
    static constexpr std::uint16_t propValue = 0x9803;
    static constexpr std::uint16_t propList = 0x9805;
    static constexpr std::uint16_t partial64 = 0x95C1;
    static constexpr std::uint16_t sendPartial = 0x95C2;

private:
    static constexpr std::uint16_t codes[] = {handles,  objectInfo, propValue,
                                              propList, partial64,  sendPartial};
    std::map<std::uint16_t, long long> at_;
    long long all_ = 0;
};

// A file of that size whose bytes are zero but for a few marks: at the start, around 4 GiB and
// at the end. Sparse, so it costs no disk.
void writeSparse(const fs::path& path, std::uint64_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto mark = [&](std::uint64_t at, const std::string& text) {
        out.seekp(static_cast<std::streamoff>(at));
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    };
    mark(0, "start");
    mark((std::uint64_t{1} << 32) - 3, "across4G");
    mark(size - 3, "end");
}

// Whether two files hold the same bytes, read a few MiB at a time.
::testing::AssertionResult sameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream left(a, std::ios::binary);
    std::ifstream right(b, std::ios::binary);
    if (!left || !right)
        return ::testing::AssertionFailure() << "cannot read " << a << " or " << b;
    std::vector<char> one(4 << 20);
    std::vector<char> two(one.size());
    for (std::uint64_t at = 0;; at += one.size()) {
        left.read(one.data(), static_cast<std::streamsize>(one.size()));
        right.read(two.data(), static_cast<std::streamsize>(two.size()));
        if (left.gcount() != right.gcount() ||
            std::memcmp(one.data(), two.data(), static_cast<std::size_t>(left.gcount())) != 0)
            return ::testing::AssertionFailure() << "they differ within the 4 MiB at " << at;
        if (left.gcount() < static_cast<std::streamsize>(one.size()))
            return ::testing::AssertionSuccess();
    }
}

// The sysfs bus, with a camera service named for every device or with other answers put in.
class StandInBus final : public USBBus {
public:
    std::optional<qint32> owner;
    // The camera service appears only from this call of cameraOwner on (counting from 1).
    int ownerFromCall = 1;
    std::optional<QList<USBInterface>> shownInterfaces;
    mutable int ownerCalls = 0;
    mutable int detections = 0;

    QList<USBLink> detect() const override {
        ++detections;
        return sysfs_.detect();
    }
    std::optional<qint32> cameraOwner(const USBLink&) const override {
        return ++ownerCalls >= ownerFromCall ? owner : std::nullopt;
    }
    std::optional<QList<USBInterface>> interfaces(quint64 registry) const override {
        return shownInterfaces ? shownInterfaces : sysfs_.interfaces(registry);
    }
    std::optional<USBIdentity> identity(quint64 registry) const override {
        return sysfs_.identity(registry);
    }

private:
    SysfsBus sysfs_;
};

class PhoneTest : public ::testing::Test {
protected:
    void TearDown() override { release(); }

    template <typename Fn> auto run(Fn&& fn) { return onLane(lane, std::forward<Fn>(fn)); }

    USBLink onlyLink() {
        const QList<USBLink> links = USBLink::detect();
        EXPECT_EQ(links.size(), 1);
        return links.value(0);
    }

    MTPPhone& open(const rig::PhoneOptions& options = phoneWith({{"Download/a.txt", "a"}})) {
        rig.plug(options);
        const USBLink link = onlyLink();
        run([&] { phone = MTPPhone::openPhone(link, false); });
        return *phone;
    }

    void release() {
        run([&] { phone.reset(); });
    }

    static rig::PhoneOptions phoneWith(std::map<std::string, std::string> files) {
        rig::PhoneOptions options;
        options.files = std::move(files);
        return options;
    }

    // The sentence a lane call fails with; empty when it succeeds.
    template <typename Fn> QString failure(Fn&& fn) {
        try {
            run(std::forward<Fn>(fn));
        } catch (const std::exception& error) {
            return describe(error);
        }
        return {};
    }

    QList<Item> list(quint32 parent, const Phone::Partial& partial = {}) {
        Job job;
        return run([&] { return phone->list(parent, job, partial); });
    }

    Item entry(quint32 parent, const QString& name) {
        for (const Item& item : list(parent)) {
            if (item.name == name)
                return item;
        }
        ADD_FAILURE() << "no " << name.toStdString() << " on the phone";
        return {};
    }

    QString mac(const QString& name) const { return local.filePath(name); }
    QString onPhone(const QString& path) { return toQt(rig.phone().storage()) + u'/' + path; }

    rig::VirtualRig rig;
    Lane lane;
    std::unique_ptr<MTPPhone> phone;
    QTemporaryDir local;
};

using Connect = PhoneTest;

TEST_F(Connect, OpensWithTheModelNameAndStorageFigures) {
    MTPPhone& opened = open();
    const DeviceInfo info = opened.info();
    EXPECT_EQ(info.name, QStringLiteral("Pixel 7"));
    EXPECT_GT(info.capacity, 0u);
    EXPECT_LE(info.free, info.capacity);
    EXPECT_NE(opened.storage(), 0u);
    const Item download = entry(rootId, QStringLiteral("Download"));
    EXPECT_TRUE(download.folder);
}

// A phone whose USB serial differs from its MTP serial (a Samsung) is named by its MTP serial,
// the one the phone itself gives, in every session: kept copies and send records key on it.
TEST_F(Connect, TheMtpSerialNamesThePhoneWhateverItsUsbSerial) {
    rig::PhoneOptions options = phoneWith({{"Download/a.txt", "a"}});
    options.serial = "R58M-MTP-7";
    options.usbSerial = "RZ8N-USB-42";
    open(options);
    const std::optional<USBIdentity> usb = SysfsBus().identity(onlyLink().registry);
    ASSERT_TRUE(usb.has_value());
    EXPECT_EQ(usb->serial, QStringLiteral("RZ8N-USB-42"));
    const QString identity = run([&] { return phone->identity(); });
    EXPECT_EQ(run([&] { return phone->serial(); }), QStringLiteral("R58M-MTP-7"));
    EXPECT_TRUE(identity.startsWith(QStringLiteral("R58M-MTP-7/"))) << identity.toStdString();
    release();

    rig.phone().replug();
    const USBLink again = onlyLink();
    run([&] { phone = MTPPhone::openPhone(again, false); });
    EXPECT_EQ(run([&] { return phone->identity(); }), identity);
}

TEST_F(Connect, NoPhoneOrTwoPhonesOfTheSameIds) {
    EXPECT_EQ(failure([&] { MTPPhone::connect({1, 0x4EE1, 0x18D1, true}); }), notFound);

    rig::PhoneOptions first = phoneWith({{"a.txt", "a"}});
    first.name = "first";
    rig::PhoneOptions second = first;
    second.name = "second";
    second.serial = "FERRILY0002";
    rig.plug(first);
    rig.plug(second);
    const QList<USBLink> links = USBLink::detect();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(failure([&] { MTPPhone::connect(links[0]); }), notFound);
    // Not a busy interface, so recovery does not retry it.
    EXPECT_EQ(failure([&] { MTPPhone::openPhone(links[1], true); }), notFound);
}

TEST_F(Connect, ALockedPhoneIsReleasedAndOpensOnceUnlocked) {
    rig::PhoneOptions options = phoneWith({{"Download/a.txt", "a"}});
    options.locked = true;
    rig::VirtualPhone& locked = rig.plug(options);
    const USBLink link = onlyLink();
    EXPECT_EQ(failure([&] { MTPPhone::connect(link); }),
              QStringLiteral("Unlock your phone to make its files available. Ferrily will retry."));
    locked.unlock();
    // A device still held from the failed attempt would make this claim busy.
    EXPECT_EQ(failure([&] { phone = MTPPhone::connect(link); }), QString());
    EXPECT_TRUE(phone);
}

TEST_F(Connect, AnEmptyRootIsALockedPhoneAndTheDeviceIsReleased) {
    rig::VirtualPhone& empty = rig.plug(phoneWith({}));
    const USBLink link = onlyLink();
    EXPECT_EQ(failure([&] { MTPPhone::connect(link); }),
              QStringLiteral("Unlock your phone to show internal storage. Ferrily will retry."));
    std::ofstream(empty.storage() / "now.txt") << "unlocked";
    EXPECT_EQ(failure([&] { phone = MTPPhone::connect(link); }), QString());
    ASSERT_TRUE(phone);
    EXPECT_EQ(entry(rootId, QStringLiteral("now.txt")).size, 8u);
}

// A node the user may not open: libmtp lists a phone it knows without opening it, and cannot
// even probe one it does not know; both get the permission sentence, and open once allowed.
TEST_F(Connect, ANodeNotOpenToTheUserNamesTheFixAndOpensOnceAllowed) {
    const QString denied = QStringLiteral(
        "Ferrily has no permission to open your phone’s USB device; install the udev rules of "
        "libmtp-common and libmtp-runtime, then unplug and reconnect the phone.");
    struct Row {
        const char* what;
        std::uint16_t vendor;
        std::uint16_t product;
    };
    const Row rows[] = {{"a phone libmtp knows", 0x18D1, 0x4EE1},
                        {"a phone libmtp must probe", 0x1234, 0x5678}};
    int serial = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        rig::PhoneOptions options = phoneWith({{"a.txt", "a"}});
        options.name = "refused" + std::to_string(++serial);
        options.vendorId = row.vendor;
        options.productId = row.product;
        options.denied = true;
        rig::VirtualPhone& refused = rig.plug(options);
        const USBLink link = onlyLink();
        EXPECT_EQ(failure([&] { MTPPhone::connect(link); }), denied);
        EXPECT_EQ(failure([&] { MTPPhone::openPhone(link, true); }), denied);
        EXPECT_TRUE(refused.responders().empty());
        refused.setAccess(true);
        EXPECT_EQ(failure([&] { phone = MTPPhone::connect(link); }), QString());
        ASSERT_TRUE(phone);
        EXPECT_EQ(entry(rootId, QStringLiteral("a.txt")).size, 1u);
        release();
        refused.unplug();
    }
}

// libmtp gives an Android phone its reset-on-close, long-timeout and unload-driver flags back
// while opening it; the session's mask has to hold anyway.
TEST_F(Connect, ClosingNeverResetsThePhoneAndTheMaskedFlagsStayOff) {
    open();
    rig::VirtualPhone& virtualPhone = rig.phone();
    const int devnum = virtualPhone.devnum();
    EXPECT_EQ(entry(rootId, QStringLiteral("Download")).folder, true);
    release();
    EXPECT_EQ(virtualPhone.devnum(), devnum);
    const std::vector<std::string> calls = virtualPhone.usbCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "timeout 20000"), calls.end());
    for (const char* masked : {"reset", "detach 0", "timeout 60000"})
        EXPECT_EQ(std::find(calls.begin(), calls.end(), masked), calls.end()) << masked;
    // The same phone opens again at the same address.
    const USBLink link = onlyLink();
    run([&] { phone = MTPPhone::openPhone(link, false); });
    release();
    EXPECT_EQ(virtualPhone.devnum(), devnum);
}

// Android numbers internal storage 0x00010001 and a card 0x00020001; the session takes the
// internal storage wherever the phone lists the card.
TEST_F(Connect, InternalStorageIsChosenWithTheCardListedFirstOrSecond) {
    for (const bool cardFirst : {true, false}) {
        SCOPED_TRACE(cardFirst);
        rig::PhoneOptions options = phoneWith({{"Download/a.txt", "a"}});
        options.name = cardFirst ? "card-first" : "card-second";
        options.android.card = "SD card";
        options.android.cardFirst = cardFirst;
        open(options);
        EXPECT_EQ(phone->storage(), 0x00010001u);
        EXPECT_TRUE(entry(rootId, QStringLiteral("Download")).folder);
        writeFile(mac(QStringLiteral("here.txt")), "here");
        Job job;
        run([&] {
            phone->send(mac(QStringLiteral("here.txt")), QStringLiteral("here.txt"), 4, rootId,
                        job);
        });
        const fs::path phoneDir = rig.phone(options.name).storage().parent_path();
        EXPECT_TRUE(fs::exists(phoneDir / "storage" / "here.txt"));
        EXPECT_FALSE(fs::exists(phoneDir / "card" / "here.txt"));
        release();
        rig.phone(options.name).unplug();
    }
}

using Recovery = PhoneTest;

TEST_F(Recovery, ACameraServiceHoldingTheInterfaceIsResetAway) {
    rig::PhoneOptions options = phoneWith({{"a.txt", "a"}});
    options.busy = true;
    rig::VirtualPhone& held = rig.plug(options);
    const USBLink link = onlyLink();
    const int before = held.devnum();
    StandInBus bus;
    bus.owner = 345;
    EXPECT_EQ(failure([&] { phone = MTPPhone::openPhone(link, true, bus); }), QString());
    ASSERT_TRUE(phone);
    EXPECT_FALSE(held.busy());
    EXPECT_NE(held.devnum(), before);
    EXPECT_EQ(entry(rootId, QStringLiteral("a.txt")).size, 1u);
}

// A phone that comes back from the reset in another USB mode, with another product id, is found
// again by its serial, or by its port when it gives no serial.
TEST_F(Recovery, APhoneBackFromTheResetWithAnotherProductIsFoundAgain) {
    for (const char* serial : {"FERRILY0001", ""}) {
        SCOPED_TRACE(serial);
        rig::PhoneOptions options = phoneWith({{"a.txt", "a"}});
        options.name = *serial ? "with-serial" : "without-serial";
        options.serial = serial;
        options.busy = true;
        options.android.productAfterReset = 0x4ee2;
        rig::VirtualPhone& held = rig.plug(options);
        const USBLink link = onlyLink();
        StandInBus bus;
        bus.owner = 345;
        EXPECT_EQ(failure([&] { phone = MTPPhone::openPhone(link, true, bus); }), QString());
        ASSERT_TRUE(phone);
        EXPECT_EQ(onlyLink().product, 0x4ee2);
        EXPECT_EQ(entry(rootId, QStringLiteral("a.txt")).size, 1u);
        release();
        held.unplug();
    }
}

// The user turns USB debugging on: the phone re-enumerates as 18d1:4ee2 and opens as before.
TEST_F(Connect, APhoneSwitchedToAnotherProductIdOpensAgain) {
    open();
    release();
    rig.phone().switchProduct(0x4ee2);
    const USBLink link = onlyLink();
    EXPECT_EQ(link.product, 0x4ee2);
    run([&] { phone = MTPPhone::openPhone(link, true); });
    EXPECT_EQ(entry(rootId, QStringLiteral("Download")).folder, true);
}

TEST_F(Recovery, WithoutRecoveryACameraServiceFailsAtOnce) {
    // The interface is free, so only giving up before libmtp explains the failure.
    rig::VirtualPhone& free = rig.plug(phoneWith({{"a.txt", "a"}}));
    const USBLink link = onlyLink();
    StandInBus bus;
    bus.owner = 345;
    try {
        run([&] { phone = MTPPhone::openPhone(link, false, bus); });
        ADD_FAILURE() << "opened";
    } catch (const InterfaceBusy& busy) {
        EXPECT_TRUE(busy.camera());
        EXPECT_EQ(
            busy.description(),
            QStringLiteral("Your file manager or a photo importer is using your phone. Eject the "
                           "phone in the file manager, or quit the importer. Ferrily will retry."));
    }
    EXPECT_TRUE(free.responders().empty());
}

TEST_F(Recovery, NoResetUnlessTheDeviceShowsOnlyItsFileInterface) {
    struct Row {
        const char* what;
        QList<USBInterface> shown;
    };
    const Row rows[] = {
        {"two interfaces",
         {{QStringLiteral("1-1:1.0"), QStringLiteral("MTP"), 6},
          {QStringLiteral("1-1:1.1"), QStringLiteral("ADB Interface"), 0xFF}}},
        {"one interface not named MTP", {{QStringLiteral("1-1:1.0"), QStringLiteral("PTP"), 6}}},
        {"no interfaces", {}},
    };
    rig::PhoneOptions options = phoneWith({{"a.txt", "a"}});
    options.busy = true;
    options.productId = 0x4EE2; // not the one Google product reset whatever its interface name
    rig::VirtualPhone& held = rig.plug(options);
    const USBLink link = onlyLink();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        StandInBus bus;
        bus.owner = 345;
        bus.shownInterfaces = row.shown;
        try {
            run([&] { phone = MTPPhone::openPhone(link, true, bus); });
            ADD_FAILURE() << "opened";
        } catch (const InterfaceBusy& busy) {
            EXPECT_TRUE(busy.camera());
        }
        EXPECT_TRUE(held.busy());
    }
}

TEST_F(Recovery, ACameraServiceThatTookThePhoneDuringAnAttemptIsNotResetAway) {
    rig::PhoneOptions options = phoneWith({{"a.txt", "a"}});
    options.busy = true;
    rig::VirtualPhone& held = rig.plug(options);
    const USBLink link = onlyLink();
    StandInBus bus;
    bus.owner = 345;
    // Absent before the attempt and when its failure is explained, named once it is over.
    bus.ownerFromCall = 3;
    try {
        run([&] { phone = MTPPhone::openPhone(link, true, bus); });
        ADD_FAILURE() << "opened";
    } catch (const InterfaceBusy& busy) {
        EXPECT_FALSE(busy.camera());
    }
    EXPECT_EQ(bus.detections, 1);
    EXPECT_TRUE(held.busy());
}

TEST_F(Recovery, AnotherProgramHoldingThePhoneIsNotResetAway) {
    rig::PhoneOptions options = phoneWith({{"a.txt", "a"}});
    options.busy = true;
    rig::VirtualPhone& held = rig.plug(options);
    const USBLink link = onlyLink();
    for (const bool recover : {false, true}) {
        SCOPED_TRACE(recover ? "recover" : "no recovery");
        try {
            run([&] { phone = MTPPhone::openPhone(link, recover); });
            ADD_FAILURE() << "opened";
        } catch (const InterfaceBusy& busy) {
            EXPECT_FALSE(busy.camera());
            EXPECT_EQ(busy.description(), notFound);
        }
        EXPECT_TRUE(held.busy());
    }
}

// Real holders on the rig: a program that keeps the phone's node open, named as the desktop's
// own MTP service or as another program, seen through the process's own bus (sysfs, the node
// tree, /proc).
TEST_F(Recovery, ARealHolderIsResetAwayOnlyWhenItIsTheDesktopsService) {
    struct Row {
        const char* what;
        const char* program;
        bool recover;
        bool opens;
        QString sentence; // with the holder's pid for %1
    };
    const Row rows[] = {
        {"the desktop's service, recovery on", "gvfsd-mtp", true, true, {}},
        {"the desktop's service, recovery off", "gvfsd-mtp", false, false,
         QStringLiteral("Your file manager’s phone service, gvfsd-mtp (process %1), is using your "
                        "phone. Eject the phone in the file manager. Ferrily will retry.")},
        {"another program, recovery on", "phone-backup", true, false,
         QStringLiteral("Another program, phone-backup (process %1), is using your phone. Quit "
                        "it, and Ferrily will retry when it lets go.")},
    };
    int serial = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        rig::PhoneOptions options = phoneWith({{"a.txt", "a"}});
        options.name = "held" + std::to_string(++serial);
        rig::VirtualPhone& held = rig.plug(options);
        const int holder = held.hold(row.program);
        const int before = held.devnum();
        const USBLink link = onlyLink();
        if (row.opens) {
            EXPECT_EQ(failure([&] { phone = MTPPhone::openPhone(link, row.recover); }), QString());
            EXPECT_NE(held.devnum(), before) << "reset";
            EXPECT_TRUE(test::waitUntil([&] { return held.holders().empty(); }))
                << "the service lets go when its node goes";
        } else {
            try {
                run([&] { phone = MTPPhone::openPhone(link, row.recover); });
                ADD_FAILURE() << "opened";
            } catch (const InterfaceBusy& busy) {
                EXPECT_EQ(busy.camera(),
                          HolderScan::desktopService(QString::fromUtf8(row.program)));
                ASSERT_TRUE(busy.holder().has_value());
                EXPECT_EQ(busy.holder()->pid, holder);
                EXPECT_EQ(busy.description(), row.sentence.arg(holder));
            }
            EXPECT_EQ(held.devnum(), before) << "nothing reset";
            EXPECT_EQ(held.holders(), std::vector<int>{holder});
            held.quit(holder);
            EXPECT_EQ(failure([&] { phone = MTPPhone::openPhone(onlyLink(), row.recover); }),
                      QString())
                << "opens once the holder is gone";
        }
        if (phone) {
            EXPECT_EQ(entry(rootId, QStringLiteral("a.txt")).size, 1u);
        }
        release();
        held.unplug();
    }
}

using Transfer = PhoneTest;

TEST_F(Transfer, RoundTripsAreByteIdenticalAcrossPacketBoundaries) {
    open();
    const quint32 folder = run([&] { return phone->mkdir(QStringLiteral("Sizes"), rootId); });
    // A data phase carries a 12-byte header: 500, 1012, 8180 and 16372 fill packets exactly.
    const qsizetype sizes[] = {0,
                               1,
                               499,
                               500,
                               501,
                               511,
                               512,
                               513,
                               1012,
                               1024,
                               8180,
                               8192,
                               16372,
                               16384,
                               16385,
                               65543,
                               16384 * 64 + 12,
                               3 * 1024 * 1024 + 5};
    for (const qsizetype size : sizes) {
        SCOPED_TRACE(size);
        const QString name = QStringLiteral("f%1.bin").arg(size);
        const QByteArray bytes = noise(size, static_cast<quint32>(size));
        writeFile(mac(name), bytes);
        std::optional<double> last;
        Job up;
        up.progress = [&last](const QString&, std::optional<double> fraction) { last = fraction; };
        run([&] {
            up.begin(name);
            phone->send(mac(name), name, static_cast<quint64>(size), folder, up);
        });
        EXPECT_EQ(readFile(onPhone(QStringLiteral("Sizes/") + name)), bytes);
        if (size > 0) {
            EXPECT_EQ(last, 1.0);
        }

        const Item item = entry(folder, name);
        EXPECT_EQ(item.size, static_cast<quint64>(size));
        const QString back = mac(name + QStringLiteral(".back"));
        Job down;
        QByteArray streamed;
        run([&] {
            phone->receive(item, back, down,
                           [&streamed](QByteArrayView block) { streamed.append(block); });
        });
        EXPECT_EQ(readFile(back), bytes);
        EXPECT_EQ(streamed, bytes);
        EXPECT_EQ(QFileInfo(back).permissions() &
                      ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
                  QFile::Permissions());
    }
}

// Sizes past 32 bits, as the folder listing reads them: from the children's property list,
// and from each object's info, whose 32-bit size a phone gives as 0xFFFFFFFF and umtprd (and
// stacks like it) as the low 32 bits. A copy asks the 64-bit size property, one request.
TEST_F(Transfer, AFileOver4GiBListsWithItsTrueSize) {
    rig.plug(phoneWith({{"Download/keep.txt", "k"}}));
    writeSparse(rig.phone().storage() / "Download" / "huge.bin", overFourGiB);
    for (const bool lowSizes : {false, true}) {
        for (const bool childLists : {true, false}) {
            SCOPED_TRACE(lowSizes ? "low 32 bits in the object info"
                                  : "0xFFFFFFFF in the object info");
            SCOPED_TRACE(childLists ? "children's property list" : "one object info each");
            rig::AndroidKnobs knobs;
            knobs.lowSizes = lowSizes;
            rig.phone().setAndroid(knobs);
            // Both from the next claim.
            rig.phone().setChildLists(childLists);
            const USBLink link = onlyLink();
            run([&] { phone = MTPPhone::openPhone(link, false); });
            const quint32 download = entry(rootId, QStringLiteral("Download")).id;
            const Item huge = entry(download, QStringLiteral("huge.bin"));
            // Past 4 GiB by 5 bytes: the low 32 bits say 5.
            EXPECT_EQ(huge.size, lowSizes && !childLists ? 5u : overFourGiB);
            EXPECT_EQ(entry(download, QStringLiteral("keep.txt")).size, 1u);
            const Requests requests;
            EXPECT_EQ(run([&] { return phone->sizeOf(huge); }), overFourGiB);
            EXPECT_EQ(requests.allSince(), 1);
            release();
        }
    }
}

// Both ways past 32 bits, byte for byte, whatever the object info says and the listing showed.
// The sources are sparse; each copy writes its 4 GiB.
TEST_F(Transfer, AFileOver4GiBCopiesBothWaysByteIdentical) {
    rig.plug(phoneWith({{"Download/keep.txt", "k"}}));
    const fs::path source = rig.phone().storage() / "Download" / "huge.bin";
    writeSparse(source, overFourGiB);
    // From a sparse file of the computer, so that one copy at a time takes the disk.
    const QString sparse = mac(QStringLiteral("sparse.bin"));
    writeSparse(fs::path(sparse.toStdString()), overFourGiB);
    rig.phone().setChildLists(false);
    for (const bool lowSizes : {false, true}) {
        SCOPED_TRACE(lowSizes ? "low 32 bits in the object info" : "0xFFFFFFFF in the object info");
        rig::AndroidKnobs knobs;
        knobs.lowSizes = lowSizes;
        rig.phone().setAndroid(knobs);
        const USBLink link = onlyLink();
        run([&] { phone = MTPPhone::openPhone(link, false); });
        const quint32 download = entry(rootId, QStringLiteral("Download")).id;
        // As listed one object info at a time: 5 bytes where only the low 32 bits are given.
        const Item huge = entry(download, QStringLiteral("huge.bin"));
        ASSERT_EQ(huge.size, lowSizes ? 5u : overFourGiB);

        const QString back = mac(QStringLiteral("huge.bin"));
        Job down;
        ASSERT_EQ(failure([&] { phone->receive(huge, back, down); }), QString());
        EXPECT_TRUE(sameBytes(source, fs::path(back.toStdString())));
        QFile::remove(back);

        const std::string name = lowSizes ? "again-low.bin" : "again.bin";
        Job up;
        ASSERT_EQ(failure([&] {
                      phone->send(sparse, QString::fromStdString(name), overFourGiB, download, up);
                  }),
                  QString());
        const fs::path sent = rig.phone().storage() / "Download" / name;
        EXPECT_TRUE(sameBytes(fs::path(sparse.toStdString()), sent));
        const Item again = entry(download, QString::fromStdString(name));
        EXPECT_EQ(run([&] { return phone->sizeOf(again); }), overFourGiB);
        release();
        fs::remove(sent);
    }
}

// Without the size property, a piece read past the object info's size must find nothing: one
// that finds more fails the copy instead of ending it short.
TEST_F(Transfer, WithoutTheSizePropertyAReadPastTheEndMustFindNothing) {
    const QByteArray bytes = noise(piece + 1000, 12);
    rig::PhoneOptions options = phoneWith({{"Download/a.bin", bytes.toStdString()}});
    options.android.noPropertyValues = true;
    options.android.shortBy = 3;
    open(options);
    const quint32 download = entry(rootId, QStringLiteral("Download")).id;
    const Item whole = entry(download, QStringLiteral("a.bin"));
    Job job;
    const Requests requests;
    EXPECT_EQ(failure([&] { phone->receive(whole, mac(QStringLiteral("a.bin")), job); }),
              QString());
    EXPECT_EQ(readFile(mac(QStringLiteral("a.bin"))), bytes);
    // Two pieces, and the one past the end.
    EXPECT_EQ(requests.since(Requests::partial64), 3);
    EXPECT_EQ(requests.since(Requests::propValue), 0);

    // A sent object that reports 3 bytes less than it holds.
    writeFile(mac(QStringLiteral("b.bin")), bytes);
    Job up;
    EXPECT_NE(failure([&] {
                  phone->send(mac(QStringLiteral("b.bin")), QStringLiteral("b.bin"),
                              static_cast<quint64>(bytes.size()), download, up);
              }),
              QString());
    const Item shorter = entry(download, QStringLiteral("b.bin"));
    ASSERT_EQ(shorter.size, static_cast<quint64>(bytes.size() - 3));
    Job down;
    EXPECT_EQ(run([&] { return phone->sizeOf(shorter); }), shorter.size);
    EXPECT_EQ(failure([&] { phone->receive(shorter, mac(QStringLiteral("b.back")), down); }),
              QStringLiteral("Couldn’t copy b.bin. Check your USB cable and the space on this "
                             "computer."));
}

// A Samsung never answers a partial read of an object's last bytes whose reply ends on a USB
// packet: the last piece stops a byte short of such an end, and the copy completes.
TEST_F(Transfer, ACopyEndingOnAPacketBoundaryCompletesOnAPhoneThatHangsThere) {
    std::map<std::string, std::string> files;
    // 500 and 1012 bytes end their reply (12 bytes of header) on a 512-byte packet; so does the
    // last piece of the third.
    const std::vector<qsizetype> sizes{500, 1012, piece + 500, 511};
    for (const qsizetype size : sizes)
        files["f" + std::to_string(size)] = noise(size, static_cast<quint32>(size)).toStdString();
    rig::PhoneOptions options = phoneWith(files);
    options.android.hangAtPacketEnd = true;
    open(options);
    for (const qsizetype size : sizes) {
        SCOPED_TRACE(size);
        const QString name = QStringLiteral("f%1").arg(size);
        const Item item = entry(rootId, name);
        Job job;
        ASSERT_EQ(failure([&] { phone->receive(item, mac(name), job); }), QString());
        EXPECT_EQ(readFile(mac(name)), noise(size, static_cast<quint32>(size)));
    }
}

// A send gives the phone no date: libmtp's SendObjectInfo leaves the modification date empty,
// whatever the file record says (the session's clock here), and the phone dates the file when
// it writes it. The listing shows that date, the phone's own, as the phone's file has it.
TEST_F(Transfer, APhoneDatesASentFileItself) {
    open();
    writeFile(mac(QStringLiteral("d.txt")), "dated");
    const QDateTime given(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    Job job;
    {
        test::ManualClock clock(1000.0, given);
        run([&] {
            phone->send(mac(QStringLiteral("d.txt")), QStringLiteral("d.txt"), 5, rootId, job);
        });
    }
    const Item sent = entry(rootId, QStringLiteral("d.txt"));
    ASSERT_TRUE(sent.modified.has_value());
    const QDateTime written = QFileInfo(onPhone(QStringLiteral("d.txt"))).lastModified();
    EXPECT_EQ(sent.modified->toSecsSinceEpoch(), written.toSecsSinceEpoch());
    EXPECT_NE(*sent.modified, given);
}

TEST_F(Transfer, SendIntoTheRoot) {
    open();
    writeFile(mac(QStringLiteral("top.txt")), "top");
    Job job;
    run([&] {
        phone->send(mac(QStringLiteral("top.txt")), QStringLiteral("Top.txt"), 3, rootId, job);
    });
    EXPECT_EQ(readFile(onPhone(QStringLiteral("Top.txt"))), QByteArray("top"));
    EXPECT_FALSE(entry(rootId, QStringLiteral("Top.txt")).folder);
}

TEST_F(Transfer, ReceiveRefusesAnExistingFileWithoutTouchingIt) {
    open(phoneWith({{"Download/a.txt", "from the phone"}}));
    const Item item = entry(entry(rootId, QStringLiteral("Download")).id, QStringLiteral("a.txt"));
    const QString existing = mac(QStringLiteral("a.txt"));
    writeFile(existing, "mine");
    const QDateTime stamp = QFileInfo(existing).lastModified();
    Job job;
    EXPECT_EQ(failure([&] { phone->receive(item, existing, job); }),
              QStringLiteral("Choose a folder on this computer that you can write to."));
    EXPECT_EQ(readFile(existing), QByteArray("mine"));
    EXPECT_EQ(QFileInfo(existing).lastModified(), stamp);

    // Nor through a link named like the new file.
    const QString link = mac(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(mac(QStringLiteral("elsewhere.txt")), link));
    EXPECT_EQ(failure([&] { phone->receive(item, link, job); }),
              QStringLiteral("Choose a folder on this computer that you can write to."));
    EXPECT_FALSE(QFileInfo::exists(mac(QStringLiteral("elsewhere.txt"))));
}

TEST_F(Transfer, SendRefusesALinkOrAMissingFile) {
    open();
    writeFile(mac(QStringLiteral("real.txt")), "real");
    ASSERT_TRUE(QFile::link(mac(QStringLiteral("real.txt")), mac(QStringLiteral("link.txt"))));
    Job job;
    for (const QString& name : {QStringLiteral("link.txt"), QStringLiteral("gone.txt")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(
            failure([&] { phone->send(mac(name), name, 4, rootId, job); }),
            QStringLiteral("Can’t open ") + name +
                QStringLiteral(" on this computer. Check that it’s downloaded and readable."));
        EXPECT_FALSE(QFileInfo::exists(onPhone(name)));
    }
}

TEST_F(Transfer, AFileShorterThanAnnouncedFailsTheSend) {
    open();
    writeFile(mac(QStringLiteral("short.bin")), noise(1000, 1));
    Job job;
    // The caller's size is what the phone is told to expect; the file ends sooner.
    const QString sentence = failure([&] {
        phone->send(mac(QStringLiteral("short.bin")), QStringLiteral("short.bin"), 2000, rootId,
                    job);
    });
    EXPECT_EQ(sentence, QStringLiteral("Couldn’t send short.bin. Check the cable and available "
                                       "storage. Look for a partial copy before retrying."));
}

// A phone that keeps less than it was sent, or loses the new object, never makes a success.
TEST_F(Transfer, APhoneThatReportsTheSentFileOtherwiseFailsTheSend) {
    struct Row {
        const char* when;
        void (*set)(rig::AndroidKnobs&);
        const char16_t* sentence;
    };
    const Row rows[] = {
        {"stores-less", [](rig::AndroidKnobs& k) { k.shortBy = 100; },
         u"The size of sent.bin on your phone doesn’t match. Check the file before using it."},
        {"stores-one-byte-less", [](rig::AndroidKnobs& k) { k.shortBy = 1; },
         u"The size of sent.bin on your phone doesn’t match. Check the file before using it."},
        {"cannot-read-it-back", [](rig::AndroidKnobs& k) { k.unconfirmed = true; },
         u"Sent sent.bin but couldn’t confirm it. Check your phone."},
    };
    writeFile(mac(QStringLiteral("sent.bin")), noise(5000, 21));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.when);
        rig::PhoneOptions options = phoneWith({{"a.txt", "a"}});
        options.name = row.when;
        row.set(options.android);
        open(options);
        Job job;
        EXPECT_EQ(failure([&] {
                      phone->send(mac(QStringLiteral("sent.bin")), QStringLiteral("sent.bin"), 5000,
                                  rootId, job);
                  }),
                  QString::fromUtf16(row.sentence));
        // The phone did take every byte; only its answer differs.
        EXPECT_EQ(fs::file_size(rig.phone(row.when).storage() / "sent.bin"), 5000u);
        release();
        rig.phone(row.when).unplug();
    }
}

// A job that stops itself at a given progress report. Each report moves the clock on, so every
// update reports however fast the link is.
struct StoppingJob {
    test::ManualClock clock;
    Job job;
    int reports = 0;
    explicit StoppingJob(int at) {
        job.progress = [this, at](const QString&, std::optional<double>) {
            clock.advance(0.1);
            if (++reports == at)
                job.cancel();
        };
    }
};

// A phone that scans a new file for 30 s before it answers the send: longer than libmtp's 20 s,
// within the session's timeout for that answer. The progress line says the phone is finishing.
TEST_F(Transfer, ASlowFinalAnswerIsWaitedForAndTheSendConfirmed) {
    rig::PhoneOptions options = phoneWith({{"a.txt", "a"}});
    options.android.finishMsPerMiB = 30000;
    open(options);
    const QByteArray bytes = noise(300'000, 8);
    writeFile(mac(QStringLiteral("scan.bin")), bytes);
    Job job;
    QStringList details;
    job.progress = [&](const QString& detail, std::optional<double>) { details.append(detail); };
    job.begin(QStringLiteral("scan.bin"));
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(failure([&] {
                  phone->send(mac(QStringLiteral("scan.bin")), QStringLiteral("scan.bin"),
                              static_cast<quint64>(bytes.size()), rootId, job);
              }),
              QString());
    EXPECT_GE(waited.elapsed(), 29000) << "the phone answered at once";
    EXPECT_EQ(readFile(onPhone(QStringLiteral("scan.bin"))), bytes);
    ASSERT_FALSE(details.isEmpty());
    EXPECT_EQ(details.last(), QStringLiteral("1   ·   scan.bin   ·   Finishing on the phone…"));
}

// A phone without the edit operations takes a file in one SendObject, which a stop cancels.
TEST_F(Transfer, AStopDuringASendReportsTheStopSentence) {
    rig::PhoneOptions options = phoneWith({{"Download/a.txt", "a"}});
    options.android.noEditObjects = true;
    open(options);
    const qsizetype size = 6 * 1024 * 1024;
    writeFile(mac(QStringLiteral("big.bin")), noise(size, 7));
    for (const int at : {1, 2, 5}) {
        SCOPED_TRACE(at);
        StoppingJob stopping(at);
        EXPECT_EQ(failure([&] {
                      phone->send(mac(QStringLiteral("big.bin")), QStringLiteral("big.bin"),
                                  static_cast<quint64>(size), rootId, stopping.job);
                  }),
                  QStringLiteral("Stopped. Check big.bin on your phone for a partial copy."));
        EXPECT_EQ(stopping.reports, at);
        // The session goes on after the abandoned transfer.
        EXPECT_TRUE(entry(rootId, QStringLiteral("Download")).folder);
    }
}

// umtprd keeps what it got of a send that was stopped or cut off; Android deletes it. The stop
// sentence asks the user to check for a partial copy only where the phone kept one, and the
// phone answers the next command as itself either way. A cut-off phone cannot be asked, so the
// failure's sentence names the partial copy in both modes.
TEST_F(Transfer, AStoppedOrCutSendSaysCheckOnlyWhereThePhoneMayKeepAPartialCopy) {
    const qsizetype size = 6 * 1024 * 1024;
    const QByteArray bytes = noise(size, 13);
    writeFile(mac(QStringLiteral("big.bin")), bytes);
    const QString cut = QStringLiteral("Couldn’t send big.bin. Check the cable and available "
                                       "storage. Look for a partial copy before retrying.");
    struct Row {
        const char* phone;
        bool drops;
        bool stop; // else the cable goes
        const char* sentence;
    };
    const Row rows[] = {
        {"keeps-stopped", false, true, "Stopped. Check big.bin on your phone for a partial copy."},
        {"drops-stopped", true, true, "Copy stopped. Completed files were kept."},
        {"keeps-cut", false, false, nullptr},
        {"drops-cut", true, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.phone);
        rig::PhoneOptions options = phoneWith({{"a.txt", "a"}});
        options.name = row.phone;
        options.android.dropPartialSends = row.drops;
        // One SendObject, as a phone without the edit operations takes a file.
        options.android.noEditObjects = true;
        if (!row.stop)
            options.unplugAfterBytes = size / 3;
        open(options);
        rig::VirtualPhone& plugged = rig.phone(row.phone);
        StoppingJob stopping(row.stop ? 3 : 0);
        EXPECT_EQ(failure([&] {
                      phone->send(mac(QStringLiteral("big.bin")), QStringLiteral("big.bin"),
                                  static_cast<quint64>(size), rootId, stopping.job);
                  }),
                  row.sentence ? QString::fromUtf8(row.sentence) : cut);
        if (!row.stop) {
            release();
            plugged.setUnplugAfter(-1);
            plugged.replug();
            const USBLink link = onlyLink();
            run([&] { phone = MTPPhone::openPhone(link, false); });
        }
        QStringList names;
        for (const Item& item : list(rootId))
            names.append(item.name);
        names.sort();
        const fs::path kept = plugged.storage() / "big.bin";
        if (row.drops) {
            EXPECT_EQ(names, QStringList({QStringLiteral("a.txt")})) << "a stray object";
            EXPECT_FALSE(fs::exists(kept));
        } else {
            EXPECT_EQ(names, QStringList({QStringLiteral("a.txt"), QStringLiteral("big.bin")}));
            EXPECT_LT(entry(rootId, QStringLiteral("big.bin")).size, static_cast<quint64>(size));
            EXPECT_LT(fs::file_size(kept), static_cast<std::uintmax_t>(size));
        }
        // The next commands are the phone's own, not data of the send.
        Job job;
        const QString back = mac(QStringLiteral("a-%1.txt").arg(QString::fromUtf8(row.phone)));
        const Item small = entry(rootId, QStringLiteral("a.txt"));
        run([&] { phone->receive(small, back, job); });
        EXPECT_EQ(readFile(back), QByteArray("a"));
        if (row.drops) {
            run([&] {
                phone->send(mac(QStringLiteral("big.bin")), QStringLiteral("big.bin"),
                            static_cast<quint64>(size), rootId, job);
            });
            EXPECT_EQ(readFile(toQt(kept)), bytes);
        }
        release();
        plugged.unplug();
    }
}

// Where the phone offers the edit operations a file larger than a piece is sent into an empty
// object piece by piece, and a stop sends no further piece: nothing to cancel, so a phone that a
// Cancel wedges stays usable, and the partial object goes.
TEST_F(Transfer, AStopBetweenSentPiecesLeavesAPhoneThatACancelWedgesUsable) {
    const QByteArray bytes = noise(5 * piece + 1000, 15);
    writeFile(mac(QStringLiteral("big.bin")), bytes);
    rig::PhoneOptions options = phoneWith({{"a.txt", "a"}});
    options.android.wedgeOnCancel = true;
    open(options);
    const auto names = [&] {
        QStringList listed;
        for (const Item& item : list(rootId))
            listed.append(item.name);
        return listed;
    };
    for (const int at : {1, 3, 5}) {
        SCOPED_TRACE(at);
        StoppingJob stopping(at);
        EXPECT_EQ(failure([&] {
                      phone->send(mac(QStringLiteral("big.bin")), QStringLiteral("big.bin"),
                                  static_cast<quint64>(bytes.size()), rootId, stopping.job);
                  }),
                  stopSentence);
        EXPECT_EQ(stopping.reports, at);
        EXPECT_FALSE(rig.phone().wedged());
        EXPECT_EQ(names(), QStringList({QStringLiteral("a.txt")})) << "a stray object";
        EXPECT_FALSE(fs::exists(rig.phone().storage() / "big.bin"));
    }
    const Requests requests;
    StoppingJob never(0);
    run([&] {
        phone->send(mac(QStringLiteral("big.bin")), QStringLiteral("big.bin"),
                    static_cast<quint64>(bytes.size()), rootId, never.job);
    });
    EXPECT_EQ(readFile(onPhone(QStringLiteral("big.bin"))), bytes);
    EXPECT_EQ(entry(rootId, QStringLiteral("big.bin")).size, static_cast<quint64>(bytes.size()));
    // Six pieces, then the note that the phone is finishing.
    EXPECT_EQ(never.reports, 7);
    EXPECT_FALSE(rig.phone().wedged());
    EXPECT_EQ(requests.since(Requests::sendPartial), 6);
}

// A send in pieces that fails while the phone still answers (here the file ends before the size
// it was sent with) keeps the object cut back to the whole pieces the phone took, for a resume.
TEST_F(Transfer, APieceThatFailsLeavesTheWholePiecesBefore) {
    const QByteArray bytes = noise(2 * piece + 1000, 17);
    writeFile(mac(QStringLiteral("short.bin")), bytes);
    open(phoneWith({{"a.txt", "a"}}));
    Job job;
    EXPECT_EQ(failure([&] {
                  phone->send(mac(QStringLiteral("short.bin")), QStringLiteral("short.bin"),
                              3 * piece, rootId, job);
              }),
              QStringLiteral("Couldn’t send short.bin. Check the cable and available storage. "
                             "Look for a partial copy before retrying."));
    EXPECT_EQ(readFile(onPhone(QStringLiteral("short.bin"))), bytes.first(2 * piece));
    EXPECT_EQ(entry(rootId, QStringLiteral("short.bin")).size, static_cast<quint64>(2 * piece));
}

// The empty object a send in pieces starts with passes any phone's check for room, so a file
// that does not fit is refused before anything is made, as the phone would refuse it whole.
TEST_F(Transfer, ASendInPiecesThatDoesNotFitLeavesNothing) {
    const QByteArray bytes = noise(3 * piece, 18);
    writeFile(mac(QStringLiteral("big.bin")), bytes);
    open(phoneWith({{"a.txt", "a"}}));
    rig.phone().setFree(2 * piece);
    Job job;
    EXPECT_EQ(failure([&] {
                  phone->send(mac(QStringLiteral("big.bin")), QStringLiteral("big.bin"),
                              static_cast<quint64>(bytes.size()), rootId, job);
              }),
              QStringLiteral("Couldn’t send big.bin. Check the cable and available storage."));
    EXPECT_FALSE(fs::exists(rig.phone().storage() / "big.bin"));
    rig.phone().setFree(std::nullopt);
    run([&] {
        phone->send(mac(QStringLiteral("big.bin")), QStringLiteral("big.bin"),
                    static_cast<quint64>(bytes.size()), rootId, job);
    });
    EXPECT_EQ(readFile(onPhone(QStringLiteral("big.bin"))), bytes);
}

// A file of one piece or less is one SendObject; stopped in the middle, it is let finish rather
// than cancelled on a phone that could have taken pieces, so a phone that a Cancel wedges stays
// usable and the file is whole on it.
TEST_F(Transfer, AStopDuringASendOfOnePieceLetsItFinish) {
    const QByteArray bytes = noise(piece, 16);
    writeFile(mac(QStringLiteral("one.bin")), bytes);
    rig::PhoneOptions options = phoneWith({{"a.txt", "a"}});
    options.android.wedgeOnCancel = true;
    open(options);
    StoppingJob stopping(2);
    EXPECT_EQ(failure([&] {
                  phone->send(mac(QStringLiteral("one.bin")), QStringLiteral("one.bin"),
                              static_cast<quint64>(bytes.size()), rootId, stopping.job);
              }),
              QString());
    EXPECT_TRUE(stopping.job.stopped());
    EXPECT_FALSE(rig.phone().wedged());
    EXPECT_EQ(readFile(onPhone(QStringLiteral("one.bin"))), bytes);
    EXPECT_EQ(entry(rootId, QStringLiteral("a.txt")).size, 1u);
}

// A phone without partial reads is read whole, and a stop cancels the read.
TEST_F(Transfer, AStopDuringOrBeforeAReceiveKeepsTheSessionUsable) {
    rig::PhoneOptions options =
        phoneWith({{"big.bin", noise(6 * 1024 * 1024, 3).toStdString()}, {"a.txt", "a"}});
    options.android.wholeReadsOnly = true;
    open(options);
    const Item big = entry(rootId, QStringLiteral("big.bin"));
    // Stopped at the very first report too, which libmtp cannot take at once.
    for (const int at : {1, 2, 5}) {
        SCOPED_TRACE(at);
        const QString during = mac(QStringLiteral("during-%1.bin").arg(at));
        StoppingJob stopping(at);
        EXPECT_EQ(failure([&] { phone->receive(big, during, stopping.job); }), stopSentence);
        // The partial file is the caller's to remove.
        EXPECT_TRUE(QFileInfo::exists(during));
        EXPECT_LT(QFileInfo(during).size(), big.size);
        EXPECT_EQ(entry(rootId, QStringLiteral("a.txt")).size, 1u);
    }
    {
        Job job;
        job.cancel();
        EXPECT_EQ(failure([&] { phone->receive(big, mac(QStringLiteral("before.bin")), job); }),
                  stopSentence);
    }
    const Item small = entry(rootId, QStringLiteral("a.txt"));
    Job job;
    run([&] { phone->receive(small, mac(QStringLiteral("a.txt")), job); });
    EXPECT_EQ(readFile(mac(QStringLiteral("a.txt"))), QByteArray("a"));
}

// Where the phone offers partial reads a file comes in 2 MiB pieces and a stop asks for no
// further piece: nothing to cancel, so a phone that a Cancel wedges stays usable.
TEST_F(Transfer, AStopBetweenPiecesLeavesAPhoneThatACancelWedgesUsable) {
    const QByteArray bytes = noise(5 * piece + 1000, 5);
    rig::PhoneOptions options = phoneWith({{"big.bin", bytes.toStdString()}, {"a.txt", "a"}});
    options.android.wedgeOnCancel = true;
    open(options);
    const Item big = entry(rootId, QStringLiteral("big.bin"));
    for (const int at : {1, 3, 5}) {
        SCOPED_TRACE(at);
        const QString during = mac(QStringLiteral("during-%1.bin").arg(at));
        StoppingJob stopping(at);
        EXPECT_EQ(failure([&] { phone->receive(big, during, stopping.job); }), stopSentence);
        EXPECT_EQ(stopping.reports, at);
        // Whole pieces only, each as the phone holds it.
        EXPECT_EQ(readFile(during), bytes.first(at * piece));
        EXPECT_FALSE(rig.phone().wedged());
        EXPECT_EQ(entry(rootId, QStringLiteral("a.txt")).size, 1u);
    }
    StoppingJob never(0);
    run([&] { phone->receive(big, mac(QStringLiteral("whole.bin")), never.job); });
    EXPECT_EQ(readFile(mac(QStringLiteral("whole.bin"))), bytes);
    EXPECT_EQ(never.reports, 6);
}

// A copy asks the phone for the object's size before its first piece and again where it reaches
// that size, not before every piece; an object that grows meanwhile is read to its new end.
TEST_F(Transfer, PiecesAskTheSizeAtTheStartAndWhereTheyReachIt) {
    const QByteArray bytes = noise(4 * piece + 1000, 9);
    open(phoneWith({{"big.bin", bytes.first(3 * piece).toStdString()}}));
    const Item listed = entry(rootId, QStringLiteral("big.bin"));
    Job job;
    int reports = 0;
    job.progress = [&](const QString&, std::optional<double>) {
        if (++reports == 1)
            std::ofstream(rig.phone().storage() / "big.bin", std::ios::app | std::ios::binary)
                << bytes.sliced(3 * piece).toStdString();
    };
    const Requests requests;
    run([&] { phone->receive(listed, mac(QStringLiteral("big.bin")), job); });
    EXPECT_EQ(readFile(mac(QStringLiteral("big.bin"))), bytes);
    // Three pieces to the size first read, then one more and the rest after the second look.
    EXPECT_EQ(requests.since(Requests::partial64), 5);
    // First its 64-bit size property, which a phone gives right where its object info may not;
    // then the object info, which a responder reads afresh, at the old end and the new.
    EXPECT_EQ(requests.since(Requests::propValue), 1);
    EXPECT_EQ(requests.since(Requests::objectInfo), 2);
}

// Holds the process's file size limit, with its signal ignored, so a write past it fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

// A write or an observer that fails in the middle of a piece fails the copy, and the rest of that
// piece is still taken from the phone, so the next request is answered in step.
TEST_F(Transfer, AFailureInsideAPieceFailsTheCopyAndKeepsTheSessionInStep) {
    const QByteArray bytes = noise(3 * piece, 8);
    rig::PhoneOptions options = phoneWith({{"big.bin", bytes.toStdString()}, {"a.txt", "a"}});
    // Nor is the rest of the piece cancelled, which would leave such a phone serving nothing.
    options.android.wedgeOnCancel = true;
    open(options);
    const Item big = entry(rootId, QStringLiteral("big.bin"));
    {
        SCOPED_TRACE("the disk refuses a write");
        const FileSizeLimit limit(piece + piece / 3);
        Job job;
        EXPECT_EQ(failure([&] { phone->receive(big, mac(QStringLiteral("full.bin")), job); }),
                  QStringLiteral("Couldn’t copy big.bin. Check your USB cable and the space on "
                                 "this computer."));
    }
    EXPECT_EQ(readFile(mac(QStringLiteral("full.bin"))), bytes.first(piece + piece / 3));
    {
        SCOPED_TRACE("the observer throws");
        Job job;
        qsizetype seen = 0;
        const auto observe = [&](QByteArrayView block) {
            seen += block.size();
            if (seen > piece + piece / 2)
                throw TransferError(QStringLiteral("The hash gave up."));
        };
        EXPECT_EQ(
            failure([&] { phone->receive(big, mac(QStringLiteral("thrown.bin")), job, observe); }),
            QStringLiteral("The hash gave up."));
    }
    EXPECT_FALSE(rig.phone().wedged());
    EXPECT_EQ(entry(rootId, QStringLiteral("a.txt")).size, 1u);
    Job job;
    run([&] { phone->receive(big, mac(QStringLiteral("whole.bin")), job); });
    EXPECT_EQ(readFile(mac(QStringLiteral("whole.bin"))), bytes);
}

// What the pieces avoid: the whole-object read's stop sends the class Cancel, and the phone's
// MTP service stops serving until the user replugs it.
TEST_F(Transfer, TheCancelOfAWholeReadWedgesSuchAPhoneUntilAReplug) {
    rig::PhoneOptions options =
        phoneWith({{"big.bin", noise(4 * 1024 * 1024, 6).toStdString()}, {"a.txt", "a"}});
    options.android.wedgeOnCancel = true;
    options.android.wholeReadsOnly = true;
    open(options);
    const Item big = entry(rootId, QStringLiteral("big.bin"));
    StoppingJob stopping(5);
    EXPECT_EQ(failure([&] { phone->receive(big, mac(QStringLiteral("big.bin")), stopping.job); }),
              stopSentence);
    EXPECT_TRUE(rig.phone().wedged());
    release();
    rig.phone().replug();
    EXPECT_FALSE(rig.phone().wedged());
    const USBLink link = onlyLink();
    run([&] { phone = MTPPhone::openPhone(link, false); });
    EXPECT_EQ(entry(rootId, QStringLiteral("a.txt")).size, 1u);
}

// On a slow link the phone is still sending, or already answering, when a stop comes: what a
// USB 2 phone always does. Stopped at a quarter, and with only the last packet left to go. The
// phone offers no partial reads, so the receive is one read that the stop cancels.
TEST_F(Transfer, AStopOnASlowLinkKeepsTheSessionUsable) {
    // After the first packet three full blocks and 400 bytes: the report before the last one is
    // the only one with less than 1000 bytes to go, either way. The cap spaces the last packet
    // out, so the phone has the whole file before that last report.
    const qsizetype block = 256 * 1024; // the project's libmtp moves data phases in these
    const qsizetype size = 1012 + 3 * block + 400;
    const QByteArray down = noise(size, 11);
    const QByteArray up = noise(size, 12);
    rig::PhoneOptions options = phoneWith({{"big.bin", down.toStdString()}, {"a.txt", "a"}});
    options.bytesPerSecond = 1024 * 1024;
    options.android.wholeReadsOnly = true;
    // Nor edits, so the send is one SendObject that the stop cancels.
    options.android.noEditObjects = true;
    open(options);
    const Item big = entry(rootId, QStringLiteral("big.bin"));
    writeFile(mac(QStringLiteral("up.bin")), up);
    struct Row {
        const char* when;
        double at;
    };
    const Row rows[] = {{"a quarter in", 0.24}, {"before the last packet", 1.0 - 1000.0 / size}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.when);
        // Stops at the first report at or past the fraction, which is never the final one.
        test::ManualClock clock;
        std::optional<double> stoppedAt;
        const auto stopAt = [&](Job& job) {
            job.progress = [&, at = row.at](const QString&, std::optional<double> fraction) {
                clock.advance(0.1);
                if (!stoppedAt && fraction && *fraction >= at) {
                    stoppedAt = fraction;
                    job.cancel();
                }
            };
        };

        Job receiving;
        stopAt(receiving);
        const QString during = mac(QStringLiteral("down-%1.bin").arg(row.at));
        EXPECT_EQ(failure([&] { phone->receive(big, during, receiving); }), stopSentence);
        ASSERT_TRUE(stoppedAt);
        EXPECT_LT(*stoppedAt, 1.0);
        EXPECT_LE(QFileInfo(during).size(), size);
        EXPECT_EQ(entry(rootId, QStringLiteral("a.txt")).size, 1u);

        stoppedAt.reset();
        Job sending;
        stopAt(sending);
        EXPECT_EQ(failure([&] {
                      phone->send(mac(QStringLiteral("up.bin")), QStringLiteral("up.bin"),
                                  static_cast<quint64>(size), rootId, sending);
                  }),
                  QStringLiteral("Stopped. Check up.bin on your phone for a partial copy."));
        ASSERT_TRUE(stoppedAt);
        EXPECT_LT(*stoppedAt, 1.0);
        EXPECT_EQ(entry(rootId, QStringLiteral("a.txt")).size, 1u);
        // With every byte out the phone has the whole file: the send was finished, not dropped.
        if (row.at > 0.5) {
            EXPECT_EQ(readFile(onPhone(QStringLiteral("up.bin"))), up);
        }
    }
    Job job;
    run([&] { phone->receive(big, mac(QStringLiteral("whole.bin")), job); });
    EXPECT_EQ(readFile(mac(QStringLiteral("whole.bin"))), down);
}

TEST_F(Transfer, FileTypeFromTheLowercasedExtension) {
    const std::pair<const char*, int> rows[] = {
        {"Song.MP3", 2},   {"a.wav", 1},           {"a.ogg", 4},         {"clip.Mp4", 6},
        {"p.jpg", 14},     {"p.JPEG", 14},         {"g.gif", 18},        {"i.png", 20},
        {"notes.txt", 27}, {"a.aac", 30},          {"a.flac", 32},       {"a.m4a", 34},
        {"README", 44},    {"archive.tar.gz", 44}, {"dir.mp3/file", 44}, {".txt", 44},
        {"trailing.", 44},
    };
    for (const auto& [file, type] : rows) {
        SCOPED_TRACE(file);
        EXPECT_EQ(MTPPhone::fileType(QString::fromUtf8(file)), type);
    }
}

// The rig's phone has one storage, so the choice among several is shown on libmtp's own list.
TEST(ChooseStorage, TheInternalStorageIdWinsElseTheFirst) {
    struct Row {
        const char* what;
        std::vector<quint32> ids;
        size_t chosen;
    };
    const Row rows[] = {
        {"0x00010001 second", {0x00020001, 0x00010001}, 1},
        {"0x00010001 first", {0x00010001, 0x00020001}, 0},
        {"no 0x00010001", {0x00020001, 0x00030001}, 0},
        {"a single other storage", {0x00020002}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<LIBMTP_devicestorage_t> storages(row.ids.size());
        for (size_t i = 0; i < storages.size(); ++i) {
            storages[i] = {};
            storages[i].id = row.ids[i];
            storages[i].next = i + 1 < storages.size() ? &storages[i + 1] : nullptr;
        }
        EXPECT_EQ(MTPPhone::chooseStorage(storages.data()), &storages[row.chosen]);
    }
    EXPECT_EQ(MTPPhone::chooseStorage(nullptr), nullptr);
}

TEST(OnProgress, AnswersThroughTheJob) {
    Job job;
    EXPECT_EQ(MTPPhone::onProgress(5, 10, &job), 0);
    EXPECT_EQ(MTPPhone::onProgress(5, 10, nullptr), 0);
    job.cancel();
    EXPECT_EQ(MTPPhone::onProgress(6, 10, &job), 1);
    EXPECT_EQ(MTPPhone::onProgress(6, 10, nullptr), 0);
}

using Listing = PhoneTest;

TEST_F(Listing, ItemsComeInTheReverseOfThePhonesOrderWithTheirMetadata) {
    std::map<std::string, std::string> files;
    for (int i = 0; i < 30; ++i)
        files["Many/file" + std::to_string(i)] = std::string(static_cast<size_t>(i), 'x');
    files["Many/sub/inner.txt"] = "in";
    open(phoneWith(files));
    const quint32 many = entry(rootId, QStringLiteral("Many")).id;
    const QList<Item> items = list(many);
    ASSERT_EQ(items.size(), 31);
    // The last handle the phone gives comes first.
    std::vector<quint32> handles = run([&] { return phone->handles(many); });
    std::reverse(handles.begin(), handles.end());
    QList<quint32> ids;
    for (const Item& item : items)
        ids.append(item.id);
    EXPECT_EQ(ids, QList<quint32>(handles.begin(), handles.end()));
    for (const Item& item : items) {
        SCOPED_TRACE(item.name.toStdString());
        if (item.name == QStringLiteral("sub")) {
            EXPECT_TRUE(item.folder);
            continue;
        }
        EXPECT_FALSE(item.folder);
        EXPECT_EQ(item.size, item.name.mid(4).toULongLong());
        ASSERT_TRUE(item.modified.has_value());
        EXPECT_LT(qAbs(item.modified->secsTo(QDateTime::currentDateTimeUtc())), 3600);
    }
}

// Hands out the given uptimes in turn, then the last one for ever.
class ScriptedClock final : public Clock {
public:
    explicit ScriptedClock(std::deque<double> times)
        : times_(std::move(times)) {
        install(this);
    }
    ~ScriptedClock() override { install(nullptr); }
    double uptime() const override {
        std::lock_guard guard(lock_);
        const double time = times_.front();
        if (times_.size() > 1)
            times_.pop_front();
        return time;
    }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

private:
    mutable std::mutex lock_;
    mutable std::deque<double> times_;
};

// Deleted on the phone between the handle listing and its metadata read.
TEST_F(Listing, AnObjectThatVanishesWhileListedFailsTheListing) {
    rig::PhoneOptions options = phoneWith({{"Pictures/a.txt", "a"}, {"Pictures/gone.txt", "g"}});
    options.android.vanishing = "gone";
    // One read per entry: a property list of the whole folder is answered at one instant.
    options.childLists = false;
    open(options);
    const Item pictures = entry(rootId, QStringLiteral("Pictures"));
    EXPECT_EQ(failure([&] {
                  Job job;
                  phone->list(pictures.id, job, {});
              }),
              QStringLiteral("The contents changed or the phone disconnected. Refresh the folder "
                             "and try again."));
}

// MTP dates carry no zone: Android writes its own local time, and libmtp reads it as this
// computer's local time. A phone nine hours ahead thus shows its own clock's reading, nine hours
// later than the file's instant; in the same zone the instant comes through.
TEST_F(Listing, PhoneDatesAreReadAsThisComputersLocalTime) {
    const QByteArray zone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "UTC");
    tzset();
    struct Row {
        const char* phoneZone;
        qint64 ahead;
    };
    const Row rows[] = {{"Asia/Tokyo", 9 * 3600}, {"UTC", 0}};
    const qint64 instant = 1'700'000'000; // 2023-11-14 22:13:20 UTC
    for (const Row& row : rows) {
        SCOPED_TRACE(row.phoneZone);
        rig::PhoneOptions options = phoneWith({{"dated.txt", "d"}});
        options.name = row.phoneZone[0] == 'U' ? "utc" : "tokyo";
        options.android.timeZone = row.phoneZone;
        rig::VirtualPhone& virtualPhone = rig.plug(options);
        const fs::path file = virtualPhone.storage() / "dated.txt";
        const timespec times[2] = {{instant, 0}, {instant, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        const USBLink link = onlyLink();
        run([&] { phone = MTPPhone::openPhone(link, false); });
        const Item dated = entry(rootId, QStringLiteral("dated.txt"));
        ASSERT_TRUE(dated.modified);
        EXPECT_EQ(dated.modified->toSecsSinceEpoch(), instant + row.ahead);
        release();
        virtualPhone.unplug();
    }
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    tzset();
}

TEST_F(Listing, PartialResultsEvery24ItemsTheFirstAtOnceTheRestAfterTheGap) {
    std::map<std::string, std::string> files;
    for (int i = 0; i < 48; ++i)
        files["Fifty/f" + std::to_string(i)] = "x";
    for (int i = 0; i < 23; ++i)
        files["Few/f" + std::to_string(i)] = "x";
    // Partial batches come from the entry-by-entry listing.
    rig::PhoneOptions options = phoneWith(files);
    options.childLists = false;
    open(options);
    const quint32 fifty = entry(rootId, QStringLiteral("Fifty")).id;
    const quint32 few = entry(rootId, QStringLiteral("Few")).id;

    struct Row {
        const char* what;
        quint32 folder;
        std::deque<double> uptimes; // at the start, then at the 24th and 48th item
        QList<int> reportedAt;
    };
    const Row rows[] = {
        {"both gaps long enough", fifty, {10.0, 10.5, 11.0}, {24, 48}},
        {"the first at once, the second long enough after it", fifty, {10.0, 10.1, 10.6}, {24, 48}},
        {"the second too soon after the first", fifty, {10.0, 10.5, 10.9}, {24}},
        {"exactly 0.45 s is not more", fifty, {10.0, 10.5, 10.95}, {24}},
        {"never before the 24th item", few, {10.0, 100.0}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QList<int> reportedAt;
        QList<int> totals;
        QList<Item> firstItems;
        QList<Item> items;
        {
            ScriptedClock clock(row.uptimes);
            items = list(row.folder, [&](const QList<Item>& sofar, int total) {
                reportedAt.append(static_cast<int>(sofar.size()));
                totals.append(total);
                if (firstItems.isEmpty())
                    firstItems = sofar;
            });
        }
        EXPECT_EQ(reportedAt, row.reportedAt);
        for (const int total : totals)
            EXPECT_EQ(total, items.size());
        if (!firstItems.isEmpty()) {
            EXPECT_EQ(firstItems, items.first(firstItems.size()));
        }
    }
}

// The phone's answer for a folder's children, and one request per entry where it has none:
// the same items in the same order, at a cost that does not grow with the folder (a few
// requests) or one request per entry.
TEST_F(Listing, AFolderListsInAFewRequestsOrInOnePerEntryWithTheSameItems) {
    std::map<std::string, std::string> files;
    for (int i = 0; i < 40; ++i)
        files["Photos/p" + std::to_string(i) + ".jpg"] =
            std::string(static_cast<size_t>(i * 7), 'p');
    files["Photos/sub/inner.txt"] = "in";
    files["Photos/Ünïcode name.txt"] = "u";
    rig::PhoneOptions options = phoneWith(files);
    rig.plug(options);
    const int entries = 42;

    struct Row {
        const char* what;
        bool childLists;
        long long requests;    // in all, the handles included
        long long objectInfos; // one per entry, or none
    };
    const Row rows[] = {
        {"the phone answers for the children", true, 1 + 4, 0},
        // The request answered for the folder alone, then one per entry.
        {"the phone answers for the folder alone", false, 1 + 1 + entries, entries},
    };
    std::optional<QList<std::tuple<QString, bool, quint64, std::optional<QDateTime>>>> first;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        rig.phone().setChildLists(row.childLists);
        const USBLink link = onlyLink();
        run([&] { phone = MTPPhone::openPhone(link, false); });
        const quint32 photos = entry(rootId, QStringLiteral("Photos")).id;
        const std::vector<quint32> handles = run([&] { return phone->handles(photos); });

        const Requests requests;
        const QList<Item> items = list(photos);
        EXPECT_EQ(requests.allSince(), row.requests);
        EXPECT_EQ(requests.since(Requests::objectInfo), row.objectInfos);

        ASSERT_EQ(items.size(), entries);
        QList<quint32> ids;
        QList<std::tuple<QString, bool, quint64, std::optional<QDateTime>>> seen;
        for (const Item& item : items) {
            ids.append(item.id);
            seen.append({item.name, item.folder, item.size, item.modified});
            if (!item.folder) {
                EXPECT_TRUE(item.modified.has_value()) << item.name.toStdString();
            }
        }
        EXPECT_EQ(ids, QList<quint32>(handles.rbegin(), handles.rend()));
        if (first) {
            EXPECT_EQ(seen, *first);
        }
        first = seen;
        release();
    }
}

// A folder past a thousand entries shows its newest 24 from one read each while the phone
// builds its children answer; where it has none, the rest are read one by one, those 24 not
// again. Either way the whole listing starts with the first batch, as later batches do.
TEST_F(Listing, ALargeFolderShowsItsFirstRowsBeforeTheChildrenAnswer) {
    constexpr int entries = 1001;
    open(phoneWith({{"Many/keep.txt", "k"}}));
    for (int i = 1; i < entries; ++i)
        writeFile(onPhone(QStringLiteral("Many/IMG_%1.jpg").arg(i)), "i");
    const quint32 many = entry(rootId, QStringLiteral("Many")).id;

    struct Row {
        const char* what;
        bool childLists;
        long long objectInfos;
        long long requests; // the handles included
    };
    const Row rows[] = {
        {"the phone answers for the children", true, 24, 1 + 24 + 4},
        {"one request per entry", false, entries, 1 + 1 + entries},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        rig.phone().setChildLists(row.childLists);
        release();
        const USBLink link = onlyLink();
        run([&] { phone = MTPPhone::openPhone(link, false); });
        const Requests requests;
        QList<QList<Item>> batches;
        QList<long long> readBefore;
        const QList<Item> items = list(many, [&](const QList<Item>& sofar, int total) {
            EXPECT_EQ(total, entries);
            batches.append(sofar);
            readBefore.append(requests.since(Requests::objectInfo));
        });
        EXPECT_EQ(requests.since(Requests::objectInfo), row.objectInfos);
        EXPECT_EQ(requests.allSince(), row.requests);
        ASSERT_EQ(items.size(), entries);
        ASSERT_FALSE(batches.isEmpty());
        EXPECT_EQ(batches.first().size(), 24);
        EXPECT_EQ(readBefore.first(), 24) << "the first rows waited for more";
        for (const QList<Item>& batch : batches)
            EXPECT_EQ(batch, items.first(batch.size()));
        QSet<quint32> ids;
        for (const Item& item : items)
            ids.insert(item.id);
        EXPECT_EQ(ids.size(), entries);
    }
}

TEST_F(Listing, TheRootListsOneRequestPerEntry) {
    open(phoneWith({{"a.txt", "a"}, {"Music/b.mp3", "bb"}, {"c.txt", "ccc"}}));
    const Requests requests;
    const QList<Item> items = list(rootId);
    EXPECT_EQ(requests.since(Requests::handles), 1);
    EXPECT_EQ(requests.since(Requests::objectInfo), 3);
    EXPECT_EQ(requests.allSince(), 4);
    ASSERT_EQ(items.size(), 3);
}

TEST_F(Listing, AStoppedJobStopsTheListing) {
    open();
    Job job;
    job.cancel();
    EXPECT_EQ(failure([&] { phone->list(rootId, job, {}); }), stopSentence);
}

TEST_F(Listing, MkdirInTheRootAndInAFolder) {
    open();
    const quint32 top = run([&] { return phone->mkdir(QStringLiteral("Ünïcode folder"), rootId); });
    const quint32 inner = run([&] { return phone->mkdir(QStringLiteral("inner"), top); });
    EXPECT_TRUE(QFileInfo(onPhone(QStringLiteral("Ünïcode folder/inner"))).isDir());
    const Item made = entry(rootId, QStringLiteral("Ünïcode folder"));
    EXPECT_EQ(made.id, top);
    EXPECT_TRUE(made.folder);
    EXPECT_EQ(entry(top, QStringLiteral("inner")).id, inner);
    EXPECT_EQ(failure([&] { phone->mkdir(QStringLiteral("nowhere"), 0x7FFFFFF0); }),
              QStringLiteral("Can’t create nowhere on the phone. Try the Download folder."));
}

using FindFolder = PhoneTest;

TEST_F(FindFolder, ABoundedSearchGoesOnWhereTheLastOneStopped) {
    std::map<std::string, std::string> files;
    for (int i = 0; i < 50; ++i) {
        files["Download/file" + std::to_string(i)] = "x";
        files["Download/folder" + std::to_string(i) + "/x"] = "x";
    }
    open(phoneWith(files));
    const quint32 download = entry(rootId, QStringLiteral("Download")).id;
    QSet<quint32> checked;
    Job job;
    QList<qsizetype> sizes;
    for (int call = 0; call < 4; ++call) {
        EXPECT_EQ(run([&] {
                      return phone->findFolder(QStringLiteral("Ferrily"), download, checked, job);
                  }),
                  std::nullopt);
        sizes.append(checked.size());
    }
    // 48 reads, 48 more, the last 4, then nothing left to read.
    EXPECT_EQ(sizes, (QList<qsizetype>{48, 96, 100, 100}));

    // A match is found whatever its case, among entries not ruled out yet.
    fs::create_directory(rig.phone().storage() / "Download" / "FERRILY");
    const std::optional<quint32> found =
        run([&] { return phone->findFolder(QStringLiteral("ferrily"), download, checked, job); });
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, entry(download, QStringLiteral("FERRILY")).id);
}

TEST_F(FindFolder, OnlyFoldersMatchAndGoneHandlesAreForgotten) {
    open(phoneWith({{"Download/Ferrily", "a file, not the folder"}, {"Download/other/x", "x"}}));
    const quint32 download = entry(rootId, QStringLiteral("Download")).id;
    QSet<quint32> checked{0x7FFFFFF1};
    Job job;
    EXPECT_EQ(
        run([&] { return phone->findFolder(QStringLiteral("Ferrily"), download, checked, job); }),
        std::nullopt);
    EXPECT_EQ(checked.size(), 2);
    EXPECT_FALSE(checked.contains(0x7FFFFFF1));

    job.cancel();
    checked.clear();
    EXPECT_EQ(
        failure([&] { phone->findFolder(QStringLiteral("Ferrily"), download, checked, job); }),
        stopSentence);
}

using Confirm = PhoneTest;

TEST_F(Confirm, APendingRequestBecomesDoneAndOtherContentsAreRefused) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF";
    const std::string other = "fedcba9876543210fedcba9876543210";
    const std::string pendingText = "WAIT " + key;
    open(phoneWith({
        {"Download/Ferrily/DR4_" + key + ".txt", pendingText},
        {"Download/Ferrily/DR4_" + other + ".txt", "HOLD " + other},
        {"Download/Ferrily/DR4_" + upper + ".txt", "WAIT " + upper},
    }));
    const quint32 inbox =
        entry(entry(rootId, QStringLiteral("Download")).id, QStringLiteral("Ferrily")).id;
    const auto name = [](const std::string& k) {
        return QStringLiteral("DR4_") + QString::fromStdString(k) + QStringLiteral(".txt");
    };
    const auto contents = [&](const std::string& k) {
        return readFile(onPhone(QStringLiteral("Download/Ferrily/") + name(k)));
    };
    const QString qkey = QString::fromStdString(key);
    const Item pending = entry(inbox, name(key));

    struct Row {
        const char* what;
        Item item;
        std::string key;
        std::string file; // the key of the request file that must stay as it was
        std::string untouched;
    };
    Item asFolder = pending;
    asFolder.folder = true;
    Item resized = pending;
    resized.size = 38;
    Item renamed = pending;
    renamed.name = QStringLiteral("DR4_") + qkey + QStringLiteral(".TXT");
    const Row rows[] = {
        {"another marker", entry(inbox, name(other)), other, other, "HOLD " + other},
        {"a key in capitals", entry(inbox, name(upper)), upper, upper, "WAIT " + upper},
        {"an item that is a folder", asFolder, key, key, pendingText},
        {"an item of another size", resized, key, key, pendingText},
        {"a name not made of the key", renamed, key, key, pendingText},
        {"a key that is not the one in the name", pending, other, key, pendingText},
        {"a key one digit short", pending, key.substr(1), key, pendingText},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(
            run([&] { return phone->confirm(row.item, QString::fromStdString(row.key)); }));
        EXPECT_EQ(contents(row.file), QByteArray::fromStdString(row.untouched));
    }

    EXPECT_TRUE(run([&] { return phone->confirm(pending, qkey); }));
    EXPECT_EQ(contents(key), QByteArray::fromStdString("DONE " + key));
    // Already confirmed: recognised as such, still true.
    EXPECT_TRUE(run([&] { return phone->confirm(pending, qkey); }));
    EXPECT_EQ(contents(key), QByteArray::fromStdString("DONE " + key));
}

using Session = PhoneTest;

TEST_F(Session, AListingShowsTheCurrentSizeForgetOrNot) {
    open(phoneWith({{"Download/grows.txt", "abc"}}));
    const quint32 download = entry(rootId, QStringLiteral("Download")).id;
    const Item before = entry(download, QStringLiteral("grows.txt"));
    EXPECT_EQ(before.size, 3u);
    std::ofstream(rig.phone().storage() / "Download" / "grows.txt", std::ios::app) << "defgh";

    // Listings read the phone's current state; forgetting changes nothing then.
    const Item grown = entry(download, QStringLiteral("grows.txt"));
    EXPECT_EQ(grown.id, before.id);
    EXPECT_EQ(grown.size, 8u);
    run([&] { phone->forget(before.id); });
    const Item after = entry(download, QStringLiteral("grows.txt"));
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.size, 8u);
    // Forgetting what was never read, or twice, does no harm.
    run([&] {
        phone->forget(before.id);
        phone->forget(before.id);
        phone->forget(0x7FFFFFF2);
    });
    EXPECT_EQ(entry(download, QStringLiteral("grows.txt")).size, 8u);
}

TEST_F(Session, TheStorageRefreshReadsTheFreeSpaceAgain) {
    // The rig's own figures: the disk under the storage is shared with other tests.
    const quint64 atOpening = 7ull * 1024 * 1024 * 1024;
    const quint64 later = atOpening - 64 * 1024 * 1024;
    rig.plug(phoneWith({{"Download/a.txt", "a"}})).setFree(atOpening);
    const USBLink link = onlyLink();
    run([&] { phone = MTPPhone::openPhone(link, false); });
    EXPECT_EQ(phone->info().free, atOpening);
    rig.phone().setFree(later);
    EXPECT_EQ(phone->info().free, atOpening);
    run([&] { phone->refreshStorage(); });
    const DeviceInfo after = phone->info();
    EXPECT_EQ(after.name, QStringLiteral("Pixel 7"));
    EXPECT_EQ(after.free, later);
    EXPECT_GT(after.capacity, 0u);
}

TEST_F(Session, UnplugDuringAReceiveOrASendFailsWithTheDesignedSentences) {
    rig::PhoneOptions options =
        phoneWith({{"big.bin", noise(4 * 1024 * 1024, 9).toStdString()}, {"a.txt", "a"}});
    open(options);
    release();
    // libusb keeps its own descriptors from the first use on; count from after that.
    const int descriptors = openDescriptors();
    rig.phone().setUnplugAfter(1024 * 1024);
    const USBLink link = onlyLink();
    run([&] { phone = MTPPhone::connect(link); });
    const Item big = entry(rootId, QStringLiteral("big.bin"));
    Job job;
    EXPECT_EQ(failure([&] { phone->receive(big, mac(QStringLiteral("big.bin")), job); }),
              QStringLiteral(
                  "Couldn’t copy big.bin. Check your USB cable and the space on this computer."));
    writeFile(mac(QStringLiteral("up.bin")), noise(100000, 2));
    EXPECT_EQ(
        failure([&] {
            phone->send(mac(QStringLiteral("up.bin")), QStringLiteral("up.bin"), 100000, rootId,
                        job);
        }),
        QStringLiteral("Couldn’t send up.bin. Check the cable and available storage. Look for "
                       "a partial copy before retrying."));
    EXPECT_EQ(failure([&] { phone->list(rootId, job, {}); }),
              QStringLiteral("Can’t read the folder. Unlock your phone, then refresh or reconnect "
                             "the cable."));
    const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
    const Item request{big.id, QStringLiteral("DR4_") + key + QStringLiteral(".txt"), false, 37,
                       std::nullopt};
    EXPECT_FALSE(run([&] { return phone->confirm(request, key); }));
    release();
    EXPECT_TRUE(USBLink::detect().isEmpty());
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(Session, UnplugDuringASendFailsWithTheDesignedSentence) {
    rig::PhoneOptions options = phoneWith({{"a.txt", "a"}});
    options.unplugAfterBytes = 1024 * 1024;
    open(options);
    const qsizetype size = 4 * 1024 * 1024;
    writeFile(mac(QStringLiteral("up.bin")), noise(size, 5));
    Job job;
    EXPECT_EQ(
        failure([&] {
            phone->send(mac(QStringLiteral("up.bin")), QStringLiteral("up.bin"),
                        static_cast<quint64>(size), rootId, job);
        }),
        QStringLiteral("Couldn’t send up.bin. Check the cable and available storage. Look for "
                       "a partial copy before retrying."));
}

} // namespace
