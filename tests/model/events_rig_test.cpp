// The phone's own events through the real libmtp, from Debian's MTP responder, with the model's
// real timers: what an event spares the phone, counted in MTP requests.
#include "model/drop_sounds.h"
#include "model/model.h"
#include "model/settings.h"
#include "phone/bundle.h"
#include "phone/mtp_phone.h"
#include "phone/sysfs_bus.h"
#include "shares/share.h"
#include "tests/rig/virtual_phone.h"
#include "tests/support/test_support.h"
#include "transfer/sleep_guard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace ferrily;
using namespace ferrily::test;
namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t getObjectHandles = 0x1007;

bool shows(const Model& model, const QString& name) {
    for (const Item& row : model.browsing().rows()) {
        if (row.name == name)
            return true;
    }
    return false;
}

class EventsRigTest : public ::testing::Test {
protected:
    EventsRigTest()
        : settings(dir.filePath(QStringLiteral("settings.ini")))
        , received(dir.filePath(QStringLiteral("Received"))) {
        QDir().mkpath(received);
        settings.setReceiveFolder(received);
        Settings::standard().useFile(dir.filePath(QStringLiteral("standard.ini")));
        Bundle::setResources(dir.filePath(QStringLiteral("res")));
        SleepGuard::useBus(QStringLiteral("ferrily-test-no-bus"));
    }
    ~EventsRigTest() override {
        if (model) {
            model->connection().stop();
            settle(model->lane());
        }
        model.reset();
        SleepGuard::useBus({});
        Bundle::setResources({});
        Settings::standard().useFile({});
    }

    // Plugs in a phone with an inbox folder and starts the model's loop; returns once the
    // Download folder is shown, the first inbox check is over and the model knows whether the
    // phone tells its changes.
    void start(bool noEvents, const std::string& name = "phone") {
        rig::PhoneOptions options;
        options.name = name;
        options.files = {{"Download/hello.txt", "hello"},
                         {"Download/Ferrily/DSV_7_1.txt", "12345678"}};
        options.android.noEvents = noEvents;
        phone = &rig.plug(options);
        model = std::make_unique<Model>(
            settings, bus,
            [](const USBLink& link, bool recover) -> std::unique_ptr<Phone> {
                return MTPPhone::openPhone(link, recover);
            },
            [](std::function<void()>) { return std::shared_ptr<void>(); });
        model->connection().start();
        ASSERT_TRUE(waitUntil(
            [&] {
                return model->connection().info() && !model->browsing().loading() &&
                       shows(*model, QStringLiteral("hello.txt")) &&
                       model->receiving().phoneBuild() == 7 && !model->receiving().checking();
            },
            30000))
            << model->connection().hint().toStdString();
        // The first looks, and what the listing itself stirred up on the phone.
        waitUntil([] { return false; }, 1000);
        ASSERT_EQ(model->phoneEvents().tells(), !noEvents);
    }

    fs::path storage(const std::string& path) const { return phone->storage() / path; }

    rig::VirtualRig rig;
    rig::VirtualPhone* phone = nullptr;
    QTemporaryDir dir;
    Settings settings;
    QString received;
    SysfsBus bus;
    std::unique_ptr<Model> model;
};

} // namespace

// A photo taken while connected shows in the Download folder on the phone's word: its object
// info is read, and the folder is not listed again.
TEST_F(EventsRigTest, AFileAddedInTheShownFolderAppearsWithoutAReRead) {
    start(false);
    const long long handles = rig::VirtualRig::requests(getObjectHandles);
    const long long all = rig::VirtualRig::requests(0);
    std::ofstream(storage("Download/IMG_1.jpg")) << "jpeg";
    ASSERT_TRUE(waitUntil([&] { return shows(*model, QStringLiteral("IMG_1.jpg")); }, 10000));
    EXPECT_EQ(rig::VirtualRig::requests(getObjectHandles), handles);
    // The object info, once for the added object and maybe once more for the info that changed
    // when the file was written.
    EXPECT_LE(rig::VirtualRig::requests(0) - all, 2);

    fs::remove(storage("Download/IMG_1.jpg"));
    ASSERT_TRUE(waitUntil([&] { return !shows(*model, QStringLiteral("IMG_1.jpg")); }, 10000));
    EXPECT_EQ(rig::VirtualRig::requests(getObjectHandles), handles);
}

// A share the companion app leaves in the inbox arrives on the phone's word: the safety net's
// check would come only 30 s after the last one.
TEST_F(EventsRigTest, AShareArrivesOnItsEvent) {
    start(false);
    const QByteArray bytes("a photo shared while connected");
    const QString key = QStringLiteral("00112233445566778899aabbccddeeff");
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    const std::string name =
        "DS1_" + key.toStdString() + "_" + hex(digest.left(12)).toStdString() + "_beach.jpg";
    std::ofstream(storage("Download/Ferrily/" + name), std::ios::binary)
        .write(bytes.constData(), bytes.size());
    std::ofstream(storage("Download/Ferrily/DR4_" + key.toStdString() + ".txt"))
        << "WAIT " + key.toStdString();
    const QString landed = received + QStringLiteral("/beach.jpg");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(landed); }, 15000));
    EXPECT_EQ(readFile(landed), bytes);
}

// An idle phone: one that tells its changes is not asked anything for seconds on end; one that
// says nothing has its inbox listed on each 1.5 s tick, as before.
TEST_F(EventsRigTest, AnIdlePhoneIsAskedOnlyWhenItSaysNothing) {
    for (const bool noEvents : {false, true}) {
        SCOPED_TRACE(noEvents ? "says nothing" : "tells");
        start(noEvents, noEvents ? "quiet" : "talking");
        const long long all = rig::VirtualRig::requests(0);
        const long long handles = rig::VirtualRig::requests(getObjectHandles);
        waitUntil([] { return false; }, 6000);
        if (noEvents) {
            EXPECT_GE(rig::VirtualRig::requests(getObjectHandles) - handles, 2);
        } else {
            EXPECT_EQ(rig::VirtualRig::requests(0) - all, 0);
        }
        model->connection().stop();
        settle(model->lane());
        model.reset();
        phone->unplug();
    }
}
