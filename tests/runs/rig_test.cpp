// Runs, share checks and the installer through the real libmtp against a virtual phone.
#include "model/drop_sounds.h"
#include "model/model.h"
#include "model/settings.h"
#include "model/sound_output.h"
#include "phone/bundle.h"
#include "phone/job.h"
#include "phone/local_path.h"
#include "phone/mtp_phone.h"
#include "phone/sysfs_bus.h"
#include "shares/share.h"
#include "tests/rig/virtual_phone.h"
#include "tests/support/test_support.h"
#include "transfer/sleep_guard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <fstream>
#include <sys/xattr.h>

using namespace ferrily;
using namespace ferrily::test;
namespace fs = std::filesystem;

namespace {

const QString apk = QStringLiteral("Ferrily-Public-1.7.apk");

std::string noise(int size, quint32 seed) {
    std::string bytes(static_cast<size_t>(size), '\0');
    QRandomGenerator random(seed);
    for (char& c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

QByteArray bytesOf(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

class Arrivals final : public SoundOutput {
public:
    class Heard final : public Sound {
    public:
        explicit Heard(int& count)
            : count_(count) {}
        void stop() override {}
        void rewind() override {}
        void play() override { ++count_; }

    private:
        int& count_;
    };
    std::shared_ptr<Sound> load(const QString&) override { return nullptr; }
    std::shared_ptr<Sound> system(const QString& name) override {
        return std::make_shared<Heard>(name == QLatin1String("Pop") ? arrivals : others);
    }
    int arrivals = 0;
    int others = 0;
};

class RigRunTest : public ::testing::Test {
protected:
    RigRunTest()
        : settings(dir.filePath(QStringLiteral("settings.ini")))
        , resources(dir.filePath(QStringLiteral("res")))
        , received(dir.filePath(QStringLiteral("Received"))) {
        QDir().mkpath(resources);
        QDir().mkpath(received);
        settings.setReceiveFolder(received);
        Settings::standard().useFile(dir.filePath(QStringLiteral("standard.ini")));
        Bundle::setResources(resources);
        DropSounds::install(&sounds);
        SleepGuard::useBus(QStringLiteral("ferrily-test-no-bus"));
    }
    ~RigRunTest() override {
        model.reset();
        SleepGuard::useBus({});
        DropSounds::install(nullptr);
        Bundle::setResources({});
        Settings::standard().useFile({});
    }

    // Plugs in a virtual phone holding these files and waits until the model shows it.
    void plugIn(std::map<std::string, std::string> files) {
        rig::PhoneOptions options;
        options.files = std::move(files);
        plugInPhone(options);
    }

    void plugInPhone(const rig::PhoneOptions& options) {
        rig.plug(options);
        model = std::make_unique<Model>(
            settings, bus,
            [](const USBLink& link, bool recover) -> std::unique_ptr<Phone> {
                return MTPPhone::openPhone(link, recover);
            },
            [](std::function<void()>) { return std::shared_ptr<void>(); });
        model->poll();
        settle(model->lane());
        ASSERT_TRUE(model->info().has_value()) << model->hint().toStdString();
    }

    fs::path storage(const std::string& path) { return rig.phone().storage() / path; }
    std::string onPhone(const std::string& path) {
        std::ifstream in(storage(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    rig::VirtualRig rig;
    QTemporaryDir dir;
    Settings settings;
    QString resources;
    QString received;
    SysfsBus bus;
    Arrivals sounds;
    std::unique_ptr<Model> model;
};

} // namespace

TEST_F(RigRunTest, TheInstallerIsSentReadBackAndCompared) {
    const std::string installer = noise(700'000, 1);
    writeFile(resources + QLatin1Char('/') + apk, bytesOf(installer));
    plugIn({{"DCIM/a.jpg", "a"}});
    ASSERT_FALSE(fs::exists(storage("Download")));

    model->sendApp();
    settle(model->lane());
    EXPECT_EQ(model->notice(),
              QStringLiteral("Installer verified. On Android, tap Files → Downloads → "
                             "Ferrily-Public-1.7.apk, approve, then open Ferrily."));
    EXPECT_TRUE(model->installerCopied());
    EXPECT_EQ(onPhone("Download/Ferrily-Public-1.7.apk"), installer);
    EXPECT_EQ(settings.updateStatus(), QStringLiteral("Verified Ferrily-Public-1.7.apk"));

    // Sent once; a second send finds it, reads it back and verifies it again.
    model->sendApp();
    settle(model->lane());
    EXPECT_FALSE(model->problem()) << model->notice().toStdString();
    EXPECT_EQ(onPhone("Download/Ferrily-Public-1.7.apk"), installer);
}

TEST_F(RigRunTest, ASameSizeDifferentInstallerOnThePhoneIsReportedAndKept) {
    const std::string installer = noise(200'000, 2);
    const std::string other = noise(200'000, 3);
    writeFile(resources + QLatin1Char('/') + apk, bytesOf(installer));
    plugIn({{"Download/Ferrily-Public-1.7.apk", other}});

    model->sendApp();
    settle(model->lane());
    EXPECT_EQ(model->notice(),
              QStringLiteral("The installer did not match. Do not open it. Please retry."));
    EXPECT_TRUE(model->problem());
    EXPECT_FALSE(model->installerCopied());
    EXPECT_EQ(onPhone("Download/Ferrily-Public-1.7.apk"), other);
}

TEST_F(RigRunTest, OnlyARunThatChangedAPhoneFolderReadsTheStorageFiguresAgain) {
    plugIn({{"Download/a.txt", "a"}});
    const quint64 opened = model->info()->free;
    const QString local = dir.filePath(QStringLiteral("big.bin"));
    writeFile(local, bytesOf(noise(24 * 1000 * 1000, 4)));

    // The phone's storage shares this machine's disk, whose free space others change as well:
    // only a figure read again can differ from the one read when the phone opened.
    model->upload({local}, std::nullopt, std::nullopt);
    settle(model->lane());
    ASSERT_FALSE(model->problem()) << model->notice().toStdString();
    ASSERT_TRUE(fs::exists(storage("Download/big.bin")));
    const quint64 sent = model->info()->free;
    EXPECT_NE(sent, opened) << "the free space shown was not read again after the send";
    EXPECT_LT(sent, model->info()->capacity);

    // A save to this computer changes nothing on the phone, so its figures are left as they were.
    Item file;
    for (const Item& row : model->rows()) {
        if (row.name == QLatin1String("a.txt"))
            file = row;
    }
    ASSERT_EQ(file.name, QStringLiteral("a.txt"));
    model->promise(file, dir.filePath(QStringLiteral("a.txt")), model->session(), nullptr);
    settle(model->lane());
    ASSERT_FALSE(model->problem()) << model->notice().toStdString();
    EXPECT_EQ(model->info()->free, sent);
}

TEST_F(RigRunTest, ATickDeliversAShareAndConfirmsItOnThePhone) {
    const std::string photo = noise(50'000, 5);
    const QString key = QStringLiteral("00112233445566778899aabbccddeeff");
    const QByteArray digest = QCryptographicHash::hash(bytesOf(photo), QCryptographicHash::Sha256);
    const std::string share =
        "DS1_" + key.toStdString() + "_" + hex(digest.left(12)).toStdString() + "_beach.jpg";
    const std::string request = "Download/Ferrily/DR4_" + key.toStdString() + ".txt";
    plugIn({{"Download/Ferrily/" + share, photo},
            {request, "WAIT " + key.toStdString()},
            {"Download/Ferrily/DSV_7_3.txt", "12345678"},
            {"Download/Ferrily/staging_beach.jpg", "half"}});

    model->checkInbox();
    settle(model->lane());

    const QString landed = received + QStringLiteral("/beach.jpg");
    EXPECT_EQ(readFile(landed), bytesOf(photo));
    char mark[128] = {};
    EXPECT_GT(::getxattr(QFile::encodeName(landed).constData(), "user.com.apple.quarantine", mark,
                         sizeof mark),
              0);
    EXPECT_EQ(onPhone(request), "DONE " + key.toStdString());
    EXPECT_EQ(settings.receipts(), QStringList{key});
    EXPECT_EQ(model->phoneBuild(), 7);
    EXPECT_EQ(model->phoneVersion(), QStringLiteral("Android 1.7 · up to date"));
    EXPECT_TRUE(model->notice().startsWith(QStringLiteral("1 file copied")))
        << model->notice().toStdString();
    EXPECT_EQ(sounds.arrivals, 1);

    model->checkInbox();
    settle(model->lane());
    EXPECT_EQ(QDir(received).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "a second check delivered again";
    EXPECT_EQ(sounds.arrivals, 1);
}

TEST_F(RigRunTest, LocalNamesThatAreNotUtf8AreSentUnderTheirReadableName) {
    plugIn({{"Download/a.txt", "a"}});
    // Made by their bytes, as another program would make them: "caf" and the Latin-1 é.
    const std::string folderBytes = (fs::path(dir.path().toStdString()) / "Trip").string();
    fs::create_directory(folderBytes);
    const std::string alone = (fs::path(dir.path().toStdString()) / "caf\xe9.txt").string();
    const std::string inside = folderBytes + "/caf\xe9.txt";
    std::ofstream(alone, std::ios::binary) << "alone";
    std::ofstream(inside, std::ios::binary) << "inside";

    model->upload({localPath(QByteArray::fromStdString(alone)),
                   localPath(QByteArray::fromStdString(folderBytes))},
                  std::nullopt, std::nullopt);
    settle(model->lane());
    ASSERT_FALSE(model->problem()) << model->notice().toStdString();
    EXPECT_EQ(model->notice(), QStringLiteral("2 files copied   \u00B7   11 bytes"));
    EXPECT_EQ(onPhone("Download/caf\xef\xbf\xbd.txt"), "alone");
    EXPECT_EQ(onPhone("Download/Trip/caf\xef\xbf\xbd.txt"), "inside");
}

// A phone that refuses the names Android 11 refuses gets every one under its mapped name; two
// names that map alike are numbered as copies.
TEST_F(RigRunTest, NamesAndroidRefusesArriveUnderTheirMappedNames) {
    rig::PhoneOptions options;
    options.files = {{"Download/keep.txt", "keep"}};
    options.android.refuseNames = true;
    plugInPhone(options);
    struct Row {
        const char* sent;
        const char* arrives;
    };
    const Row rows[] = {
        {"a:b.txt", "a-b.txt"},
        {"why?.txt", "why-.txt"},
        {"x*y.jpg", "x-y.jpg"},
        {"\"q\".txt", "-q-.txt"},
        {"<t>.html", "-t-.html"},
        {"p|q", "p-q"},
        {"back\\slash.txt", "back-slash.txt"},
        {"c?d.txt", "c-d.txt"},
        {"c*d.txt", "c-d (2).txt"},
        {"plain.txt", "plain.txt"},
    };
    QStringList locations;
    for (const Row& row : rows) {
        const QString local = dir.filePath(QStringLiteral("out/") + QString::fromUtf8(row.sent));
        writeFile(local, QByteArray(row.sent));
        locations.append(local);
    }
    model->upload(locations, std::nullopt, std::nullopt);
    settle(model->lane());
    EXPECT_FALSE(model->problem()) << model->notice().toStdString();
    EXPECT_TRUE(model->notice().endsWith(QStringLiteral("   ·   Kept both copies")))
        << model->notice().toStdString();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sent);
        EXPECT_EQ(onPhone(std::string("Download/") + row.arrives), row.sent);
    }
    EXPECT_EQ(onPhone("Download/keep.txt"), "keep");
}
