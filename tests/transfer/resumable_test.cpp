/*
 * Checks the files that let an interrupted copy go on: a hidden partial file, a record beside it
 * that tells its origin and trusted byte count, and an index of the folders holding such pairs. A
 * test writes a partial and calls keep, which records it; a later Resumable for the same origin
 * finds the pair by name, and take decides how many bytes may be used. removeLeftovers clears one
 * folder by age and number, while removeElsewhere follows the index into other folders. The index
 * path is shared by the whole process, so the fixture sets it before each test and resets it
 * after.
 */
#include "tests/support/test_support.h"
#include "tests/transfer/copier_fixture.h"
#include "transfer/resumable.h"
#include "transfer/temp_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <fcntl.h>
#include <thread>

using namespace ferrily;
using namespace ferrily::test;
using namespace std::chrono_literals;

namespace {

// The base origin: phone with storage, folder names, file name, size and date. Tests copy it and
// change single fields, so a different result comes from those fields.
const Origin movie{QStringLiteral("FERRILY0001/00010001"),
                   {QStringLiteral("DCIM"), QStringLiteral("Camera")},
                   QStringLiteral("movie.mp4"),
                   200'000'000,
                   1'700'000'000};
// A sample of the form a record holds.
const QByteArray sample = QByteArray(64, 'c');

class ResumableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        useResumableIndex(dir.filePath(QStringLiteral("index/folders.json")));
        QDir().mkpath(folder());
    }
    void TearDown() override { useResumableIndex({}); }

    QString folder() const { return dir.filePath(QStringLiteral("Saved")); }
    // A kept copy of that origin in folder, its first bytes written and recorded.
    Resumable kept(const QString& in, const Origin& origin, const QByteArray& bytes) {
        Resumable resumable(in, origin);
        writeFile(resumable.path(), bytes);
        // The bytes must be on disk before this call, because the recorded count comes from the
        // partial file: 1000 bytes written give a record of 1000.
        EXPECT_TRUE(resumable.keep());
        return resumable;
    }

    QTemporaryDir dir;
};

Origin named(const QString& name) {
    Origin origin = movie;
    origin.name = name;
    return origin;
}

} // namespace

TEST_F(ResumableTest, ARecordReadsBackAsWritten) {
    // The second origin takes the fields to their limits: no folder names, a line break and quotes
    // in the name, the largest 64-bit size and no date. A JSON number held as a double is exact
    // only up to 2^53, so that size survives only as text.
    for (const Origin& origin : {movie, Origin{QStringLiteral("S/1"),
                                               {},
                                               QStringLiteral("a\nb \"c\".bin"),
                                               0xFFFF'FFFF'FFFF'FFFFull,
                                               std::nullopt}}) {
        const std::optional<Kept> back = parseRecord(recordText({origin, 12345, sample}));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->origin, origin);
        EXPECT_EQ(back->bytes, 12345u);
        EXPECT_EQ(back->sample, sample);
    }
}

// A record is outside input: anything but what recordText writes reads as none.
TEST_F(ResumableTest, AnythingButAWholeRecordReadsAsNone) {
    const QByteArray good = recordText({movie, 1000, sample});
    // Changes one key of a valid record, so that key alone can be the reason for a refusal. An
    // undefined value removes the key.
    const auto edited = [&](const char* key, const QJsonValue& value) {
        QJsonObject object = QJsonDocument::fromJson(good).object();
        if (value.isUndefined())
            object.remove(QString::fromLatin1(key));
        else
            object.insert(QString::fromLatin1(key), value);
        return QJsonDocument(object).toJson();
    };
    // The counts sit just past a limit: 200000001 is one more than the size, and
    // 18446744073709551617 is 2^64 + 1, which would wrap to a believable 1 if overflow went
    // unnoticed.
    const struct {
        const char* what;
        QByteArray text;
    } rows[] = {
        {"empty", QByteArray()},
        {"truncated", good.left(good.size() / 2)},
        {"garbage", QByteArrayLiteral("\x01\xff\x00 not json")},
        {"a list", QByteArray("[1,2,3]")},
        {"an older version", edited("version", 1)},
        {"a later version", edited("version", 3)},
        {"another format", edited("format", QStringLiteral("other"))},
        {"no phone", edited("phone", QJsonValue::Undefined)},
        {"a size as a number", edited("size", 200000000)},
        {"a negative size", edited("size", QStringLiteral("-1"))},
        {"a size with a leading zero", edited("size", QStringLiteral("0200000000"))},
        {"more kept than the size", edited("kept", QStringLiteral("200000001"))},
        {"a folder that is not a list of names", edited("folder", QStringLiteral("DCIM"))},
        {"a date that is no number", edited("modified", QStringLiteral("yesterday"))},
        {"no sample", edited("sample", QJsonValue::Undefined)},
        {"a short sample", edited("sample", QStringLiteral("abc"))},
        {"a sample in capitals", edited("sample", QString::fromLatin1(QByteArray(64, 'C')))},
        {"a count past 2^63", edited("kept", QStringLiteral("9223372036854775809"))},
        {"a count past 2^64", edited("kept", QStringLiteral("18446744073709551617"))},
    };
    for (const auto& row : rows)
        EXPECT_FALSE(parseRecord(row.text).has_value()) << row.what;
    // This also shows that a record rewritten by edited can still be read, so the rows above are
    // refused for their values and not for the rewriting.
    EXPECT_TRUE(parseRecord(edited("modified", QJsonValue::Null)).has_value())
        << "a file without a date is recorded without one";
}

TEST_F(ResumableTest, TheSamePhoneFileFindsTheSameHiddenNamesAndAnyOtherDoesNot) {
    const Resumable one(folder(), movie);
    EXPECT_EQ(one.path(), Resumable(folder(), movie).path());
    EXPECT_EQ(resumableFile(QFileInfo(one.path()).fileName()), ResumableFile::part);
    EXPECT_EQ(resumableFile(QFileInfo(one.record()).fileName()), ResumableFile::record);
    EXPECT_EQ(QFileInfo(one.path()).absolutePath(), folder());
    // Another size or date is the same file changed: its record, not its name, tells.
    Origin other = movie;
    // Size and date stay out of the hidden name. A changed file therefore meets the old pair at
    // its own path, and take has to compare the record to notice.
    other.modified = 1'700'000'001;
    other.size += 1;
    EXPECT_EQ(Resumable(folder(), other).path(), one.path());
    other = movie;
    other.phone = QStringLiteral("FERRILY0002/00010001");
    EXPECT_NE(Resumable(folder(), other).path(), one.path());
    other = movie;
    other.folder = QStringList{QStringLiteral("DCIM")};
    EXPECT_NE(Resumable(folder(), other).path(), one.path());
    EXPECT_EQ(
        resumableFile(QStringLiteral(".ferrily-resume-0123456789abcdef0123456789abcdef.part")),
        ResumableFile::none)
        << "only the form this program writes";
    EXPECT_EQ(resumableFile(QStringLiteral(".ferrily-0A1B2C3D-0000-4000-8000-00000000ABCD.part")),
              ResumableFile::none);
}

TEST_F(ResumableTest, AKeptCopyIsTakenUpToItsRecordedCount) {
    Resumable resumable = kept(folder(), movie, QByteArray(1000, 'a'));
    EXPECT_EQ(parseRecord(readFile(resumable.record()))->bytes, 1000u);
    // Bytes past the record are ones no flush vouched for.
    QFile file(resumable.path());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(500, 'b'));
    file.close();
    // The file holds 1500 bytes by now; take cuts it back to the recorded 1000 and returns that as
    // the place to go on from.
    EXPECT_EQ(resumable.take(true), 1000u);
    EXPECT_EQ(readFile(resumable.path()), QByteArray(1000, 'a'));
    // A result of 0 means a fresh copy, and the pair is removed with it, as the empty folder below
    // shows.
    EXPECT_EQ(resumable.take(false), 0u) << "a phone that cannot read from an offset";
    EXPECT_EQ(entries(folder()), QStringList());

    // The same name with another size is the file changed on the phone: the kept copy goes.
    kept(folder(), movie, "kept");
    Origin changed = movie;
    changed.size -= 1;
    EXPECT_EQ(Resumable(folder(), changed).take(true), 0u);
    EXPECT_EQ(entries(folder()), QStringList());
}

// A record of nothing kept gives nothing to go on from, and must not leave its file at the name
// the fresh copy is about to create.
TEST_F(ResumableTest, ARecordOfNothingKeptRemovesBothFiles) {
    const Resumable resumable(folder(), movie);
    writeFile(resumable.path(), "");
    // The descriptor serves to take the sample of an empty prefix, which gives the record a valid
    // form. The refusal below then comes from the count of 0 and not from a record that fails to
    // parse.
    const UniqueFd fd(::open(QFile::encodeName(resumable.path()).constData(), O_RDONLY));
    writeFile(resumable.record(), recordText({movie, 0, sampleOf(fd.get(), 0)}));
    ASSERT_TRUE(parseRecord(readFile(resumable.record())).has_value());
    EXPECT_EQ(Resumable(folder(), movie).take(true), 0u);
    EXPECT_EQ(entries(folder()), QStringList());
}

TEST_F(ResumableTest, TheSweepRemovesExpiredAndSurplusKeptCopiesAndSparesFreshOnes) {
    // Oldest first; change times differ by the sleeps.
    QStringList paths;
    // No sweep is called in this loop: keep itself drops surplus copies, so after five only m2, m3
    // and m4 remain, as six files.
    for (int i = 0; i < 5; ++i) {
        paths.append(kept(folder(), named(QStringLiteral("m%1.mp4").arg(i)), "bytes").path());
        std::this_thread::sleep_for(20ms);
    }
    QStringList newest;
    for (int i = 2; i < 5; ++i) {
        const Resumable resumable(folder(), named(QStringLiteral("m%1.mp4").arg(i)));
        newest << QFileInfo(resumable.path()).fileName()
               << QFileInfo(resumable.record()).fileName();
    }
    newest.sort();
    EXPECT_EQ(entries(folder()), newest) << "keeping the fifth dropped the two oldest";

    // A copy running now has its file without a record; an older one of a killed run does not
    // run any more. A record without its file and a record half written go as well.
    const Resumable running(folder(), named(QStringLiteral("running.mp4")));
    writeFile(running.path(), "now");
    const auto now = std::chrono::system_clock::now();
    // The second argument is the time before which a file without a record counts as left by a
    // dead run. The running file is newer than an hour ago, so it stays.
    EXPECT_EQ(removeLeftovers(folder(), now - 1h), 0);
    EXPECT_EQ(entries(folder()).size(), newest.size() + 1);

    const Resumable orphan(folder(), named(QStringLiteral("orphan.mp4")));
    writeFile(orphan.record(), recordText({named(QStringLiteral("orphan.mp4")), 1, sample}));
    writeFile(folder() +
                  QStringLiteral("/.ferrily-resume-00000000000000000000000000000000.record-new"),
              "half");
    // A record without its partial goes whatever its age, while the half-written record is still
    // too new to remove.
    EXPECT_EQ(removeLeftovers(folder(), now - 1h), 1) << "only the record without its file";
    // A limit two seconds ahead makes both new files older than the run. The third argument is the
    // present time used for expiry, so the kept pairs do not age with it.
    EXPECT_EQ(removeLeftovers(folder(), now + 2s, now), 2)
        << "the running copy's file and the half record, once older than the run";
    EXPECT_EQ(entries(folder()), newest) << "kept copies younger than a week stay";

    // Moving the present instead of the files tests both sides of resumeLife: an hour short of it
    // nothing goes, an hour past it three pairs go, counted as six files.
    EXPECT_EQ(removeLeftovers(folder(), now - 1h, now + resumeLife - 1h), 0);
    EXPECT_EQ(removeLeftovers(folder(), now - 1h, now + resumeLife + 1h), 6);
    EXPECT_EQ(entries(folder()), QStringList());
}

TEST_F(ResumableTest, ACopyFinishedElsewhereRemovesTheKeptOnesOfTheSameFile) {
    const QString other = dir.filePath(QStringLiteral("Other"));
    const QString third = dir.filePath(QStringLiteral("Third"));
    QDir().mkpath(other);
    QDir().mkpath(third);
    kept(other, movie, "kept");
    kept(third, movie, "kept");
    const Resumable unrelated = kept(third, named(QStringLiteral("other.mp4")), "kept");

    // Nothing is kept in this folder itself; the two others are reached through the index entries
    // that keep made for them.
    Resumable(folder(), movie).removeElsewhere();
    EXPECT_EQ(entries(other), QStringList());
    QStringList left{QFileInfo(unrelated.path()).fileName(),
                     QFileInfo(unrelated.record()).fileName()};
    left.sort();
    EXPECT_EQ(entries(third), left);
    // The folder left empty drops out of the index, the other stays.
    const QByteArray index = readFile(dir.filePath(QStringLiteral("index/folders.json")));
    EXPECT_FALSE(index.contains("Other")) << index.constData();
    EXPECT_TRUE(index.contains("Third")) << index.constData();

    // A broken index is taken as empty.
    writeFile(dir.filePath(QStringLiteral("index/folders.json")), "{not json");
    // Third still holds a kept copy of other.mp4, which a readable index would lead to and remove.
    // That it survives shows the broken index named no folder.
    Resumable(folder(), named(QStringLiteral("other.mp4"))).removeElsewhere();
    EXPECT_EQ(entries(third), left);
}

// The index of folders lies in the user's data folder between two runs: whatever stands at its
// name is neither followed nor waited on, and what it leads to is never written.
TEST_F(ResumableTest, WhateverStandsAtTheIndexIsNeitherFollowedNorWaitedOn) {
    using namespace std::chrono_literals;
    const QString index = dir.filePath(QStringLiteral("index/folders.json"));
    const QString outside = dir.filePath(QStringLiteral("outside.json"));
    const QString other = dir.filePath(QStringLiteral("Other"));
    QDir().mkpath(other);
    // An index of its own, which a link would lead the next copy to act on.
    const QByteArray outsideBytes = QJsonDocument(QJsonArray{other}).toJson();
    writeFile(outside, outsideBytes);
    for (const Tamper how : everyTamper) {
        SCOPED_TRACE(nameOf(how));
        // Kept before the tampering, so that Other is named by the real index only until that is
        // replaced.
        kept(other, movie, "elsewhere");
        std::string why;
        if (!tamper(index, how, outside, &why)) {
            // An empty reason is a real failure; a reason given means this kind of fault cannot be
            // made here, and the round is skipped.
            if (why.empty())
                ADD_FAILURE() << "the fault could not be made";
            continue;
        }
        {
            // The watch spans both uses of the index, the update by keep and the lookup by
            // removeElsewhere, so a wait on a pipe in either one shows.
            const PipeWatch watch({index}, 10s);
            kept(folder(), named(QStringLiteral("other.mp4")), "kept");
            Resumable(folder(), movie).removeElsewhere();
            EXPECT_FALSE(watch.fired()) << "the index was waited on";
        }
        EXPECT_EQ(readFile(outside), outsideBytes) << "the file outside was written";
        EXPECT_EQ(entries(other).size(), 2u) << "a folder named only outside was acted on";
        // For the other kinds a proper index must stand at the name again, listing the folder just
        // used. A folder at that name is left out, as it cannot be read as a file.
        if (how != Tamper::folder) {
            EXPECT_TRUE(readFile(index).contains("Saved")) << "the index took the name";
        }
        // The next round needs a free index name and empty folders, or old pairs would upset the
        // count of two.
        clear(index);
        for (const QString& folderName : {other, folder()})
            for (const QString& name : entries(folderName))
                QFile::remove(folderName + u'/' + name);
    }
}
