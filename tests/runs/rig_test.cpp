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
#include "transfer/byte_count.h"
#include "transfer/copier.h"
#include "transfer/send_records.h"
#include "transfer/sleep_guard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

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

// Bytes that no test run repeats in a file, quickly, for files of tens of megabytes.
QByteArray bulk(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Copies the storage-root file at path off the phone with Debian's mtp-tools, an independent
// client, and answers what it got; empty when mtp-files does not list it or the copy fails.
QByteArray readBack(const rig::VirtualRig& rig, const QString& folder, const QString& name) {
    const auto tool = [&](const QString& program, const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [key, value] : rig.environment())
            env.insert(QString::fromStdString(key), QString::fromStdString(value));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(folder);
        process.start(program, arguments);
        if (!process.waitForFinished(120000))
            process.kill();
        process.waitForFinished();
        return QString::fromUtf8(process.readAll());
    };
    const QString listed = tool(QStringLiteral("mtp-files"), {});
    const QRegularExpression entry(QStringLiteral("File ID: (\\d+)\\s+Filename: ") +
                                   QRegularExpression::escape(name) + QStringLiteral("\\n"));
    const QRegularExpressionMatch found = entry.match(listed);
    if (!found.hasMatch())
        return {};
    tool(QStringLiteral("mtp-getfile"), {found.captured(1), QStringLiteral("back.bin")});
    QFile back(folder + QStringLiteral("/back.bin"));
    if (!back.open(QIODevice::ReadOnly))
        return {};
    return back.readAll();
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

// A phone that shows no storage for a moment after it is plugged in (a Samsung) is told to be
// unlocked at first and then opened by the loop's own retry, with nothing done to the phone.
TEST_F(RigRunTest, StorageThatShowsAMomentAfterThePlugIsRetriedNotLockedForEver) {
    rig::PhoneOptions options;
    options.files = {{"Download/a.txt", "a"}};
    options.android.storageAfterMs = 2000;
    rig.plug(options);
    model = std::make_unique<Model>(
        settings, bus,
        [](const USBLink& link, bool recover) -> std::unique_ptr<Phone> {
            return MTPPhone::openPhone(link, recover);
        },
        [](std::function<void()>) { return std::shared_ptr<void>(); });
    model->poll();
    settle(model->lane());
    EXPECT_FALSE(model->info().has_value());
    EXPECT_EQ(model->hint(),
              QStringLiteral("Unlock your phone to make its files available. Ferrily will retry."));
    ASSERT_TRUE(waitUntil(
        [&] {
            model->poll();
            settle(model->lane());
            return model->info().has_value();
        },
        15000))
        << model->hint().toStdString();
}

// A phone whose session must open within a few seconds of the plug (an older Samsung) is opened
// in the poll that finds it, the one the hot-plug listener makes, not at a later tick.
TEST_F(RigRunTest, APhoneIsOpenedInThePollThatFindsIt) {
    rig::PhoneOptions options;
    options.files = {{"Download/a.txt", "a"}};
    options.android.openWithinMs = 3000;
    plugInPhone(options);
    EXPECT_FALSE(rig.phone().wedged());
    EXPECT_FALSE(model->rows().isEmpty());
}

// A phone dates a sent file itself (no date is sent with it): the listing shows its date, not the
// local file's, and the notice claims nothing about dates.
TEST_F(RigRunTest, TheNoticeAfterASendClaimsNoDatesThePhoneDidNotKeep) {
    plugIn({{"Download/a.txt", "a"}});
    const QString file = dir.filePath(QStringLiteral("old.txt"));
    std::ofstream(file.toStdString(), std::ios::binary) << "old";
    const QDateTime own(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    {
        QFile dated(file);
        ASSERT_TRUE(dated.open(QIODevice::ReadWrite));
        ASSERT_TRUE(dated.setFileTime(own, QFileDevice::FileModificationTime));
    }
    model->upload({file}, std::nullopt, std::nullopt);
    settle(model->lane());
    ASSERT_FALSE(model->problem()) << model->notice().toStdString();
    EXPECT_EQ(model->notice(), QStringLiteral("1 file copied   \u00B7   3 bytes"));
    const auto row = std::find_if(model->rows().begin(), model->rows().end(),
                                  [](const Item& item) { return item.name == u"old.txt"; });
    ASSERT_NE(row, model->rows().end());
    ASSERT_TRUE(row->modified.has_value());
    EXPECT_NE(*row->modified, own);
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

// A large send that the cable cuts at 30 % goes on after the replug from what the phone kept,
// where the phone has the edit operations and the kept bytes check out; otherwise it starts
// over. Either way one object of that name, byte for byte the file, as another client reads it.
TEST_F(RigRunTest, AnUploadCutByTheCableResumesAfterTheReplug) {
    const qsizetype size = Copier::resumeFrom + 3 * 1024 * 1024 + 17;
    const QByteArray bytes = bulk(size, 30);
    const QString local = dir.filePath(QStringLiteral("out/big.bin"));
    writeFile(local, bytes);
    const QString copied = QStringLiteral("1 file copied   ·   ") + byteCount(size);
    struct Row {
        const char* phone;
        bool edits;
        bool tampered; // the phone's kept bytes changed between the attempts
        bool resumes;
    };
    const Row rows[] = {
        {"edits", true, false, true},
        {"no-edits", false, false, false},
        {"tampered", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.phone);
        QFile::remove(SendRecords::standardFile());
        rig::PhoneOptions options;
        options.name = row.phone;
        options.files = {{"Download/a.txt", "a"}};
        options.unplugAfterBytes = size * 3 / 10;
        options.android.noEditObjects = !row.edits;
        plugInPhone(options);
        rig::VirtualPhone& phone = rig.phone(row.phone);

        // The run's own sentence, before the folder read that follows it fails as well.
        QStringList notices;
        const QMetaObject::Connection noted =
            QObject::connect(model.get(), &Model::changed, model.get(), [&] {
                if (notices.isEmpty() || notices.last() != model->notice())
                    notices.append(model->notice());
            });
        model->upload({local}, std::nullopt, std::nullopt);
        settle(model->lane());
        QObject::disconnect(noted);
        ASSERT_TRUE(model->problem());
        EXPECT_TRUE(notices.contains(QStringLiteral("Couldn’t send big.bin. Check the cable and "
                                                    "available storage. Look for a partial copy "
                                                    "before retrying.")))
            << notices.join(u'|').toStdString();
        EXPECT_EQ(SendRecords().all().size(), 1);
        const fs::path kept = phone.storage() / "Download/big.bin";
        ASSERT_TRUE(fs::exists(kept));
        EXPECT_LT(fs::file_size(kept), static_cast<std::uintmax_t>(size) * 31 / 100);
        if (row.tampered) {
            std::fstream file(kept, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(100);
            file << "not what was sent";
        }

        phone.setUnplugAfter(-1);
        phone.replug();
        model->poll();
        settle(model->lane());
        ASSERT_TRUE(model->info().has_value()) << model->hint().toStdString();
        // The first report after the file's start counts what the phone kept as done.
        std::optional<double> first;
        const QMetaObject::Connection watch =
            QObject::connect(model.get(), &Model::changed, model.get(), [&] {
                if (!first && model->fraction() && *model->fraction() > 0)
                    first = model->fraction();
            });
        model->upload({local}, std::nullopt, std::nullopt);
        settle(model->lane());
        QObject::disconnect(watch);
        EXPECT_FALSE(model->problem()) << model->notice().toStdString();
        EXPECT_EQ(model->notice(),
                  row.resumes ? copied + QStringLiteral("   ·   Resumed where the last copy "
                                                        "stopped")
                              : copied);
        if (row.resumes) {
            ASSERT_TRUE(first);
            EXPECT_GE(*first, 0.25);
        }
        EXPECT_TRUE(SendRecords().all().isEmpty());
        int named = 0;
        for (const auto& entry : fs::directory_iterator(phone.storage() / "Download"))
            named += entry.path().filename().string().rfind("big", 0) == 0 ? 1 : 0;
        EXPECT_EQ(named, 1) << "never two objects of one name, nor a numbered copy";
        QTemporaryDir back;
        EXPECT_TRUE(readBack(rig, back.path(), QStringLiteral("big.bin")) == bytes)
            << "the phone's copy differs";
        model.reset();
        phone.unplug();
    }
}

// A stop while the phone finishes a file (it scans it before it answers) says at once that the
// run is stopping; the line never goes back to the phone finishing.
TEST_F(RigRunTest, AStopAtTheFullFileReplacesTheFinishingLineAtOnce) {
    rig::PhoneOptions options;
    options.files = {{"Download/a.txt", "a"}};
    options.android.finishMsPerMiB = 3000;
    plugInPhone(options);
    const QString local = dir.filePath(QStringLiteral("scan.bin"));
    writeFile(local, bulk(1024 * 1024, 31));
    const QString finishing =
        QStringLiteral("Sending to phone   ·   1   ·   scan.bin   ·   Finishing on the phone…");
    QStringList lines;
    bool stopped = false;
    QString atStop;
    QObject::connect(model.get(), &Model::changed, model.get(), [&] {
        if (lines.isEmpty() || lines.last() != model->transfer())
            lines.append(model->transfer());
        if (!stopped && model->transfer() == finishing) {
            stopped = true;
            model->stopRuns();
            atStop = model->transfer();
        }
    });
    model->upload({local}, std::nullopt, std::nullopt);
    // The main thread takes the progress while the lane waits for the phone.
    EXPECT_TRUE(waitUntil([&] { return stopped; }, 20000));
    settle(model->lane());
    ASSERT_TRUE(stopped) << lines.join(u'\n').toStdString();
    EXPECT_EQ(atStop, QStringLiteral("Sending to phone   ·   Stopping…"));
    const qsizetype at = lines.indexOf(finishing);
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines.mid(at + 1),
              QStringList({QStringLiteral("Sending to phone   ·   Stopping…"), QString()}));
    EXPECT_EQ(model->notice(),
              QStringLiteral("Stopped. Check scan.bin on your phone for a partial copy."))
        << lines.join(u'|').toStdString();
}

// The user's stop is no interruption to go on from: nothing is remembered, the partial copy
// stays as the stop sentence says, and the next send keeps both.
TEST_F(RigRunTest, AStoppedLargeUploadIsNotResumed) {
    QFile::remove(SendRecords::standardFile());
    rig::PhoneOptions options;
    options.files = {{"Download/a.txt", "a"}};
    // A fast machine could finish the send before the stop reaches it.
    options.bytesPerSecond = 64 * 1024 * 1024;
    plugInPhone(options);
    const qsizetype size = Copier::resumeFrom + 1024 * 1024;
    const QString local = dir.filePath(QStringLiteral("out/big.bin"));
    writeFile(local, bulk(size, 32));
    bool stopped = false;
    const QMetaObject::Connection watch =
        QObject::connect(model.get(), &Model::changed, model.get(), [&] {
            if (!stopped && model->fraction() && *model->fraction() > 0.1) {
                stopped = true;
                model->stopRuns();
            }
        });
    model->upload({local}, std::nullopt, std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return stopped; }, 60000));
    settle(model->lane());
    QObject::disconnect(watch);
    EXPECT_EQ(model->notice(),
              QStringLiteral("Stopped. Check big.bin on your phone for a partial copy."));
    EXPECT_TRUE(SendRecords().all().isEmpty());
    ASSERT_TRUE(fs::exists(storage("Download/big.bin")));
    EXPECT_LT(fs::file_size(storage("Download/big.bin")), static_cast<std::uintmax_t>(size));

    model->upload({local}, std::nullopt, std::nullopt);
    settle(model->lane());
    EXPECT_EQ(model->notice(), QStringLiteral("1 file copied   ·   ") + byteCount(size) +
                                   QStringLiteral("   ·   Kept both copies"));
    EXPECT_EQ(fs::file_size(storage("Download/big (2).bin")), static_cast<std::uintmax_t>(size));
}
