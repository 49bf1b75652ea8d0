// The photo import through the real libmtp against the virtual phone: what is new, what is
// already here, and imports that stop or are cut off and go on later.
#include "model/model.h"
#include "model/settings.h"
#include "phone/bundle.h"
#include "phone/job.h"
#include "phone/mtp_phone.h"
#include "phone/sysfs_bus.h"
#include "tests/rig/virtual_phone.h"
#include "tests/shares/mounted_image.h"
#include "tests/support/test_support.h"
#include "transfer/byte_count.h"
#include "transfer/import_record.h"
#include "transfer/resumable.h"
#include "transfer/sleep_guard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <filesystem>

using namespace ferrily;
using namespace ferrily::test;
namespace fs = std::filesystem;

namespace {

QStringList names(std::initializer_list<const char*> list) {
    QStringList all;
    for (const char* name : list)
        all.append(QString::fromUtf8(name));
    return all;
}

const QString stopped = QStringLiteral("Copy stopped. Completed files were kept.");
// 2026-03-01 12:00 UTC; each photo is a day newer than the one before.
constexpr qint64 firstDay = 1772366400;
constexpr qint64 day = 24 * 3600;

std::string noise(qsizetype size, quint32 seed) {
    std::string bytes(static_cast<size_t>(size), '\0');
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray sha(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Sha256);
}

QByteArray shaOf(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&in);
    return hash.result();
}

// One file on the phone: its path below the storage, its bytes and its date.
struct Photo {
    std::string path;
    std::string bytes;
    qint64 modified;
};

class ImportRigTest : public ::testing::Test {
protected:
    ImportRigTest()
        : settings(dir.filePath(QStringLiteral("settings.ini")))
        , pictures(dir.filePath(QStringLiteral("Pictures")))
        , records(dir.filePath(QStringLiteral("records"))) {
        QDir().mkpath(pictures);
        settings.setImportFolder(pictures);
        Settings::standard().useFile(dir.filePath(QStringLiteral("standard.ini")));
        Bundle::setResources(dir.filePath(QStringLiteral("res")));
        SleepGuard::useBus(QStringLiteral("ferrily-test-no-bus"));
        useResumableIndex(dir.filePath(QStringLiteral("resumable-folders.json")));
        ImportRecord::useFolder(records);
    }
    ~ImportRigTest() override {
        model.reset();
        ImportRecord::useFolder({});
        useResumableIndex({});
        SleepGuard::useBus({});
        Bundle::setResources({});
        Settings::standard().useFile({});
    }

    // count photos of about size bytes in DCIM/Camera, a day apart, newest last, named from
    // first on.
    static std::vector<Photo> camera(int count, int first = 1, qsizetype size = 40000) {
        std::vector<Photo> photos;
        for (int i = first; i < first + count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "DCIM/Camera/IMG_%04d.jpg", i);
            photos.push_back({name, noise(size + i * 4, quint32(i)), firstDay + i * day});
        }
        return photos;
    }

    void put(const Photo& photo) {
        const fs::path path = rig.phone().storage() / photo.path;
        fs::create_directories(path.parent_path());
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(photo.bytes.data(), 1, photo.bytes.size(), out);
        std::fclose(out);
        const QString file = QString::fromStdString(path.string());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(photo.modified, Qt::UTC),
                                  QFileDevice::FileModificationTime));
    }

    void plugIn(const std::vector<Photo>& photos, rig::PhoneOptions options = {}) {
        options.files.emplace("Download/a.txt", "a");
        rig.plug(options);
        for (const Photo& photo : photos)
            put(photo);
        open();
    }

    void open() {
        model = std::make_unique<Model>(
            settings, bus,
            [](const USBLink& link, bool recover) -> std::unique_ptr<Phone> {
                return MTPPhone::openPhone(link, recover);
            },
            [](std::function<void()>) { return std::shared_ptr<void>(); });
        showPhone();
    }

    // Connected, with the first listing and the import's count done: nothing was browsed.
    void showPhone() {
        ASSERT_TRUE(waitUntil(
            [&] {
                model->connection().poll();
                settle(model->lane());
                return model->importing().count().has_value();
            },
            20000))
            << model->connection().hint().toStdString();
    }

    // The phone as a new session finds it, after the files on it changed.
    void replug() {
        rig.phone().setUnplugAfter(-1);
        rig.phone().replug();
        showPhone();
    }

    int count() const { return model->importing().count().value_or(-1); }

    // Every file and folder of the phone's storage with its size and date.
    QStringList storageState() {
        QStringList state;
        for (const auto& entry : fs::recursive_directory_iterator(rig.phone().storage())) {
            state.append(QString::fromStdString(entry.path().string()) + u' ' +
                         QString::number(entry.is_regular_file() ? entry.file_size() : 0) + u' ' +
                         QString::number(entry.last_write_time().time_since_epoch().count()));
        }
        state.sort();
        return state;
    }

    // One import, to its end.
    void import() {
        model->importing().start();
        ASSERT_TRUE(waitUntil(
            [&] {
                settle(model->lane());
                return !model->runs().busy();
            },
            60000));
        settle(model->lane());
    }

    // The visible files below the import folder, as paths relative to it.
    QStringList imported(const QString& folder = {}) const {
        const QString root = folder.isEmpty() ? pictures : folder;
        QStringList files;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(root).relativeFilePath(it.next()));
        files.sort();
        return files;
    }
    QStringList hidden(const QString& folder) const {
        return QDir(folder)
            .entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot)
            .filter(QRegularExpression(QStringLiteral("^\\.")));
    }

    ImportRecord record() const { return ImportRecord::load(model->importing().recordFile()); }

    QString notice() const { return model->runs().notice(); }

    rig::VirtualRig rig;
    QTemporaryDir dir;
    Settings settings;
    QString pictures;
    QString records;
    SysfsBus bus;
    std::unique_ptr<Model> model;
};

quint64 bytesOf(const std::vector<Photo>& photos) {
    quint64 total = 0;
    for (const Photo& photo : photos)
        total += photo.bytes.size();
    return total;
}

} // namespace

// The first import takes every photo and video of the sources, and nothing else; the next takes
// nothing; after three new photos, it takes those three.
TEST_F(ImportRigTest, TakesEverythingThenNothingThenOnlyWhatIsNew) {
    std::vector<Photo> photos = camera(4);
    photos.push_back({"Pictures/Screenshots/Screen.png", noise(3000, 50), firstDay + 9 * day});
    photos.push_back({"Movies/Clip.mp4", noise(90000, 51), firstDay + 10 * day});
    // Not photos, or hidden: never offered.
    photos.push_back({"DCIM/notes.txt", "not a photo", firstDay});
    photos.push_back({"DCIM/.thumbnails/IMG_0001.jpg", noise(100, 52), firstDay});
    // Outside the sources.
    photos.push_back({"Download/Elsewhere.jpg", noise(500, 53), firstDay});
    plugIn(photos);

    ASSERT_EQ(count(), 6);
    EXPECT_EQ(model->importing().offer(), QStringLiteral("Import 6 new photos and videos…"));
    const std::vector<Photo> taken(photos.begin(), photos.begin() + 6);
    EXPECT_EQ(model->importing().bytes(), bytesOf(taken));
    EXPECT_EQ(model->importing().oldest(), QDateTime::fromSecsSinceEpoch(firstDay + day));
    EXPECT_EQ(model->importing().newest(), QDateTime::fromSecsSinceEpoch(firstDay + 10 * day));

    const QStringList before = storageState();
    import();
    EXPECT_EQ(storageState(), before) << "an import changes nothing on the phone";
    EXPECT_FALSE(model->runs().problem()) << notice().toStdString();
    EXPECT_EQ(notice(), QStringLiteral("6 photos and videos imported") + separator +
                            byteCount(bytesOf(taken)) + separator + QDir(pictures).dirName());
    EXPECT_EQ(imported(), (names({"Clip.mp4", "IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg",
                                  "IMG_0004.jpg", "Screen.png"})));
    for (const Photo& photo : taken) {
        const QString name = QFileInfo(QString::fromStdString(photo.path)).fileName();
        EXPECT_EQ(shaOf(pictures + u'/' + name), sha(photo.bytes)) << name.toStdString();
        EXPECT_EQ(QFileInfo(pictures + u'/' + name).lastModified().toSecsSinceEpoch(),
                  photo.modified);
    }
    const ImportRecord kept = record();
    ASSERT_EQ(kept.state(), ImportRecord::State::read);
    ASSERT_EQ(kept.entries().size(), 6);
    // Oldest first.
    EXPECT_EQ(kept.entries().first().name, QStringLiteral("IMG_0001.jpg"));
    EXPECT_EQ(kept.entries().first().folder, (names({"DCIM", "Camera"})));
    EXPECT_EQ(kept.entries().first().local, pictures + QStringLiteral("/IMG_0001.jpg"));
    EXPECT_EQ(kept.entries().first().sha256, sha(photos[0].bytes));
    EXPECT_EQ(kept.entries().last().name, QStringLiteral("Clip.mp4"));
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(model->importing().offer().isEmpty());

    // Right after: nothing new, said so, nothing copied.
    import();
    EXPECT_EQ(notice(), QStringLiteral("No new photos or videos on Pixel 7"));
    EXPECT_EQ(imported().size(), 6);

    // Three photos taken since, seen at the next connection.
    for (const Photo& photo : camera(3, 5))
        put(photo);
    replug();
    ASSERT_EQ(count(), 3);
    import();
    EXPECT_EQ(notice(), QStringLiteral("3 photos and videos imported") + separator +
                            byteCount(bytesOf(camera(3, 5))) + separator +
                            QStringLiteral("6 were already here") + separator +
                            QDir(pictures).dirName());
    EXPECT_EQ(imported().size(), 9);
    EXPECT_EQ(record().entries().size(), 9);
    EXPECT_EQ(count(), 0);
}

// A file of the same size and content already in the import folder, under another name, is not
// copied again and is recorded as that file; one of the same size but other content, under the
// same name, is copied beside it under a numbered name.
TEST_F(ImportRigTest, WhatTheFolderAlreadyHoldsIsRecordedNotCopied) {
    const std::vector<Photo> photos = camera(3);
    writeFile(pictures + QStringLiteral("/Holiday/beach.jpg"),
              QByteArray::fromStdString(photos[1].bytes));
    std::string other = photos[2].bytes;
    other[10] ^= 1;
    writeFile(pictures + QStringLiteral("/IMG_0003.jpg"), QByteArray::fromStdString(other));
    plugIn(photos);

    ASSERT_EQ(count(), 3);
    import();
    EXPECT_EQ(notice(), QStringLiteral("2 photos and videos imported") + separator +
                            byteCount(photos[0].bytes.size() + photos[2].bytes.size()) + separator +
                            QStringLiteral("1 was already here") + separator +
                            QDir(pictures).dirName());
    EXPECT_EQ(imported(),
              (names({"Holiday/beach.jpg", "IMG_0001.jpg", "IMG_0003 (2).jpg", "IMG_0003.jpg"})));
    EXPECT_EQ(shaOf(pictures + QStringLiteral("/IMG_0003 (2).jpg")), sha(photos[2].bytes));
    EXPECT_TRUE(hidden(pictures).isEmpty()) << hidden(pictures).join(u' ').toStdString();
    const ImportRecord kept = record();
    ASSERT_EQ(kept.entries().size(), 3);
    EXPECT_EQ(kept.entries()[1].name, QStringLiteral("IMG_0002.jpg"));
    EXPECT_EQ(kept.entries()[1].local, pictures + QStringLiteral("/Holiday/beach.jpg"));
    EXPECT_EQ(kept.entries()[1].sha256, sha(photos[1].bytes));
    EXPECT_EQ(count(), 0);
}

// A photo renamed and moved on the phone, with its size and date, is read once to compare its
// content, and is not copied again.
TEST_F(ImportRigTest, APhotoRenamedOnThePhoneIsNotImportedAgain) {
    std::vector<Photo> photos = camera(3);
    plugIn(photos);
    import();
    ASSERT_EQ(imported().size(), 3);

    const fs::path storage = rig.phone().storage();
    fs::create_directories(storage / "Pictures/Best");
    fs::rename(storage / photos[0].path, storage / "Pictures/Best/Beach.jpg");
    // Same name and size, other content and date: a new photo.
    Photo changed = photos[1];
    changed.bytes[0] ^= 1;
    changed.modified += 60;
    put(changed);
    replug();
    // Neither is known by its place; the import finds out which one it has already.
    ASSERT_EQ(count(), 2);
    import();
    // IMG_0003.jpg by its place, Beach.jpg by its content.
    EXPECT_EQ(notice(), QStringLiteral("1 photo or video imported") + separator +
                            byteCount(changed.bytes.size()) + separator +
                            QStringLiteral("2 were already here") + separator +
                            QDir(pictures).dirName());
    EXPECT_EQ(imported(),
              (names({"IMG_0001.jpg", "IMG_0002 (2).jpg", "IMG_0002.jpg", "IMG_0003.jpg"})));
    const ImportRecord kept = record();
    ASSERT_EQ(kept.entries().size(), 5);
    bool beach = false;
    for (const Imported& entry : kept.entries()) {
        if (entry.name == QStringLiteral("Beach.jpg")) {
            beach = true;
            EXPECT_EQ(entry.folder, (names({"Pictures", "Best"})));
            EXPECT_EQ(entry.local, pictures + QStringLiteral("/IMG_0001.jpg"));
        }
    }
    EXPECT_TRUE(beach);
    EXPECT_EQ(count(), 0);
}

// Two phones with the same file names each have their own record: the second phone's photos are
// new, and kept beside the first one's under numbered names.
TEST_F(ImportRigTest, TwoPhonesWithTheSameNamesDoNotConfuseEachOther) {
    const std::vector<Photo> first = camera(2);
    plugIn(first);
    import();
    const QString firstRecord = model->importing().recordFile();
    rig.phone().unplug();
    model.reset();

    rig::PhoneOptions other;
    other.name = "other";
    other.serial = "FERRILY0002";
    other.files.emplace("Download/a.txt", "a");
    std::vector<Photo> second = camera(2);
    for (Photo& photo : second)
        photo.bytes[0] ^= 1;
    rig.plug(other);
    for (const Photo& photo : second) {
        const fs::path path = rig.phone("other").storage() / photo.path;
        fs::create_directories(path.parent_path());
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(photo.bytes.data(), 1, photo.bytes.size(), out);
        std::fclose(out);
    }
    open();
    EXPECT_NE(model->importing().recordFile(), firstRecord);
    ASSERT_EQ(count(), 2);
    import();
    EXPECT_EQ(imported(),
              (names({"IMG_0001 (2).jpg", "IMG_0001.jpg", "IMG_0002 (2).jpg", "IMG_0002.jpg"})));
    EXPECT_EQ(shaOf(pictures + QStringLiteral("/IMG_0001 (2).jpg")), sha(second[0].bytes));
    EXPECT_EQ(ImportRecord::load(firstRecord).entries().size(), 2);
    EXPECT_EQ(record().entries().size(), 2);
}

// A record that cannot be read is set aside with a notice of its own, and the import still copies
// nothing twice: the folder's check finds every photo already there.
TEST_F(ImportRigTest, ADamagedRecordIsSetAsideAndNothingIsCopiedTwice) {
    const std::vector<Photo> photos = camera(3);
    plugIn(photos);
    import();
    const QString file = model->importing().recordFile();
    QByteArray text = readFile(file);
    text.replace("DCIM", "DC\tIM");
    writeFile(file, text);
    replug();

    EXPECT_TRUE(model->runs().problem());
    EXPECT_EQ(notice(),
              QStringLiteral("The record of earlier imports from Pixel 7 couldn’t be read "
                             "and was set aside. Photos already in the import folder "
                             "are still skipped."));
    EXPECT_FALSE(QFileInfo::exists(file));
    const QStringList aside =
        QDir(records).entryList({QStringLiteral("*.unreadable")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(records + u'/' + aside.first()), text);
    ASSERT_EQ(count(), 3);

    import();
    EXPECT_EQ(notice(), QStringLiteral("No new photos or videos on Pixel 7") + separator +
                            QStringLiteral("3 were already here") + separator +
                            QDir(pictures).dirName());
    EXPECT_EQ(imported().size(), 3);
    EXPECT_EQ(record().entries().size(), 3);
    EXPECT_EQ(count(), 0);
}

// Stopped halfway, an import keeps the oldest photos it finished; the next takes the rest.
TEST_F(ImportRigTest, AStoppedImportLeavesTheOldestAndTheNextTakesTheRest) {
    const std::vector<Photo> photos = camera(6, 1, 400000);
    rig::PhoneOptions slow;
    slow.bytesPerSecond = 1000 * 1000;
    plugIn(photos, slow);
    ASSERT_EQ(count(), 6);

    model->importing().start();
    ASSERT_TRUE(waitUntil([&] { return imported().size() >= 2; }, 30000));
    model->runs().stopRuns();
    ASSERT_TRUE(waitUntil(
        [&] {
            settle(model->lane());
            return !model->runs().busy();
        },
        30000));
    settle(model->lane());
    EXPECT_EQ(notice(), stopped);
    const QStringList first = imported();
    ASSERT_GE(first.size(), 2);
    ASSERT_LT(first.size(), 6);
    // Everything up to one date.
    for (qsizetype i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], QStringLiteral("IMG_%1.jpg").arg(i + 1, 4, 10, QChar(u'0')));
    EXPECT_TRUE(hidden(pictures).isEmpty()) << hidden(pictures).join(u' ').toStdString();
    EXPECT_EQ(record().entries().size(), first.size());
    EXPECT_EQ(count(), 6 - first.size());

    import();
    EXPECT_FALSE(model->runs().problem()) << notice().toStdString();
    EXPECT_EQ(imported().size(), 6);
    EXPECT_EQ(record().entries().size(), 6);
    EXPECT_EQ(count(), 0);
}

// A large video cut off by the cable goes on from what arrived, after the phone is back.
TEST_F(ImportRigTest, AVideoCutOffByTheCableGoesOnAfterAReplug) {
    constexpr qsizetype large = 80 * 1024 * 1024;
    std::vector<Photo> photos = camera(1);
    photos.push_back({"Movies/Long.mp4", noise(large, 9), firstDay + 5 * day});
    rig::PhoneOptions cut;
    cut.unplugAfterBytes = large / 2;
    plugIn(photos, cut);
    ASSERT_EQ(count(), 2);

    import();
    EXPECT_TRUE(model->runs().problem());
    EXPECT_EQ(imported(), names({"IMG_0001.jpg"}));
    // The kept beginning and its record.
    EXPECT_EQ(hidden(pictures).size(), 2) << hidden(pictures).join(u' ').toStdString();

    replug();
    ASSERT_EQ(count(), 1);
    import();
    EXPECT_FALSE(model->runs().problem()) << notice().toStdString();
    EXPECT_EQ(notice(), QStringLiteral("1 photo or video imported") + separator + byteCount(large) +
                            separator + QStringLiteral("1 was already here") + separator +
                            QStringLiteral("Resumed where the last copy stopped") + separator +
                            QDir(pictures).dirName());
    EXPECT_EQ(imported(), (names({"IMG_0001.jpg", "Long.mp4"})));
    EXPECT_EQ(shaOf(pictures + QStringLiteral("/Long.mp4")), sha(photos[1].bytes));
    EXPECT_TRUE(hidden(pictures).isEmpty()) << hidden(pictures).join(u' ').toStdString();
    const ImportRecord kept = record();
    ASSERT_EQ(kept.entries().size(), 2);
    // The digest covers the kept beginning too.
    EXPECT_EQ(kept.entries().last().sha256, sha(photos[1].bytes));
}

// Into month folders on a FAT drive, which has neither links nor the no-replace rename, and keeps
// dates to two seconds.
TEST_F(ImportRigTest, IntoMonthFoldersOnAFatDrive) {
    MountedImage fat(MountedImage::Kind::fat);
    if (!fat.problem().isEmpty())
        GTEST_SKIP() << fat.problem().toStdString();
    settings.setImportFolder(fat.path() + QStringLiteral("/Photos"));
    settings.setImportByMonth(true);
    std::vector<Photo> photos = camera(2);
    photos[1].modified += 40 * day;
    plugIn(photos);
    ASSERT_EQ(count(), 2);
    import();
    EXPECT_FALSE(model->runs().problem()) << notice().toStdString();
    const QString root = fat.path() + QStringLiteral("/Photos");
    const auto month = [](qint64 seconds) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
        return local.toString(QStringLiteral("yyyy/yyyy-MM"));
    };
    EXPECT_EQ(imported(root),
              (QStringList{month(photos[0].modified) + QStringLiteral("/IMG_0001.jpg"),
                           month(photos[1].modified) + QStringLiteral("/IMG_0002.jpg")}));
    EXPECT_EQ(shaOf(root + u'/' + month(photos[1].modified) + QStringLiteral("/IMG_0002.jpg")),
              sha(photos[1].bytes));
    import();
    EXPECT_EQ(notice(), QStringLiteral("No new photos or videos on Pixel 7"));
    EXPECT_EQ(imported(root).size(), 2);
}

// The count follows the phone: a photo taken while connected counts once its folder is listed
// again, without an import or a new connection.
TEST_F(ImportRigTest, ANewPhotoCountsAtTheNextListingOfItsFolder) {
    plugIn(camera(2));
    import();
    ASSERT_EQ(count(), 0);
    put(camera(1, 3).front());
    model->browsing().browse(std::nullopt, Place::camera, false, false);
    ASSERT_TRUE(waitUntil(
        [&] {
            settle(model->lane());
            return count() == 1;
        },
        20000))
        << count();
    EXPECT_EQ(model->importing().offer(), QStringLiteral("Import 1 new photo or video…"));
}
