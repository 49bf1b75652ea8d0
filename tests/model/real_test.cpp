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
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>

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
        settings, USBBus::current(),
        [](const USBLink& link, bool recover) -> std::unique_ptr<Phone> {
            return MTPPhone::openPhone(link, recover);
        },
        [](std::function<void()> changed) -> std::shared_ptr<void> {
            return std::make_shared<PlugListener>(std::move(changed));
        });
    int ready = 0;
    model.connection().onReady = [&] { ++ready; };

    model.connection().start();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return model.connection().info().has_value() && !model.browsing().loading() &&
                   !model.browsing().rows().isEmpty();
        },
        30000))
        << model.connection().status().toStdString() << " / "
        << model.connection().hint().toStdString();
    EXPECT_EQ(model.connection().status(), QStringLiteral("USB connected"));
    EXPECT_EQ(model.connection().info()->name, QStringLiteral("Pixel 7"));
    EXPECT_EQ(model.browsing().components(), QStringList{QStringLiteral("Download")});
    EXPECT_EQ(sortedNames(model.browsing().rows()),
              (QStringList{QStringLiteral("Notes"), QStringLiteral("hello.txt")}));
    EXPECT_EQ(model.browsing().visible().first().name, QStringLiteral("Notes")) << "folders first";
    EXPECT_EQ(model.runs().notice(), QString());
    EXPECT_EQ(ready, 1);

    phone.unplug();
    ASSERT_TRUE(test::waitUntil(
        [&] { return model.connection().status() == QStringLiteral("Waiting for USB"); }, 10000))
        << model.connection().status().toStdString();
    EXPECT_EQ(model.connection().hint(),
              QStringLiteral("Connect your unlocked phone with a USB-C data cable."));
    EXPECT_FALSE(model.connection().info().has_value());
    EXPECT_EQ(model.browsing().path(), QList<Item>{Item::root});
    EXPECT_TRUE(model.browsing().rows().isEmpty());
    EXPECT_FALSE(model.runs().problem());

    model.connection().stop();
    test::settle(model.lane());
}

namespace {

// A model of real parts on a bus of its own choosing.
struct RealModel {
    explicit RealModel(const USBBus& bus)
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
        model.connection().stop();
        test::settle(model.lane());
    }

    bool open() const {
        return model.connection().info().has_value() && !model.browsing().rows().isEmpty();
    }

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
        model.connection().start();

        if (row.free != Free::byReset) {
            const QString hint =
                row.hint.contains(QStringLiteral("%1")) ? row.hint.arg(holder) : row.hint;
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    return model.connection().status() == row.status &&
                           model.connection().hint() == hint;
                },
                15000))
                << model.connection().status().toStdString() << " / "
                << model.connection().hint().toStdString();
            // Another retry or two, and still nothing is reset or signalled.
            test::waitUntil([] { return false; }, 3000);
            EXPECT_FALSE(model.connection().info().has_value());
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
            << model.connection().status().toStdString() << " / "
            << model.connection().hint().toStdString();
        EXPECT_EQ(model.connection().status(), QStringLiteral("USB connected"));
        EXPECT_EQ(sortedNames(model.browsing().rows()), QStringList{QStringLiteral("hello.txt")});
        if (row.free == Free::byReset) {
            EXPECT_NE(phone.devnum(), before) << "reset";
            EXPECT_TRUE(test::waitUntil([&] { return phone.holders().empty(); }))
                << "the service let go as its node went";
        } else {
            EXPECT_EQ(phone.devnum(), before) << "never reset";
        }
    }
}

namespace {

// A phone that takes 10 ms for every request, as a real one does, with a folder "Many" of that
// many entries beside a file in its Download folder.
struct SlowPhone {
    SlowPhone(int entries, bool childLists)
        : phone(rig.plug({.files = {{"Download/a.txt", "a"}},
                          .requestDelayMicros = 10000,
                          .childLists = childLists})) {
        const std::filesystem::path many = phone.storage() / "Download" / "Many";
        std::filesystem::create_directories(many);
        for (int i = 0; i < entries; ++i)
            std::ofstream(many / ("IMG_" + std::to_string(i) + ".jpg")) << i;
    }

    // Until the Download folder shows, then the folder "Many" of its rows.
    Item openMany(Model& model) {
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return model.connection().info().has_value() && !model.browsing().loading() &&
                       !model.receiving().checking() && model.importing().count().has_value() &&
                       model.browsing().rows().size() == 2;
            },
            30000))
            << model.connection().status().toStdString() << " / "
            << model.connection().hint().toStdString();
        const auto many =
            std::find_if(model.browsing().rows().cbegin(), model.browsing().rows().cend(),
                         [](const Item& row) { return row.name == QStringLiteral("Many"); });
        EXPECT_NE(many, model.browsing().rows().cend());
        return many == model.browsing().rows().cend() ? Item{} : *many;
    }

    rig::VirtualRig rig;
    rig::VirtualPhone& phone;
};

// Notes whether the connection ever looked lost while the phone was slow to answer, with the
// loop's poll run far more often than its timer does.
struct Watch {
    explicit Watch(Model& model)
        : model(model)
        , session(model.connection().session()) {
        QObject::connect(&model, &Model::changed, &timer, [this] { look(); });
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            this->model.connection().poll();
            look();
        });
        timer.start(20);
    }
    void look() {
        lost = lost || !model.connection().info() ||
               model.connection().status() != QStringLiteral("USB connected") ||
               model.connection().session() != session;
    }

    Model& model;
    QUuid session;
    QTimer timer;
    bool lost = false;
};

constexpr std::uint16_t objectInfo = 0x1008;

} // namespace

// Where the phone answers for a folder's children, a large folder costs a few requests at 10 ms
// each and the reads of its first rows, not one each; the loop keeps the phone all the while, and
// opening another folder while it lists shows that folder and never the one left. The count of
// requests does not grow with the folder, but the rig's responder finds each object by walking all
// of them, so its answer for 20,000 children takes over a minute (a phone answers from its
// database): the folder here holds 3,000.
TEST(RealModel, ASlowPhoneListsALargeFolderInAFewRequests) {
    constexpr int entries = 3000;
    SlowPhone slow(entries, true);
    RealModel real(USBBus::current());
    Model& model = real.model;
    model.connection().start();
    const Item many = slow.openMany(model);
    const std::vector<int> responders = slow.phone.responders();
    const int devnum = slow.phone.devnum();
    Watch watch(model);

    const long long requests = rig::VirtualRig::requests();
    const long long infos = rig::VirtualRig::requests(objectInfo);
    // The first rows come from one read each of the newest 24, while the phone works on the rest.
    std::optional<std::pair<qsizetype, bool>> firstRows;
    const QMetaObject::Connection rows = QObject::connect(&model, &Model::changed, [&] {
        if (!firstRows && !model.browsing().rows().isEmpty())
            firstRows = {model.browsing().rows().size(), model.browsing().loading()};
    });
    model.browsing().enter(many);
    ASSERT_TRUE(test::waitUntil([&] { return !model.browsing().loading(); }, 120000));
    QObject::disconnect(rows);
    ASSERT_TRUE(firstRows.has_value());
    EXPECT_EQ(firstRows->first, 24);
    EXPECT_TRUE(firstRows->second) << "the first rows came with the last";
    EXPECT_EQ(model.browsing().rows().size(), entries);
    EXPECT_EQ(model.runs().notice(), QString());
    EXPECT_EQ(rig::VirtualRig::requests(objectInfo) - infos, 24) << "one request per entry";
    EXPECT_LE(rig::VirtualRig::requests() - requests, 8 + 24);

    // Leaving while it lists: the other folder shows, the one left never does.
    model.browsing().up();
    ASSERT_TRUE(test::waitUntil([&] { return !model.browsing().loading(); }, 30000));
    model.browsing().enter(many);
    ASSERT_TRUE(model.browsing().loading());
    model.browsing().up();
    qsizetype most = 0;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            most = std::max(most, model.browsing().rows().size());
            return !model.browsing().loading();
        },
        120000));
    EXPECT_EQ(sortedNames(model.browsing().rows()),
              (QStringList{QStringLiteral("Many"), QStringLiteral("a.txt")}));
    EXPECT_EQ(most, 2);

    EXPECT_FALSE(watch.lost) << model.connection().status().toStdString() << " / "
                             << model.connection().hint().toStdString();
    EXPECT_EQ(slow.phone.responders(), responders) << "the phone was opened again";
    EXPECT_EQ(slow.phone.devnum(), devnum);
}

// Where it does not, one request per entry: 400 at 10 ms take 4 s. The first rows and the count
// show long before the end, and opening another folder stops the listing at once. 20,000 would
// take over 200 s and show nothing more: the batches' rule does not depend on the folder's size.
TEST(RealModel, ASlowPhoneListingOneRequestPerEntryShowsItsFirstRowsAndStops) {
    constexpr int entries = 400;
    SlowPhone slow(entries, false);
    RealModel real(USBBus::current());
    Model& model = real.model;
    model.connection().start();
    const Item many = slow.openMany(model);
    const std::vector<int> responders = slow.phone.responders();
    Watch watch(model);

    const long long infos = rig::VirtualRig::requests(objectInfo);
    model.browsing().enter(many);
    ASSERT_TRUE(test::waitUntil(
        [&] { return !model.browsing().rows().isEmpty() || !model.browsing().loading(); }, 30000));
    const long long read = rig::VirtualRig::requests(objectInfo) - infos;
    EXPECT_TRUE(model.browsing().loading());
    EXPECT_GE(model.browsing().rows().size(), 24);
    EXPECT_LT(read, entries / 2) << "the first rows waited for most of the folder";
    EXPECT_EQ(model.browsing().count(), entries) << "the count shows while it lists";

    model.browsing().up();
    const long long atStop = rig::VirtualRig::requests(objectInfo);
    ASSERT_TRUE(test::waitUntil([&] { return !model.browsing().loading(); }, 30000));
    EXPECT_EQ(sortedNames(model.browsing().rows()),
              (QStringList{QStringLiteral("Many"), QStringLiteral("a.txt")}));
    // The entry being read when the stop came and the two of Download; a tick's share check
    // would add its own few. The rest of the folder is never read.
    EXPECT_LE(rig::VirtualRig::requests(objectInfo) - atStop, 8);

    EXPECT_FALSE(watch.lost) << model.connection().status().toStdString() << " / "
                             << model.connection().hint().toStdString();
    EXPECT_EQ(slow.phone.responders(), responders);
}
