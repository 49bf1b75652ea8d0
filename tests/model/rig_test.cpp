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

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/xattr.h>
#include <thread>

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

    // made sees the model before it first looks at the bus.
    void plugInPhone(const rig::PhoneOptions& options,
                     const std::function<void(Model&)>& made = {}) {
        rig.plug(options);
        model = std::make_unique<Model>(
            settings, bus,
            [](const USBLink& link, bool recover) -> std::unique_ptr<Phone> {
                return MTPPhone::openPhone(link, recover);
            },
            [](std::function<void()>) { return std::shared_ptr<void>(); });
        if (made)
            made(*model);
        model->connection().poll();
        settle(model->lane());
        ASSERT_TRUE(model->connection().info().has_value())
            << model->connection().hint().toStdString();
    }

    fs::path storage(const std::string& path) { return rig.phone(phoneName).storage() / path; }
    std::string onPhone(const std::string& path) {
        std::ifstream in(storage(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    rig::VirtualRig rig;
    // The phone storage() means.
    std::string phoneName = "phone";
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

    model->receiving().sendApp();
    settle(model->lane());
    EXPECT_EQ(model->runs().notice(),
              QStringLiteral("Installer verified. On Android, tap Files → Downloads → "
                             "Ferrily-Public-1.7.apk, approve, then open Ferrily."));
    EXPECT_TRUE(model->receiving().installerCopied());
    EXPECT_EQ(onPhone("Download/Ferrily-Public-1.7.apk"), installer);
    EXPECT_EQ(settings.updateStatus(), QStringLiteral("Verified Ferrily-Public-1.7.apk"));

    // Sent once; a second send finds it, reads it back and verifies it again.
    model->receiving().sendApp();
    settle(model->lane());
    EXPECT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
    EXPECT_EQ(onPhone("Download/Ferrily-Public-1.7.apk"), installer);
}

TEST_F(RigRunTest, ASameSizeDifferentInstallerOnThePhoneIsReportedAndKept) {
    const std::string installer = noise(200'000, 2);
    const std::string other = noise(200'000, 3);
    writeFile(resources + QLatin1Char('/') + apk, bytesOf(installer));
    plugIn({{"Download/Ferrily-Public-1.7.apk", other}});

    model->receiving().sendApp();
    settle(model->lane());
    EXPECT_EQ(model->runs().notice(),
              QStringLiteral("The installer did not match. Do not open it. Please retry."));
    EXPECT_TRUE(model->runs().problem());
    EXPECT_FALSE(model->receiving().installerCopied());
    EXPECT_EQ(onPhone("Download/Ferrily-Public-1.7.apk"), other);
}

TEST_F(RigRunTest, OnlyARunThatChangedAPhoneFolderReadsTheStorageFiguresAgain) {
    plugIn({{"Download/a.txt", "a"}});
    const quint64 opened = model->connection().info()->free;
    const QString local = dir.filePath(QStringLiteral("big.bin"));
    writeFile(local, bytesOf(noise(24 * 1000 * 1000, 4)));

    // The phone's storage shares this machine's disk, whose free space others change as well:
    // only a figure read again can differ from the one read when the phone opened.
    model->runs().upload({local}, std::nullopt, std::nullopt);
    settle(model->lane());
    ASSERT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
    ASSERT_TRUE(fs::exists(storage("Download/big.bin")));
    const quint64 sent = model->connection().info()->free;
    EXPECT_NE(sent, opened) << "the free space shown was not read again after the send";
    EXPECT_LT(sent, model->connection().info()->capacity);

    // A save to this computer changes nothing on the phone, so its figures are left as they were.
    Item file;
    for (const Item& row : model->browsing().rows()) {
        if (row.name == QLatin1String("a.txt"))
            file = row;
    }
    ASSERT_EQ(file.name, QStringLiteral("a.txt"));
    model->runs().promise({file}, {dir.filePath(QStringLiteral("a.txt"))}, Runs::Landing::target,
                          model->connection().session(), nullptr);
    settle(model->lane());
    ASSERT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
    EXPECT_EQ(model->connection().info()->free, sent);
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

    model->receiving().checkInbox();
    settle(model->lane());

    const QString landed = received + QStringLiteral("/beach.jpg");
    EXPECT_EQ(readFile(landed), bytesOf(photo));
    char mark[128] = {};
    EXPECT_GT(::getxattr(QFile::encodeName(landed).constData(), "user.com.apple.quarantine", mark,
                         sizeof mark),
              0);
    EXPECT_EQ(onPhone(request), "DONE " + key.toStdString());
    EXPECT_EQ(settings.receipts(), QStringList{key});
    EXPECT_EQ(model->receiving().phoneBuild(), 7);
    EXPECT_EQ(model->receiving().phoneVersion(), QStringLiteral("Android 1.7 · up to date"));
    EXPECT_TRUE(model->runs().notice().startsWith(QStringLiteral("1 file copied")))
        << model->runs().notice().toStdString();
    EXPECT_EQ(sounds.arrivals, 1);

    model->receiving().checkInbox();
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

    model->runs().upload({localPath(QByteArray::fromStdString(alone)),
                          localPath(QByteArray::fromStdString(folderBytes))},
                         std::nullopt, std::nullopt);
    settle(model->lane());
    ASSERT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
    EXPECT_EQ(model->runs().notice(), QStringLiteral("2 files copied   \u00B7   11 bytes"));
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
    model->connection().poll();
    settle(model->lane());
    EXPECT_FALSE(model->connection().info().has_value());
    EXPECT_EQ(model->connection().hint(),
              QStringLiteral("Unlock your phone to make its files available. Ferrily will retry."));
    ASSERT_TRUE(waitUntil(
        [&] {
            model->connection().poll();
            settle(model->lane());
            return model->connection().info().has_value();
        },
        15000))
        << model->connection().hint().toStdString();
}

// A phone whose session must open within a few seconds of the plug (an older Samsung) is opened
// in the poll that finds it, the one the hot-plug listener makes, not at a later tick.
TEST_F(RigRunTest, APhoneIsOpenedInThePollThatFindsIt) {
    rig::PhoneOptions options;
    options.files = {{"Download/a.txt", "a"}};
    options.android.openWithinMs = 3000;
    plugInPhone(options);
    EXPECT_FALSE(rig.phone().wedged());
    EXPECT_FALSE(model->browsing().rows().isEmpty());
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
    model->runs().upload({file}, std::nullopt, std::nullopt);
    settle(model->lane());
    ASSERT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
    EXPECT_EQ(model->runs().notice(), QStringLiteral("1 file copied   \u00B7   3 bytes"));
    const auto row = std::find_if(model->browsing().rows().begin(), model->browsing().rows().end(),
                                  [](const Item& item) { return item.name == u"old.txt"; });
    ASSERT_NE(row, model->browsing().rows().end());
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
    model->runs().upload(locations, std::nullopt, std::nullopt);
    settle(model->lane());
    EXPECT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
    // c*d.txt met c?d.txt's name and was numbered; the others were only made safe.
    EXPECT_TRUE(model->runs().notice().endsWith(
        QStringLiteral("   ·   Kept both copies   ·   Renamed for the phone")))
        << model->runs().notice().toStdString();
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
                if (notices.isEmpty() || notices.last() != model->runs().notice())
                    notices.append(model->runs().notice());
            });
        model->runs().upload({local}, std::nullopt, std::nullopt);
        settle(model->lane());
        QObject::disconnect(noted);
        ASSERT_TRUE(model->runs().problem());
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
        model->connection().poll();
        settle(model->lane());
        ASSERT_TRUE(model->connection().info().has_value())
            << model->connection().hint().toStdString();
        // The first report after the file's start counts what the phone kept as done.
        std::optional<double> first;
        const QMetaObject::Connection watch =
            QObject::connect(model.get(), &Model::changed, model.get(), [&] {
                if (!first && model->runs().fraction() && *model->runs().fraction() > 0)
                    first = model->runs().fraction();
            });
        model->runs().upload({local}, std::nullopt, std::nullopt);
        settle(model->lane());
        QObject::disconnect(watch);
        EXPECT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
        EXPECT_EQ(model->runs().notice(),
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
        if (lines.isEmpty() || lines.last() != model->runs().transfer())
            lines.append(model->runs().transfer());
        if (!stopped && model->runs().transfer() == finishing) {
            stopped = true;
            model->runs().stopRuns();
            atStop = model->runs().transfer();
        }
    });
    model->runs().upload({local}, std::nullopt, std::nullopt);
    // The main thread takes the progress while the lane waits for the phone.
    EXPECT_TRUE(waitUntil([&] { return stopped; }, 20000));
    settle(model->lane());
    ASSERT_TRUE(stopped) << lines.join(u'\n').toStdString();
    EXPECT_EQ(atStop, QStringLiteral("Sending to phone   ·   Stopping…"));
    const qsizetype at = lines.indexOf(finishing);
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines.mid(at + 1),
              QStringList({QStringLiteral("Sending to phone   ·   Stopping…"), QString()}));
    // The phone had every byte: a send of one piece is let finish, never cancelled, and counts.
    EXPECT_EQ(model->runs().notice(),
              QStringLiteral("1 file copied   ·   ") + byteCount(1024 * 1024))
        << lines.join(u'|').toStdString();
    EXPECT_EQ(fs::file_size(storage("Download/scan.bin")), 1024u * 1024u);
}

// The user's stop is no interruption to go on from: nothing is remembered. A phone with the edit
// operations took the file in pieces and the stop removed the partial object, so the next send
// has the name to itself; one without them keeps its partial copy, as the stop sentence says,
// and the next send keeps both.
TEST_F(RigRunTest, AStoppedLargeUploadIsNotResumed) {
    const qsizetype size = Copier::resumeFrom + 1024 * 1024;
    const QString local = dir.filePath(QStringLiteral("out/big.bin"));
    writeFile(local, bulk(size, 32));
    for (const bool edits : {true, false}) {
        SCOPED_TRACE(edits ? "edits" : "no edits");
        QFile::remove(SendRecords::standardFile());
        rig::PhoneOptions options;
        options.name = edits ? "edits" : "no-edits";
        options.files = {{"Download/a.txt", "a"}};
        options.android.noEditObjects = !edits;
        // A fast machine could finish the send before the stop reaches it.
        options.bytesPerSecond = 64 * 1024 * 1024;
        plugInPhone(options);
        const fs::path phoneDownload = rig.phone(options.name).storage() / "Download";
        bool stopped = false;
        const QMetaObject::Connection watch =
            QObject::connect(model.get(), &Model::changed, model.get(), [&] {
                if (!stopped && model->runs().fraction() && *model->runs().fraction() > 0.1) {
                    stopped = true;
                    model->runs().stopRuns();
                }
            });
        model->runs().upload({local}, std::nullopt, std::nullopt);
        EXPECT_TRUE(waitUntil([&] { return stopped; }, 60000));
        settle(model->lane());
        QObject::disconnect(watch);
        EXPECT_EQ(model->runs().notice(),
                  edits
                      ? QStringLiteral("Copy stopped. Completed files were kept.")
                      : QStringLiteral("Stopped. Check big.bin on your phone for a partial copy."));
        EXPECT_TRUE(SendRecords().all().isEmpty());
        if (edits) {
            EXPECT_FALSE(fs::exists(phoneDownload / "big.bin")) << "a stray object";
        } else {
            ASSERT_TRUE(fs::exists(phoneDownload / "big.bin"));
            EXPECT_LT(fs::file_size(phoneDownload / "big.bin"), static_cast<std::uintmax_t>(size));
        }

        model->runs().upload({local}, std::nullopt, std::nullopt);
        settle(model->lane());
        const QString copied = QStringLiteral("1 file copied   ·   ") + byteCount(size);
        EXPECT_EQ(model->runs().notice(),
                  edits ? copied : copied + QStringLiteral("   ·   Kept both copies"));
        EXPECT_EQ(fs::file_size(phoneDownload / (edits ? "big.bin" : "big (2).bin")),
                  static_cast<std::uintmax_t>(size));
        model.reset();
        rig.phone(options.name).unplug();
    }
}

namespace {

// What is wrong with the one share of two that is at fault.
enum class Fault {
    // Its bytes are not those its stamp was taken of.
    badStamp,
    // The phone listed it while the companion app was still writing it; it grows while read.
    grownWhileRead,
    // The same, and it goes on growing for two scans after the read.
    growingAcrossScans,
};

class FaultyShare : public RigRunTest, public ::testing::WithParamInterface<Fault> {
protected:
    struct Shared {
        QString key;
        QString name;
        std::string content;

        std::string file() const {
            const QByteArray digest =
                QCryptographicHash::hash(bytesOf(content), QCryptographicHash::Sha256);
            return "Download/Ferrily/DS1_" + key.toStdString() + "_" +
                   hex(digest.left(12)).toStdString() + "_" + name.toStdString();
        }
        std::string request() const { return "Download/Ferrily/DR4_" + key.toStdString() + ".txt"; }
    };

    // One pass: the share at fault is the first or the second of the pair by name. Answers
    // whether it was read before the other.
    bool pass(int round, bool faultyFirstByName);

    void tick() {
        model->receiving().checkInbox();
        settle(model->lane());
    }
    void press() {
        model->receiving().setManualRequest(true);
        model->receiving().checkInbox();
        settle(model->lane());
    }

    // Arrived whole, marked, recorded and confirmed to the phone.
    void expectDelivered(const Shared& share) {
        SCOPED_TRACE(share.name.toStdString());
        const QString landed = received + u'/' + share.name;
        EXPECT_EQ(readFile(landed), bytesOf(share.content));
        char mark[128] = {};
        EXPECT_GT(::getxattr(QFile::encodeName(landed).constData(), "user.com.apple.quarantine",
                             mark, sizeof mark),
                  0);
        EXPECT_TRUE(settings.receipts().contains(share.key));
        EXPECT_EQ(onPhone(share.request()), "DONE " + share.key.toStdString());
    }
    void expectNotDelivered(const Shared& share) {
        SCOPED_TRACE(share.name.toStdString());
        EXPECT_FALSE(QFileInfo::exists(received + u'/' + share.name));
        EXPECT_FALSE(settings.receipts().contains(share.key));
        EXPECT_EQ(onPhone(share.request()), "WAIT " + share.key.toStdString());
    }

    test::ManualClock clock;
};

constexpr std::uint16_t getPartialObject64 = 0x95C1;
const QString waitingWords = QStringLiteral("incomplete, the phone is still writing");

bool FaultyShare::pass(int round, bool faultyFirstByName) {
    const Fault fault = GetParam();
    const bool growing = fault != Fault::badStamp;
    // The one at fault is large enough that it grows while the read is under way at the capped
    // rate, and larger than the others, which its growth waits for.
    const int size = growing ? 8 << 20 : 300'000;
    Shared one{QStringLiteral("0000000000000000000000000000000%1").arg(round),
               QStringLiteral("one.bin"), noise(faultyFirstByName ? size : 300'000, 10 + round)};
    Shared two{QStringLiteral("1111111111111111111111111111111%1").arg(round),
               QStringLiteral("two.bin"), noise(faultyFirstByName ? 300'000 : size, 20 + round)};
    const Shared third{QStringLiteral("2222222222222222222222222222222%1").arg(round),
                       QStringLiteral("three.jpg"), noise(80'000, 30 + round)};
    Shared& faulty = faultyFirstByName ? one : two;
    const Shared& good = faultyFirstByName ? two : one;
    const auto share = [](const Shared& shared, const std::string& bytes) {
        return std::pair{shared.file(), bytes};
    };
    std::string listed = faulty.content;
    if (fault == Fault::badStamp)
        listed = noise(size, 99);
    else
        listed = faulty.content.substr(0, fault == Fault::grownWhileRead ? size / 2 : size / 4);

    phoneName = "phone" + std::to_string(round);
    rig::PhoneOptions options;
    options.name = phoneName;
    options.files = {share(good, good.content),
                     share(faulty, listed),
                     {good.request(), "WAIT " + good.key.toStdString()},
                     {faulty.request(), "WAIT " + faulty.key.toStdString()},
                     {"Download/Ferrily/DSV_7_1.txt", "12345678"}};
    if (growing)
        options.bytesPerSecond = 4 << 20;
    // The companion app writes on while the first read is under way: once more of the faulty
    // share is in than the others have, at a quarter of a second or more before its end.
    std::atomic<bool> grown = false;
    std::thread writer;
    if (growing) {
        writer = std::thread([&, mark = std::size_t{400'000}] {
            while (!grown) {
                for (const QFileInfo& part : QDir(received).entryInfoList(
                         {QStringLiteral(".ferrily-*")}, QDir::Files | QDir::Hidden)) {
                    if (static_cast<std::size_t>(part.size()) > mark) {
                        std::ofstream(storage(faulty.file()), std::ios::binary | std::ios::app)
                            << faulty.content.substr(listed.size(), fault == Fault::grownWhileRead
                                                                        ? std::string::npos
                                                                        : size / 2);
                        grown = true;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    QStringList read;
    plugInPhone(options, [&](Model& made) {
        QObject::connect(&made, &Model::changed, &made, [&] {
            for (const QString& name : {one.name, two.name}) {
                if (!read.contains(name) && made.runs().transfer().contains(name))
                    read.append(name);
            }
        });
    });
    // The connection's own check has delivered; a tick finds nothing more to do.
    tick();
    if (growing) {
        EXPECT_TRUE(grown) << "the copy ended before the share grew";
        grown = true;
        writer.join();
    }
    EXPECT_EQ(read.size(), 2) << "both shares were read in the first check";
    expectDelivered(good);
    expectNotDelivered(faulty);
    EXPECT_FALSE(model->receiving().failedInbox()) << "one share's fault paused receiving";
    EXPECT_TRUE(model->runs().notice().startsWith(QStringLiteral("1 file copied")))
        << model->runs().notice().toStdString();
    EXPECT_TRUE(model->runs().notice().contains(u'“' + faulty.name + u'”'))
        << model->runs().notice().toStdString();
    if (growing) {
        EXPECT_TRUE(model->runs().notice().contains(waitingWords))
            << model->runs().notice().toStdString();
        EXPECT_FALSE(model->runs().problem());
    } else {
        EXPECT_TRUE(model->runs().notice().contains(QStringLiteral("couldn’t be received")))
            << model->runs().notice().toStdString();
        EXPECT_TRUE(model->runs().problem());
    }

    // A third share after the fault, while the faulty one is still being written.
    {
        std::ofstream(storage(third.file()), std::ios::binary) << third.content;
        std::ofstream(storage(third.request()), std::ios::binary)
            << "WAIT " + third.key.toStdString();
    }
    if (fault == Fault::growingAcrossScans) {
        std::ofstream(storage(faulty.file()), std::ios::binary | std::ios::app)
            << faulty.content.substr(size / 4 * 3, size / 8);
    }
    clock.advance(1.5);
    const long long before = rig::VirtualRig::requests(getPartialObject64);
    tick();
    expectDelivered(third);
    if (fault == Fault::growingAcrossScans) {
        expectNotDelivered(faulty);
        // One piece for the third share, and the confirmation's read of its request before
        // and after the edit.
        EXPECT_EQ(rig::VirtualRig::requests(getPartialObject64) - before, 3)
            << "only the third share was read";
        std::ofstream(storage(faulty.file()), std::ios::binary | std::ios::trunc) << faulty.content;
        const long long growingRead = rig::VirtualRig::requests(getPartialObject64);
        clock.advance(1.5);
        tick();
        expectNotDelivered(faulty);
        EXPECT_EQ(rig::VirtualRig::requests(getPartialObject64), growingRead)
            << "a share seen growing since the last scan is not read";
        clock.advance(1.5);
        tick();
    }
    if (growing) {
        // Delivered at the first scan that saw it unchanged, without the user's help.
        expectDelivered(faulty);
    } else {
        expectNotDelivered(faulty);
        // Not read again by the connection's own checks, only when the user asks.
        const long long idle = rig::VirtualRig::requests(getPartialObject64);
        clock.advance(1.5);
        tick();
        EXPECT_EQ(rig::VirtualRig::requests(getPartialObject64), idle)
            << "a share that failed its stamp was read again automatically";
        press();
        EXPECT_GT(rig::VirtualRig::requests(getPartialObject64), idle) << "the user's retry";
        expectNotDelivered(faulty);
        EXPECT_TRUE(model->runs().notice().contains(u'“' + faulty.name + u'”'))
            << model->runs().notice().toStdString();
        EXPECT_FALSE(model->receiving().failedInbox());
    }
    expectDelivered(good);
    expectDelivered(third);

    const bool faultyReadFirst = !read.isEmpty() && read.first() == faulty.name;
    model.reset();
    rig.phone(phoneName).unplug();
    return faultyReadFirst;
}

} // namespace

// Whichever of two shares the phone lists first, the one at fault holds back neither the other
// nor a third shared after it; one still being written arrives once it is finished.
TEST_P(FaultyShare, HoldsBackNoOtherShare) {
    std::set<bool> faultyReadFirst;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        settings.setReceipts({});
        QDir(received).removeRecursively();
        QDir().mkpath(received);
        faultyReadFirst.insert(pass(round, round == 0));
    }
    EXPECT_EQ(faultyReadFirst.size(), 2U) << "both listing orders";
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultyShare,
                         ::testing::Values(Fault::badStamp, Fault::grownWhileRead,
                                           Fault::growingAcrossScans),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             switch (info.param) {
                             case Fault::badStamp:
                                 return std::string("BadStamp");
                             case Fault::grownWhileRead:
                                 return std::string("GrownWhileRead");
                             case Fault::growingAcrossScans:
                                 return std::string("GrowingAcrossScans");
                             }
                             return std::string();
                         });
