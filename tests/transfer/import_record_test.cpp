// The import record read as outside input, and what an import counts as new.
#include "tests/support/test_support.h"
#include "transfer/import_plan.h"
#include "transfer/import_record.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace ferrily;
using namespace ferrily::test;

namespace {

// Takes UTF-8 literals, so an expected order can be written as one short list and compared whole
// with a QStringList.
QStringList names(std::initializer_list<const char*> list) {
    QStringList all;
    for (const char* name : list)
        all.append(QString::fromUtf8(name));
    return all;
}

// The SHA-256 of a single byte: 32 raw bytes, the same on each run and different for each seed
// used here. It stands in for hashing a real photo.
QByteArray digest(char seed) {
    return QCryptographicHash::hash(QByteArray(1, seed), QCryptographicHash::Sha256);
}

// The digest is seeded from the first letter of the name, so entry("a.jpg") carries digest('a'),
// which the sameContent checks rely on. An empty name falls back to 'x', because at(0) needs at
// least one character.
Imported entry(const QString& name, quint64 size = 100, qint64 modified = 1772366400) {
    return {{QStringLiteral("DCIM"), QStringLiteral("Camera")},
            name,
            size,
            modified,
            QStringLiteral("/media/stick/Pictures/") + name,
            digest(name.isEmpty() ? 'x' : name.at(0).toLatin1())};
}

// The id is 1 for every item, so tests must tell items apart by folder, name, size or date. A
// modified of 0 stands for an item without a date: the plan test expects it last and left out of
// the oldest date.
Found found(const QStringList& folder, const QString& name, quint64 size, qint64 modified) {
    return {folder, Item{1, name, false, size, phoneTime(modified)}};
}

// toHex writes lower-case letters, 64 characters for the 32 bytes. The refusal cases replace
// exactly this text inside a good line.
const QString hexDigest = QString::fromLatin1(digest('a').toHex());

} // namespace

TEST(ImportRecord, NamesTabsNewlinesAndOddBytesComeBackAsWritten) {
    // The second name mixes the field separator, the line separator and a literal "%41". Unless
    // the percent sign is escaped as well, that last part would come back as "A". The third size
    // is the largest a quint64 holds, so parsing through a signed type would lose it.
    QList<Imported> entries{entry(QStringLiteral("IMG_0001.jpg")),
                            entry(QStringLiteral("tab\there\nnewline %41.jpg"), 0, 0),
                            entry(QStringLiteral("Ünïcødé 写真.heic"), 18446744073709551615ull)};
    // An item at the top of the storage has no folder names at all. It must come back as an empty
    // list, not as a list holding one empty name, or the comparison below fails.
    entries[1].folder = {};
    entries[2].local = QStringLiteral("/media/stick/odd \t name%.heic");
    const std::optional<QList<Imported>> back = ImportRecord::parse(ImportRecord::text(entries));
    // Must stop the test here on failure, since the next line dereferences the optional.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, entries);
}

// Every field is checked; one bad field makes the whole file unreadable rather than half-read.
TEST(ImportRecord, AnythingNotWrittenAsARecordIsRefused) {
    // A line is six fields parted by tabs: folder, name, size, date, hex digest and local path,
    // closed by a line feed. The cases below each spoil one thing in this text.
    const QByteArray head = "ferrily-imports 1\n";
    const QByteArray good = "DCIM/Camera\tIMG.jpg\t100\t1772366400\t" + hexDigest.toLatin1() +
                            "\t/media/stick/Pictures/IMG.jpg\n";
    // The unspoiled text has to parse first. Otherwise every refusal below could pass for a reason
    // other than the one its case names.
    ASSERT_TRUE(ImportRecord::parse(head + good).has_value());
    // replace changes its array in place, so each case works on a copy of good. Patterns such as
    // "IMG.jpg\t100" include the tab to hit the name field and leave the local path, which ends in
    // the same name, alone. The case cut by 5 bytes loses ".jpg" and the line feed: it still has
    // six fields and an absolute path, so only the missing line end gives it away. The size of
    // twenty nines is above the quint64 limit of 18446744073709551615.
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"empty", ""},
        {"another version", "ferrily-imports 2\n" + good},
        {"no header", good},
        {"cut in the middle of a line", head + good.left(good.size() - 5)},
        {"a field too many", head + good.left(good.size() - 1) + "\textra\n"},
        {"a field too few", head + "DCIM\tIMG.jpg\t100\t1\n"},
        {"negative size", head + QByteArray(good).replace("\t100\t", "\t-100\t")},
        {"size too large", head + QByteArray(good).replace("\t100\t", "\t99999999999999999999\t")},
        {"date not a number", head + QByteArray(good).replace("1772366400", "yesterday")},
        {"short digest", head + QByteArray(good).replace(hexDigest.toLatin1(), "abcdef")},
        {"upper-case digest",
         head + QByteArray(good).replace(hexDigest.toLatin1(), hexDigest.toUpper().toLatin1())},
        {"relative local path",
         head + QByteArray(good).replace("/media/stick/Pictures/IMG.jpg", "Pictures/IMG.jpg")},
        {"name with a slash", head + QByteArray(good).replace("IMG.jpg\t100", "a%2Fb.jpg\t100")},
        {"name that leaves its folder", head + QByteArray(good).replace("IMG.jpg\t100", "..\t100")},
        {"empty folder name", head + QByteArray(good).replace("DCIM/Camera", "DCIM//Camera")},
        {"zero byte in a name", head + QByteArray(good).replace("IMG.jpg\t100", "I%00.jpg\t100")},
        {"name not UTF-8", head + QByteArray(good).replace("IMG.jpg\t100", "%FF.jpg\t100")},
        {"blank line", head + good + "\n"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ImportRecord::parse(c.text).has_value()) << c.name;
}

TEST(ImportRecord, SavedAtomicallyAndLoadedWithItsIndex) {
    QTemporaryDir dir;
    // The key contains a slash, yet the record must be one file directly in the folder, as the
    // count after saving shows. Two keys that differ only after the slash must give two files.
    const QString file = ImportRecord::fileFor(QStringLiteral("SERIAL/00010001"), dir.path());
    EXPECT_TRUE(file.endsWith(QStringLiteral(".record")));
    EXPECT_NE(file, ImportRecord::fileFor(QStringLiteral("SERIAL/00010002"), dir.path()));

    // No file exists yet. That is a normal first import and reads as fresh, not as setAside.
    ImportRecord fresh = ImportRecord::load(file);
    EXPECT_EQ(fresh.state(), ImportRecord::State::fresh);
    fresh.add(entry(QStringLiteral("a.jpg")));
    fresh.add(entry(QStringLiteral("b.jpg"), 200));
    fresh.save();
    // No temporary file stays beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    const ImportRecord read = ImportRecord::load(file);
    EXPECT_EQ(read.state(), ImportRecord::State::read);
    EXPECT_EQ(read.entries(), fresh.entries());
    const QStringList camera{QStringLiteral("DCIM"), QStringLiteral("Camera")};
    // contains needs folder, name, size and date to agree. The three refusals that follow change
    // the size, the date and the folder, one at a time.
    EXPECT_TRUE(read.contains(camera, QStringLiteral("a.jpg"), 100, 1772366400));
    EXPECT_FALSE(read.contains(camera, QStringLiteral("a.jpg"), 101, 1772366400));
    EXPECT_FALSE(read.contains(camera, QStringLiteral("a.jpg"), 100, 1772366401));
    EXPECT_FALSE(read.contains({QStringLiteral("DCIM")}, QStringLiteral("a.jpg"), 100, 1772366400));
    // alike looks at size and date alone, so the 200 bytes of b.jpg are enough without a name or a
    // digest.
    EXPECT_TRUE(read.alike(200, 1772366400));
    EXPECT_FALSE(read.alike(300, 1772366400));
    // sameContent adds the digest to size and date. digest('b') is in the record, but with 200
    // bytes, so asking for it with 100 finds nothing.
    const Imported* same = read.sameContent(100, 1772366400, digest('a'));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->name, QStringLiteral("a.jpg"));
    EXPECT_EQ(read.sameContent(100, 1772366400, digest('b')), nullptr);
}

// Damaged, another version, a link, a pipe or something too large: set aside, and the record
// starts empty. A pipe must not block the read.
TEST(ImportRecord, WhatCannotBeReadIsSetAside) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("phone.record"));
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    // Each make puts one unusable thing at the path of the record, and the loop then runs the same
    // checks on all of them.
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"damaged", [&] { writeFile(file, "ferrily-imports 1\ngarbage\n"); }},
        {"another version", [&] { writeFile(file, "ferrily-imports 9\n"); }},
        {"a link to a good record",
         [&] {
             // The record behind the link is valid, so the link itself is the only reason left to
             // set it aside.
             ImportRecord good(target);
             good.add(entry(QStringLiteral("a.jpg")));
             good.save();
             // ASSERT_EQ returns from the enclosing function, which must be void. Here that is the
             // lambda, so a failed setup does not end the loop.
             ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                                 QFile::encodeName(file).constData()),
                       0);
         }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); }},
        {"too large",
         [&] {
             QFile big(file);
             ASSERT_TRUE(big.open(QIODevice::WriteOnly));
             // One byte over the limit is the smallest size that must be refused. resize sets the
             // length without the test having to write that much data.
             ASSERT_TRUE(big.resize(ImportRecord::largest + 1));
         }},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left. QDir::System is needed to list pipes, which
        // QDir::Files alone leaves out, and mkfifo and symlink fail when the path is taken.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::System))
            QFile::remove(dir.filePath(name));
        c.make();
        const ImportRecord record = ImportRecord::load(file);
        EXPECT_EQ(record.state(), ImportRecord::State::setAside) << c.name;
        EXPECT_TRUE(record.entries().isEmpty()) << c.name;
        EXPECT_TRUE(record.asideAt().endsWith(QStringLiteral(".unreadable"))) << c.name;
        // exists follows a link to its target, so isSymLink is asked too and a moved link counts
        // whatever it points to. The check on the old path uses the same pair to prove that not
        // even a dangling link remains.
        EXPECT_TRUE(QFileInfo(record.asideAt()).exists() || QFileInfo(record.asideAt()).isSymLink())
            << c.name;
        EXPECT_FALSE(QFileInfo(file).exists() || QFileInfo(file).isSymLink()) << c.name;
        // The next save writes a good record in its place.
        record.save();
        // The saved record has no entries, yet it loads as read rather than fresh: the state tells
        // whether a file was there, not whether it held anything.
        EXPECT_EQ(ImportRecord::load(file).state(), ImportRecord::State::read) << c.name;
    }
}

TEST(ImportPlan, NewIsWhatTheRecordDoesNotHoldByPlaceNameSizeAndDate) {
    ImportRecord record;
    record.add(entry(QStringLiteral("old.jpg")));
    const QStringList camera{QStringLiteral("DCIM"), QStringLiteral("Camera")};
    // Listed out of date order on purpose, so that the plan has to sort. Only the second item
    // matches the record in all four respects.
    const QList<Found> all{
        found(camera, QStringLiteral("new2.jpg"), 10, 1772366400 + 200),
        found(camera, QStringLiteral("old.jpg"), 100, 1772366400),
        found(camera, QStringLiteral("undated.jpg"), 30, 0),
        found(camera, QStringLiteral("new1.jpg"), 20, 1772366400 + 100),
        // Same name elsewhere, another size, another date: each is another photo.
        found({QStringLiteral("Pictures")}, QStringLiteral("old.jpg"), 100, 1772366400),
        found(camera, QStringLiteral("old.jpg"), 101, 1772366400 - 5),
    };
    const ImportPlan plan = planImport(all, record);
    EXPECT_EQ(plan.known, 1);
    QStringList order;
    for (const Found& one : plan.fresh)
        order.append(one.folder.join(u'/') + u'/' + one.item.name);
    // Oldest first, by offset from the base date: -5, 0, 100, 200, and then the item without a
    // date.
    EXPECT_EQ(order, (names({"DCIM/Camera/old.jpg", "Pictures/old.jpg", "DCIM/Camera/new1.jpg",
                             "DCIM/Camera/new2.jpg", "DCIM/Camera/undated.jpg"})));
    // The path in the list above is the same for the known photo and the new one. The size of 101
    // proves that the new one was kept.
    EXPECT_EQ(plan.fresh.first().item.size, 101u);
    // The known 100 bytes are left out, while the 100 of the copy in Pictures count, as do the 30
    // of the undated item: 261 in all.
    EXPECT_EQ(plan.bytes, 10u + 30 + 20 + 100 + 101);
    EXPECT_EQ(plan.oldest, phoneTime(1772366400 - 5));
    EXPECT_EQ(plan.newest, phoneTime(1772366400 + 200));
}

TEST(ImportPlan, MonthFoldersComeFromTheItemsLocalDate) {
    const Item dated{1, QStringLiteral("a.jpg"), false, 1, phoneTime(1797000000)};
    // The expected folder is worked out in local time too, so the test does not depend on the time
    // zone of the machine. This date falls in December 2026, giving "/p/2026/2026-12".
    const QDateTime local = QDateTime::fromSecsSinceEpoch(1797000000).toLocalTime();
    EXPECT_EQ(importFolder(QStringLiteral("/p"), dated, true),
              QStringLiteral("/p/") + local.toString(QStringLiteral("yyyy/yyyy-MM")));
    EXPECT_EQ(importFolder(QStringLiteral("/p"), dated, false), QStringLiteral("/p"));
    const Item undated{1, QStringLiteral("a.jpg"), false, 1, std::nullopt};
    // Without a date there is no month to choose, so the item goes straight into the base folder
    // even when month folders are on.
    EXPECT_EQ(importFolder(QStringLiteral("/p"), undated, true), QStringLiteral("/p"));
}

TEST(ImportPlan, PhotosAndVideosByTheirExtension) {
    for (const char* name : {"a.jpg", "B.JPG", "c.heic", "d.mp4", "e.MOV", "f.dng", "g.webp"})
        EXPECT_TRUE(isPhotoOrVideo(QString::fromLatin1(name))) << name;
    // Only the last extension decides, so "b.jpg.part" is no photo. A name without a dot, or with
    // just a leading one, has no extension.
    for (const char* name : {"a.txt", "jpg", ".jpg", "b.jpg.part", "c.pdf", "d"})
        EXPECT_FALSE(isPhotoOrVideo(QString::fromLatin1(name))) << name;
}

// Only files of a size some item has are read, each once.
TEST(DestinationIndex, SizeFirstThenTheHashOfOnlyTheCandidates) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("a.jpg")), "aaaa");
    writeFile(dir.filePath(QStringLiteral("deep/b.jpg")), "bbbb");
    writeFile(dir.filePath(QStringLiteral("c.jpg")), "cc");
    writeFile(dir.filePath(QStringLiteral(".hidden.jpg")), "dddd");
    // The relative target is resolved from the folder of the link, so this points at the a.jpg
    // beside it.
    ASSERT_EQ(::symlink("a.jpg", QFile::encodeName(dir.filePath(QStringLiteral("link.jpg")))), 0);
    DestinationIndex index(dir.path());
    // a.jpg, c.jpg and deep/b.jpg: subfolders are searched, while the hidden file and the link are
    // not counted.
    EXPECT_EQ(index.files(), 3);
    EXPECT_TRUE(index.mayHold(4));
    EXPECT_FALSE(index.mayHold(3));
    const QByteArray b = QCryptographicHash::hash("bbbb", QCryptographicHash::Sha256);
    EXPECT_EQ(index.holding(4, b), dir.filePath(QStringLiteral("deep/b.jpg")));
    // Both four-byte files were read to answer, and c.jpg, with two bytes, was not.
    EXPECT_EQ(index.hashed(), 2);
    const QByteArray d = QCryptographicHash::hash("dddd", QCryptographicHash::Sha256);
    // This is the content of the hidden file, so finding nothing confirms that it was skipped. The
    // count stays at 2 because the digests from the first question are reused.
    EXPECT_EQ(index.holding(4, d), std::nullopt);
    EXPECT_EQ(index.hashed(), 2);
    EXPECT_EQ(index.holding(3, d), std::nullopt);
    // A file just imported is added with its known digest and found again. The path does not have
    // to exist.
    index.add(QStringLiteral("/new.jpg"), 4, d);
    EXPECT_EQ(index.holding(4, d), QStringLiteral("/new.jpg"));
    EXPECT_EQ(DestinationIndex(dir.filePath(QStringLiteral("missing"))).files(), 0);
}
