// Interrupted large saves that go on where they stopped, through the real libmtp against a
// virtual phone that is unplugged in the middle of a copy.
#include "model/model.h"
#include "model/settings.h"
#include "phone/bundle.h"
#include "phone/mtp_phone.h"
#include "phone/sysfs_bus.h"
#include "shares/share.h"
#include "tests/rig/virtual_phone.h"
#include "tests/support/test_support.h"
#include "transfer/resumable.h"
#include "transfer/sleep_guard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sys/xattr.h>
#include <utime.h>

using namespace ferrily;
using namespace ferrily::test;
namespace fs = std::filesystem;

namespace {

constexpr quint64 big = 200ull * 1000 * 1000;
// Past the threshold, for the cases that only need to show where a copy starts.
constexpr quint64 middling = 80ull * 1024 * 1024;
constexpr quint64 piece = 2 * 1024 * 1024;
const QString stopped = QStringLiteral("Copy stopped. Completed files were kept.");
const QString resumed = QStringLiteral("Resumed where the last copy stopped");

// Writes size bytes of seeded noise in pieces, and gives their SHA-256.
QByteArray writeNoise(const fs::path& path, quint64 size, quint32 seed) {
    fs::create_directories(path.parent_path());
    QFile file(QString::fromStdString(path.string()));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QRandomGenerator random(seed);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<quint32> words(256 * 1024);
    for (quint64 left = size; left > 0;) {
        random.fillRange(words.data(), static_cast<qsizetype>(words.size()));
        const auto now = static_cast<qsizetype>(std::min<quint64>(left, words.size() * 4));
        const QByteArrayView bytes(reinterpret_cast<const char*>(words.data()), now);
        hash.addData(bytes);
        EXPECT_EQ(file.write(bytes.data(), now), now);
        left -= static_cast<quint64>(now);
    }
    return hash.result();
}

QByteArray digestOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// The partial reads this process asked of any phone, in either form.
long long pieces() {
    return rig::VirtualRig::requests(0x95C1) + rig::VirtualRig::requests(0x101B);
}

class ResumeRigTest : public ::testing::Test {
protected:
    ResumeRigTest()
        : settings(dir.filePath(QStringLiteral("settings.ini")))
        , received(dir.filePath(QStringLiteral("Received"))) {
        QDir().mkpath(received);
        settings.setReceiveFolder(received);
        Settings::standard().useFile(dir.filePath(QStringLiteral("standard.ini")));
        Bundle::setResources(dir.filePath(QStringLiteral("res")));
        SleepGuard::useBus(QStringLiteral("ferrily-test-no-bus"));
        useResumableIndex(dir.filePath(QStringLiteral("resumable-folders.json")));
    }
    ~ResumeRigTest() override {
        model.reset();
        useResumableIndex({});
        SleepGuard::useBus({});
        Bundle::setResources({});
        Settings::standard().useFile({});
    }

    // A phone whose Download folder holds big.bin of size bytes, unplugged once that many bulk
    // bytes have passed (-1: never), and a model that shows it.
    void plugIn(quint64 size, std::int64_t unplugAfter,
                std::map<std::string, std::string> files = {}) {
        rig::PhoneOptions options;
        files.emplace("Download/a.txt", "a");
        options.files = std::move(files);
        options.unplugAfterBytes = unplugAfter;
        options.usbSerial = usbSerial;
        rig.plug(options);
        content = writeNoise(storage("Download/big.bin"), size, 7);
        open();
    }

    void open(bool show = true) {
        model = std::make_unique<Model>(
            settings, bus,
            [](const USBLink& link, bool recover) -> std::unique_ptr<Phone> {
                return MTPPhone::openPhone(link, recover);
            },
            [](std::function<void()>) { return std::shared_ptr<void>(); });
        if (show)
            showPhone();
    }

    void showPhone() {
        ASSERT_TRUE(waitUntil(
            [&] {
                model->connection().poll();
                settle(model->lane());
                return model->connection().info().has_value() &&
                       !model->browsing().rows().isEmpty();
            },
            20000))
            << model->connection().hint().toStdString();
    }

    // The cable is back in: the phone enumerates anew and never goes away by itself again.
    void replug() {
        rig.phone().setUnplugAfter(-1);
        rig.phone().replug();
        showPhone();
    }

    // Saves one file of the shown folder into the receiving folder, as the user's Save does.
    void save(const QString& name = QStringLiteral("big.bin")) {
        for (const Item& row : model->browsing().rows()) {
            if (row.name == name)
                model->browsing().setSelected({row.id});
        }
        ASSERT_EQ(model->browsing().selectedItems().size(), 1);
        model->runs().saveSelection();
        settle(model->lane());
    }

    // The pieces read by one save.
    long long saveCounting(const QString& name = QStringLiteral("big.bin")) {
        const long long before = pieces();
        save(name);
        return pieces() - before;
    }

    // The hidden entries of the receiving folder.
    QStringList hidden() const {
        return QDir(received)
            .entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot)
            .filter(QStringLiteral(".ferrily"));
    }
    std::optional<Kept> record() const {
        for (const QString& name : hidden()) {
            if (resumableFile(name) == ResumableFile::record)
                return parseRecord(readFile(received + u'/' + name));
        }
        return std::nullopt;
    }

    fs::path storage(const std::string& path) { return rig.phone().storage() / path; }
    QString landed() const { return received + QStringLiteral("/big.bin"); }

    rig::VirtualRig rig;
    QTemporaryDir dir;
    Settings settings;
    QString received;
    SysfsBus bus;
    std::unique_ptr<Model> model;
    QByteArray content;
    // The USB serial of the phone plugIn plugs, where it differs from its MTP serial.
    std::string usbSerial;
};

// All of a file's pieces, and the share of them a copy kept at about 30 % still needs.
long long whole(quint64 size) {
    return static_cast<long long>((size + piece - 1) / piece);
}

} // namespace

TEST_F(ResumeRigTest, ACopyCutAtThirtyPercentGoesOnFromThereAfterAReplug) {
    plugIn(big, static_cast<std::int64_t>(big * 3 / 10));
    save();
    // The cable error, or the folder's reading after it that fails as well.
    EXPECT_TRUE(model->runs().problem());
    EXPECT_FALSE(QFileInfo::exists(landed()));
    ASSERT_EQ(hidden().size(), 2) << hidden().join(u' ').toStdString();
    const std::optional<Kept> kept = record();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->origin.name, QStringLiteral("big.bin"));
    EXPECT_EQ(kept->origin.folder, QStringList{QStringLiteral("Download")});
    EXPECT_EQ(kept->origin.size, big);
    EXPECT_TRUE(kept->origin.phone.startsWith(QStringLiteral("FERRILY0001/")))
        << kept->origin.phone.toStdString();
    EXPECT_GT(kept->bytes, big * 25 / 100);
    EXPECT_LE(kept->bytes, big * 3 / 10);

    replug();
    const long long read = saveCounting();
    EXPECT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
    EXPECT_EQ(model->runs().notice(), QStringLiteral("1 file copied   ·   200 MB   ·   ") +
                                          resumed + QStringLiteral("   ·   Received"));
    EXPECT_EQ(digestOf(landed()), content);
    EXPECT_EQ(read, whole(big - kept->bytes)) << "only the rest is read: about 70 %";
    EXPECT_EQ(hidden(), QStringList());
}

// A phone whose USB serial differs from its MTP serial (a Samsung) is the same phone to a kept
// copy: the record names it by its MTP serial, which is the phone's own, with its storage.
TEST_F(ResumeRigTest, APhoneWhoseUsbSerialDiffersIsTheSamePhoneAfterAReplug) {
    usbSerial = "RZ8N-USB-42";
    plugIn(big, static_cast<std::int64_t>(big * 3 / 10));
    save();
    const std::optional<Kept> kept = record();
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->origin.phone.startsWith(QStringLiteral("FERRILY0001/")))
        << kept->origin.phone.toStdString();

    replug();
    const long long read = saveCounting();
    EXPECT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
    EXPECT_EQ(digestOf(landed()), content);
    EXPECT_EQ(read, whole(big - kept->bytes)) << "only the rest is read";
}

TEST_F(ResumeRigTest, AKeptCopyOutlivesTheProgram) {
    plugIn(big, static_cast<std::int64_t>(big * 3 / 10));
    save();
    ASSERT_TRUE(record().has_value());
    const quint64 kept = record()->bytes;

    // Nothing of the first model's survives; only the files on disk.
    model.reset();
    rig.phone().setUnplugAfter(-1);
    rig.phone().replug();
    open();
    // The progress shows the kept bytes as done from the first report on.
    std::optional<double> first;
    QObject::connect(model.get(), &Model::changed, model.get(), [&] {
        if (!first && model->runs().fraction())
            first = model->runs().fraction();
    });
    const long long read = saveCounting();
    EXPECT_TRUE(model->runs().notice().contains(resumed)) << model->runs().notice().toStdString();
    EXPECT_EQ(digestOf(landed()), content);
    EXPECT_EQ(read, whole(big - kept));
    ASSERT_TRUE(first.has_value());
    EXPECT_GE(*first, static_cast<double>(kept) / static_cast<double>(big));
}

// The same name in the same folder, but another file: it is copied whole.
TEST_F(ResumeRigTest, AFileChangedOnThePhoneMeanwhileStartsOver) {
    const struct {
        const char* what;
        quint64 size;
        bool newDate;
    } rows[] = {{"another size", middling - 1000, false}, {"another date", middling, true}};
    plugIn(middling, -1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(landed());
        content = writeNoise(storage("Download/big.bin"), middling, 7);
        rig.phone().unplug();
        rig.phone().setUnplugAfter(static_cast<std::int64_t>(middling * 3 / 10));
        rig.phone().replug();
        showPhone();
        save();
        ASSERT_TRUE(record().has_value());

        content = writeNoise(storage("Download/big.bin"), row.size, 7);
        if (row.newDate) {
            const utimbuf times{1'600'000'000, 1'600'000'000};
            ASSERT_EQ(::utime(storage("Download/big.bin").c_str(), &times), 0);
        }
        replug();
        const long long read = saveCounting();
        EXPECT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
        EXPECT_FALSE(model->runs().notice().contains(resumed));
        EXPECT_EQ(digestOf(landed()), content);
        EXPECT_EQ(read, whole(row.size));
        EXPECT_EQ(hidden(), QStringList());
    }
}

TEST_F(ResumeRigTest, TheUsersStopKeepsNothingAndTheNextSaveStartsOver) {
    plugIn(big, -1);
    for (const Item& row : model->browsing().rows()) {
        if (row.name == QLatin1String("big.bin"))
            model->browsing().setSelected({row.id});
    }
    model->runs().saveSelection();
    ASSERT_TRUE(waitUntil([&] { return model->runs().fraction().value_or(0) >= 0.3; }, 60000));
    model->runs().stopRuns();
    settle(model->lane());
    EXPECT_EQ(model->runs().notice(), stopped);
    EXPECT_EQ(hidden(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(landed()));

    const long long read = saveCounting();
    EXPECT_FALSE(model->runs().notice().contains(resumed)) << model->runs().notice().toStdString();
    EXPECT_EQ(read, whole(big));
    EXPECT_EQ(digestOf(landed()), content);
}

TEST_F(ResumeRigTest, AnInterruptedShareGoesOnAndIsVerified) {
    const QString key = QStringLiteral("00112233445566778899aabbccddeeff");
    rig::PhoneOptions options;
    options.unplugAfterBytes = static_cast<std::int64_t>(big * 3 / 10);
    rig.plug(options);
    // The stamp is the first 12 bytes of the digest, which only the written bytes give.
    const fs::path staged = dir.filePath(QStringLiteral("staged.bin")).toStdString();
    content = writeNoise(staged, big, 11);
    const std::string share =
        "DS1_" + key.toStdString() + "_" + hex(content.left(12)).toStdString() + "_movie.mp4";
    fs::create_directories(storage("Download/Ferrily"));
    fs::rename(staged, storage("Download/Ferrily/" + share));
    writeFile(QString::fromStdString(storage("Download/Ferrily/DR4_" + key.toStdString() + ".txt")),
              (QStringLiteral("WAIT ") + key).toUtf8());
    // The connection's own check delivers the share, and the cable cuts it off.
    open(false);
    ASSERT_TRUE(waitUntil(
        [&] {
            model->connection().poll();
            settle(model->lane());
            return record().has_value();
        },
        60000));
    settle(model->lane());
    const QString movie = received + QStringLiteral("/movie.mp4");
    EXPECT_FALSE(QFileInfo::exists(movie));
    const quint64 kept = record()->bytes;
    EXPECT_EQ(record()->origin.folder,
              (QStringList{QStringLiteral("Download"), QStringLiteral("Ferrily")}));

    // The next connection's check goes on from the kept copy.
    const long long before = pieces();
    replug();
    ASSERT_TRUE(waitUntil(
        [&] {
            settle(model->lane());
            return QFileInfo::exists(movie);
        },
        60000));
    settle(model->lane());
    EXPECT_TRUE(model->runs().notice().contains(resumed)) << model->runs().notice().toStdString();
    EXPECT_EQ(digestOf(movie), content);
    char mark[128] = {};
    EXPECT_GT(::getxattr(QFile::encodeName(movie).constData(), "user.com.apple.quarantine", mark,
                         sizeof mark),
              0)
        << "verified and marked";
    EXPECT_EQ(settings.receipts(), QStringList{key});
    // Beside the rest of the share, the scan and the confirmation each read the 37-byte request
    // file with a partial read.
    EXPECT_GE(pieces() - before, whole(big - kept));
    EXPECT_LE(pieces() - before, whole(big - kept) + 2);
    EXPECT_EQ(hidden(), QStringList());
}

// Every way a kept copy can be unfit: the save copies the whole file and leaves nothing hidden.
TEST_F(ResumeRigTest, AKeptCopyThatDoesNotFitStartsOverCleanly) {
    plugIn(middling, static_cast<std::int64_t>(middling / 2));
    save();
    const std::optional<Kept> pristine = record();
    ASSERT_TRUE(pristine.has_value());
    const Resumable files(received, pristine->origin);
    const QString backup = dir.filePath(QStringLiteral("backup.part"));
    ASSERT_TRUE(QFile::copy(files.path(), backup));
    const QByteArray recordBytes = readFile(files.record());
    replug();

    const auto rewrite = [&](const std::function<void(Kept&)>& change) {
        Kept kept = *pristine;
        change(kept);
        writeFile(files.record(), recordText(kept));
    };
    const struct {
        const char* what;
        std::function<void()> fault;
        bool resumes;
    } rows[] = {
        {"a fit copy, to show the others would resume", [] {}, true},
        {"missing record", [&] { QFile::remove(files.record()); }, false},
        {"truncated record",
         [&] { writeFile(files.record(), recordBytes.left(recordBytes.size() / 2)); }, false},
        {"garbage", [&] { writeFile(files.record(), QByteArray(300, '\x7f')); }, false},
        {"wrong phone",
         [&] { rewrite([](Kept& k) { k.origin.phone = QStringLiteral("OTHER/1"); }); }, false},
        {"wrong size", [&] { rewrite([](Kept& k) { k.origin.size += 1; }); }, false},
        {"prefix shorter than recorded",
         [&] {
             ASSERT_TRUE(QFile::resize(files.path(), static_cast<qint64>(pristine->bytes) - 1));
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(landed());
        QFile::remove(files.path());
        ASSERT_TRUE(QFile::copy(backup, files.path()));
        writeFile(files.record(), recordBytes);
        row.fault();

        const long long read = saveCounting();
        EXPECT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
        EXPECT_EQ(model->runs().notice().contains(resumed), row.resumes)
            << model->runs().notice().toStdString();
        EXPECT_EQ(read, whole(row.resumes ? middling - pristine->bytes : middling));
        EXPECT_EQ(digestOf(landed()), content);
        EXPECT_EQ(hidden(), QStringList()) << hidden().join(u' ').toStdString();
    }
}

// The kept files lie in the user's folder between two runs, where anyone may have put something
// else at their names: whatever stands there, the copy arrives whole, nothing outside the
// receiving folder changes, and no pipe holds the phone.
TEST_F(ResumeRigTest, WhateverStandsAtTheKeptNamesTheCopyArrivesWholeAndNothingElseChanges) {
    using namespace std::chrono_literals;
    plugIn(middling, static_cast<std::int64_t>(middling / 2));
    save();
    const std::optional<Kept> pristine = record();
    ASSERT_TRUE(pristine.has_value());
    const Resumable files(received, pristine->origin);
    const QString backup = dir.filePath(QStringLiteral("backup.part"));
    ASSERT_TRUE(QFile::copy(files.path(), backup));
    const QByteArray recordBytes = readFile(files.record());
    // Outside the receiving folder, and holding exactly what the kept files hold, so that only
    // the checks can tell a link to them from the real thing.
    const QString outside = dir.filePath(QStringLiteral("outside/kept.part"));
    const QString outsideRecord = dir.filePath(QStringLiteral("outside/kept.record"));
    QDir().mkpath(dir.filePath(QStringLiteral("outside")));
    ASSERT_TRUE(QFile::copy(backup, outside));
    writeFile(outsideRecord, recordBytes);
    const QByteArray outsideDigest = digestOf(outside);
    replug();

    const auto sampleAt = [&](quint64 bytes) {
        const UniqueFd fd(::open(QFile::encodeName(backup).constData(), O_RDONLY | O_CLOEXEC));
        return sampleOf(fd.get(), bytes);
    };
    const auto rewrite = [&](const std::function<void(Kept&)>& change) {
        Kept kept = *pristine;
        change(kept);
        writeFile(files.record(), recordText(kept));
        return true;
    };
    const quint64 shorter = pristine->bytes - piece;
    struct Row {
        std::string what;
        std::function<bool(std::string*)> fault;
        // Where the copy goes on from; 0 for a fresh copy.
        quint64 from;
        // What the copy could not remove and leaves standing.
        QString left = {};
    };
    std::vector<Row> rows{
        {"the kept copy as it was, to show the others would resume",
         [](std::string*) { return true; }, pristine->bytes},
        {"garbage of the same size in the partial",
         [&](std::string*) {
             writeFile(files.path(), QByteArray(static_cast<qsizetype>(pristine->bytes), '\x5a'));
             return true;
         },
         0},
        {"another file of the same size renamed over the partial",
         [&](std::string*) {
             const QString other = received + QStringLiteral("/other.bin");
             writeNoise(other.toStdString(), pristine->bytes, 99);
             return ::rename(QFile::encodeName(other).constData(),
                             QFile::encodeName(files.path()).constData()) == 0;
         },
         0},
        {"sizes past 2^63",
         [&](std::string*) {
             return rewrite([](Kept& k) {
                 k.origin.size = (1ull << 63) + 1;
                 k.bytes = 1ull << 63;
             });
         },
         0},
        {"a count longer than the partial",
         [&](std::string*) { return rewrite([&](Kept& k) { k.bytes += 1; }); }, 0},
        {"a count shorter than the partial, with its own sample",
         [&](std::string*) {
             return rewrite([&](Kept& k) {
                 k.bytes = shorter;
                 k.sample = sampleAt(shorter);
             });
         },
         shorter},
        {"a count shorter than the partial, with the longer one's sample",
         [&](std::string*) { return rewrite([&](Kept& k) { k.bytes = shorter; }); }, 0},
        {"a record of nothing kept",
         [&](std::string*) {
             return rewrite([&](Kept& k) {
                 k.bytes = 0;
                 k.sample = sampleAt(0);
             });
         },
         0},
    };
    for (const Tamper how : everyTamper) {
        const bool folder = how == Tamper::folder;
        rows.push_back(
            {std::string(nameOf(how)) + " at the partial",
             [&, how](std::string* why) { return tamper(files.path(), how, outside, why); },
             how == Tamper::sparse ? pristine->bytes : 0,
             folder ? QFileInfo(files.path()).fileName() : QString()});
        rows.push_back(
            {std::string(nameOf(how)) + " at the record",
             [&, how](std::string* why) { return tamper(files.record(), how, outsideRecord, why); },
             0, folder ? QFileInfo(files.record()).fileName() : QString()});
    }

    const auto standing = [&] {
        return QDir(received)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .filter(QStringLiteral(".ferrily"));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const QString& path : {landed(), files.path(), files.record()})
            clear(path);
        ASSERT_TRUE(QFile::copy(backup, files.path()));
        writeFile(files.record(), recordBytes);
        std::string why;
        if (!row.fault(&why)) {
            if (why.empty())
                ADD_FAILURE() << "the fault could not be made";
            else
                std::cout << "skipped " << row.what << ": " << why << "\n";
            continue;
        }

        long long read = 0;
        {
            const PipeWatch watch({files.path(), files.record()}, 20s);
            read = saveCounting();
            EXPECT_FALSE(watch.fired()) << "the copy waited on a pipe";
        }
        EXPECT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
        EXPECT_EQ(model->runs().notice().contains(resumed), row.from > 0)
            << model->runs().notice().toStdString();
        EXPECT_EQ(read, whole(middling - row.from));
        EXPECT_EQ(digestOf(landed()), content);
        EXPECT_EQ(digestOf(outside), outsideDigest) << "a file outside the folder was written";
        EXPECT_EQ(QFileInfo(outside).size(), static_cast<qint64>(pristine->bytes));
        EXPECT_EQ(readFile(outsideRecord), recordBytes);
        EXPECT_EQ(standing(), row.left.isEmpty() ? QStringList() : QStringList{row.left});
    }
}

TEST_F(ResumeRigTest, ACopyFinishedInAnotherFolderRemovesTheKeptOne) {
    plugIn(middling, static_cast<std::int64_t>(middling / 2));
    save();
    ASSERT_EQ(hidden().size(), 2);
    replug();

    const QString elsewhere = dir.filePath(QStringLiteral("Elsewhere"));
    QDir().mkpath(elsewhere);
    model->preferences().setDestination(elsewhere);
    const long long read = saveCounting();
    EXPECT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
    EXPECT_EQ(read, whole(middling)) << "nothing kept there";
    EXPECT_EQ(digestOf(elsewhere + QStringLiteral("/big.bin")), content);
    EXPECT_EQ(hidden(), QStringList()) << "the kept copy in the first folder is gone";
}

// Without partial reads nothing could go on from a kept copy, so none is kept.
TEST_F(ResumeRigTest, APhoneWithoutPartialReadsKeepsNothing) {
    rig::PhoneOptions options;
    options.files = {{"Download/a.txt", "a"}};
    options.unplugAfterBytes = static_cast<std::int64_t>(middling / 2);
    options.android.wholeReadsOnly = true;
    rig.plug(options);
    content = writeNoise(storage("Download/big.bin"), middling, 3);
    open();
    save();
    EXPECT_TRUE(model->runs().problem());
    EXPECT_EQ(hidden(), QStringList());

    replug();
    save();
    EXPECT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
    EXPECT_EQ(digestOf(landed()), content);
}

// A drag out to the file manager writes its promised file by an exact copy.
TEST_F(ResumeRigTest, ACopyDraggedOutGoesOnToo) {
    plugIn(middling, static_cast<std::int64_t>(middling / 2));
    const auto promise = [&] {
        for (const Item& row : model->browsing().rows()) {
            if (row.name == QLatin1String("big.bin"))
                model->runs().promise({row}, {landed()}, Runs::Landing::target,
                                      model->connection().session(), nullptr);
        }
        settle(model->lane());
    };
    promise();
    ASSERT_TRUE(record().has_value());
    const quint64 kept = record()->bytes;

    replug();
    const long long before = pieces();
    promise();
    EXPECT_TRUE(model->runs().notice().contains(resumed)) << model->runs().notice().toStdString();
    EXPECT_EQ(pieces() - before, whole(middling - kept));
    EXPECT_EQ(digestOf(landed()), content);
    EXPECT_EQ(hidden(), QStringList());
}
