/*
 * Tests how phone entries are recognised as shares and how a received copy is checked and marked.
 * Recognition runs through tables of names given to Share::make, in the current form, where the
 * name carries a key and a stamp, and in the legacy form, where the key is computed from the
 * entry. The Verify tests write real files, run verify() on them and read the quarantine attribute
 * back from disk. They therefore need a file system with user extended attributes and are skipped
 * without one.
 */
#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/transfer_error.h"
#include "shares/share.h"
#include "tests/support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace ferrily;

namespace {

// 32 hex digits. The tables cut or extend this and the 24-digit stamp by one to probe the exact
// lengths, so neither may change its length.
const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString stamp = QStringLiteral("fedcba9876543210fedcba98");
const QString prefix = QStringLiteral("DS1_") + key + u'_' + stamp + u'_';

// Compared word for word with the reason of the thrown error, so a change of wording there must be
// repeated here.
const QString stopped = QStringLiteral("Copy stopped. Completed files were kept.");
const QString unmarked = QStringLiteral(
    "Unable to mark this download for safety checks on this computer. Check Downloads access.");

Item file(const QString& name) {
    return Item{42, name, false, 1234, phoneTime(1'700'000'000)};
}

// Reduces a share to its cleaned name, so that one optional string can express both the refusal
// and the result expected of a table row.
std::optional<QString> recognised(const Item& item, bool legacy) {
    const std::optional<Share> share = Share::make(item, legacy);
    return share ? std::optional(share->item.name) : std::nullopt;
}

// Turns the outcome of a call into text, so a test can compare success, a sentence and a system
// error code in the same way. Exceptions of other types pass through and fail the test.
QString failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const TransferError& error) {
        return error.reason();
    } catch (const FileError& error) {
        return QStringLiteral("file error %1").arg(error.code());
    }
    return QStringLiteral("no failure");
}

// The first 12 of the 32 SHA-256 bytes give the 24 hex digits that a stamp holds.
QString stampOf(const QByteArray& content) {
    return hex(QCryptographicHash::hash(content, QCryptographicHash::Sha256).first(12));
}

QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // i * 7 alone would repeat every 256 bytes and make all 1 MiB blocks alike. The i / 1000 term
    // shifts them: byte 0 is 0, but byte 1048576 is 1048 & 0xFF = 24, so a skipped or repeated
    // block changes the hash.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 1000) & 0xFF);
    return bytes;
}

// The quarantine value on a file; nullopt when there is none.
std::optional<QByteArray> quarantine(const QString& path) {
    char value[256];
    const ssize_t got = ::getxattr(QFile::encodeName(path).constData(), "user.com.apple.quarantine",
                                   value, sizeof value);
    if (got < 0)
        return std::nullopt;
    // The attribute has no terminating zero, so the length comes from getxattr.
    return QByteArray(value, got);
}

} // namespace

TEST(Hex, TwoLowercaseDigitsPerByte) {
    EXPECT_EQ(hex(QByteArray()), QString());
    // The explicit length is needed because the data begins with a zero byte, where a plain C
    // string would end.
    EXPECT_EQ(hex(QByteArray::fromRawData("\x00\x0f\xab\xff\x10", 5)),
              QStringLiteral("000fabff10"));
}

TEST(ShareRecognition, CurrentForm) {
    struct Row {
        const char* label;
        QString name;
        std::optional<QString> expected;
    };
    const QString upperKey = key.toUpper();
    const QString upperStamp = stamp.toUpper();
    const QList<Row> rows{
        {"plain", prefix + QStringLiteral("holiday.jpg"), QStringLiteral("holiday.jpg")},
        {"own name keeps its underscores", prefix + QStringLiteral("a_b_c.txt"),
         QStringLiteral("a_b_c.txt")},
        {"own name beginning with an underscore", prefix + QStringLiteral("_x"),
         QStringLiteral("_x")},
        {"upper-case digits",
         QStringLiteral("DS1_") + upperKey + u'_' + upperStamp + QStringLiteral("_a.txt"),
         QStringLiteral("a.txt")},
        {"non-ASCII own name", prefix + QStringLiteral("caf\u00E9 \U0001F600.jpg"),
         QStringLiteral("caf\u00E9 \U0001F600.jpg")},
        {"own name is cleaned", prefix + QStringLiteral("a:b\nc.txt"), QStringLiteral("a-b c.txt")},
        {"lower-case prefix", QStringLiteral("ds1_") + key + u'_' + stamp + QStringLiteral("_a"),
         std::nullopt},
        {"other version", QStringLiteral("DS2_") + key + u'_' + stamp + QStringLiteral("_a"),
         std::nullopt},
        {"three pieces", QStringLiteral("DS1_") + key + u'_' + stamp, std::nullopt},
        {"prefix with more letters",
         QStringLiteral("DS10_") + key + u'_' + stamp + QStringLiteral("_a"), std::nullopt},
        {"key of 31", QStringLiteral("DS1_") + key.first(31) + u'_' + stamp + QStringLiteral("_a"),
         std::nullopt},
        {"key of 33", QStringLiteral("DS1_") + key + u'0' + u'_' + stamp + QStringLiteral("_a"),
         std::nullopt},
        {"stamp of 23",
         QStringLiteral("DS1_") + key + u'_' + stamp.first(23) + QStringLiteral("_a"),
         std::nullopt},
        {"stamp of 25", QStringLiteral("DS1_") + key + u'_' + stamp + u'0' + QStringLiteral("_a"),
         std::nullopt},
        {"non-hex letter in the key",
         QStringLiteral("DS1_") + key.first(31) + u'g' + u'_' + stamp + QStringLiteral("_a"),
         std::nullopt},
        {"full-width digit in the stamp",
         QStringLiteral("DS1_") + key + u'_' + stamp.first(23) + QStringLiteral("\uFF10_a"),
         std::nullopt},
        {"multi-byte character making 32 bytes of key",
         QStringLiteral("DS1_") + key.first(30) + QStringLiteral("\u00E9_") + stamp +
             QStringLiteral("_a"),
         std::nullopt},
        {"empty key", QStringLiteral("DS1__") + stamp + QStringLiteral("_a"), std::nullopt},
        {"empty own name", prefix, std::nullopt},
        {"own name of one dot", prefix + u'.', std::nullopt},
        {"hidden own name", prefix + QStringLiteral(".bashrc"), std::nullopt},
        {"own name with a backslash", prefix + QStringLiteral("a\\b.txt"), std::nullopt},
        {"own name with a slash", prefix + QStringLiteral("a/b.txt"), std::nullopt},
        {"own name with a zero", prefix + QStringLiteral("a") + QChar(u'\0'), std::nullopt},
        {"hidden inbox entry", u'.' + prefix + QStringLiteral("a.txt"), std::nullopt},
        {"request file", QStringLiteral("DR4_") + key + QStringLiteral(".txt"), std::nullopt},
        {"version marker", QStringLiteral("DSV_3"), std::nullopt},
        {"staging file", QStringLiteral("staging_") + key, std::nullopt},
        {"pending file", QStringLiteral(".pending-") + key, std::nullopt},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const Row& row : rows)
        EXPECT_EQ(recognised(file(row.name), false), row.expected) << row.label;
}

// Id, size and time must pass through unchanged while the name loses its prefix. The digits are
// lowered because hex() writes lowercase, so a stamp in capitals would differ as text from a
// computed one.
TEST(ShareRecognition, CurrentFormCarriesTheEntryAndLowercasesItsDigits) {
    const Item entry{77,
                     QStringLiteral("DS1_") + key.toUpper() + u'_' + stamp.toUpper() +
                         QStringLiteral("_a.txt"),
                     false, 99, phoneTime(1'600'000'000)};
    const std::optional<Share> share = Share::make(entry, false);
    ASSERT_TRUE(share);
    EXPECT_EQ(share->item,
              (Item{77, QStringLiteral("a.txt"), false, 99, phoneTime(1'600'000'000)}));
    EXPECT_EQ(share->key, key);
    EXPECT_EQ(share->stamp, stamp);

    // The copy differs from the accepted entry in this flag alone, so the flag must be the cause
    // of the refusal.
    Item folder = entry;
    folder.folder = true;
    EXPECT_FALSE(Share::make(folder, false)) << "a folder is never a share";
    EXPECT_FALSE(Share::make(folder, true));
}

// The expected keys are fixed values, so any change to the text that is hashed shows up here, even
// one that keeps keys distinct. The first rows change one input at a time: the size from 1234 to
// 1235, then the time by one second.
TEST(ShareRecognition, LegacyKeysHashTheNameSizeAndTime) {
    struct Row {
        const char* label;
        Item item;
        std::optional<QString> name;
        QString key;
    };
    // Builds times with milliseconds: 1'700'000'000'500 is half a second past 1'700'000'000, which
    // the whole seconds of phoneTime() in the other rows do not cover.
    const auto at = [](qint64 ms) {
        return std::optional(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    };
    const QList<Row> rows{
        {"whole seconds get .0",
         {1, QStringLiteral("photo.jpg"), false, 1234, phoneTime(1'700'000'000)},
         QStringLiteral("photo.jpg"),
         QStringLiteral("41b69a49edc00cb29ae9f06cad54d6a0fea8930e8528e63eed1a8e1bbf3faa7e")},
        {"another size",
         {1, QStringLiteral("photo.jpg"), false, 1235, phoneTime(1'700'000'000)},
         QStringLiteral("photo.jpg"),
         QStringLiteral("ccd51592d60287c0c4d2b3551367db13ad3c4bfc3d8aa6843e8a8090c33343ea")},
        {"another time",
         {1, QStringLiteral("photo.jpg"), false, 1234, phoneTime(1'700'000'001)},
         QStringLiteral("photo.jpg"),
         QStringLiteral("bec8cd7669b0543af33cd6deb75248e76ad6d9ba830b414795facf077e1921b6")},
        {"no time is 0.0",
         {1, QStringLiteral("photo.jpg"), false, 1234, std::nullopt},
         QStringLiteral("photo.jpg"),
         QStringLiteral("80683cf67a70bffe8cde6e940befdb95b6d613afff16c733dedddb486cf4eac6")},
        {"a fraction is written shortest, the raw name is hashed",
         {1, QStringLiteral("a:b.txt"), false, 7, at(1'700'000'000'500)},
         QStringLiteral("a-b.txt"),
         QStringLiteral("9d91a7968ca3881720915f8a814112912f567e81129c80c6e73dcea5a8458978")},
        {"non-ASCII name hashed as UTF-8",
         {1, QStringLiteral("caf\u00E9.jpg"), false, 0, phoneTime(123)},
         QStringLiteral("caf\u00E9.jpg"),
         QStringLiteral("6cfa1e6948094863ca2ba838f00300444ded7d3afcb7ed40ba2705d6f31e2a0c")},
        {"hidden", {1, QStringLiteral(".nomedia"), false, 0, std::nullopt}, std::nullopt, {}},
        {"backslash", {1, QStringLiteral("a\\b"), false, 0, std::nullopt}, std::nullopt, {}},
        {"slash", {1, QStringLiteral("a/b"), false, 0, std::nullopt}, std::nullopt, {}},
        {"two dots", {1, QStringLiteral(".."), false, 0, std::nullopt}, std::nullopt, {}},
    };
    for (const Row& row : rows) {
        const std::optional<Share> share = Share::make(row.item, true);
        // ASSERT, because the lines below read both optionals; once they agree, an empty share is
        // a row that was rightly refused.
        ASSERT_EQ(share.has_value(), row.name.has_value()) << row.label;
        if (!share)
            continue;
        EXPECT_EQ(share->item.name, *row.name) << row.label;
        EXPECT_EQ(share->key, row.key) << row.label;
        // With no stamp there is nothing to compare the content with, which is why verify() does
        // not hash legacy copies.
        EXPECT_FALSE(share->stamp) << row.label;
    }
}

TEST(ShareRecognition, LegacyReadsAnyFileThatIsNotHidden) {
    // Names of the current form are legacy shares too when the caller asks for legacy.
    const std::optional<Share> share = Share::make(file(prefix + QStringLiteral("a.txt")), true);
    ASSERT_TRUE(share);
    // The whole name is kept, prefix included, and the key is the 64-digit computed one, not the
    // 32 digits found in the name.
    EXPECT_EQ(share->item.name, prefix + QStringLiteral("a.txt"));
    EXPECT_EQ(share->key.size(), 64);
}

// Gives each test its own directory, clock and job. The directory lies under FERRILY_SCRATCH
// instead of the system's temporary directory, and the probe in SetUp checks that very place.
class Verify : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        const QString probe = path(QStringLiteral("probe"));
        test::writeFile(probe, "x");
        // Tried on a real file, since support depends on the file system. Skipping in SetUp keeps
        // the test body from running, so missing support does not look like a failure to mark.
        if (::setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "the build tree's file system keeps no user extended attributes";
    }

    QString path(const QString& name) const { return scratch.filePath(name); }

    // The size stays 0 whatever the file holds, and matching copies must still pass: verify() has
    // to judge by the content, not by the listed size. The stamp parameter hides the constant of
    // that name, and nullopt makes a legacy share.
    Share share(const QString& name, const std::optional<QString>& stamp) const {
        return Share{Item{1, name, false, 0, std::nullopt}, key, stamp};
    }

    test::ManualClock clock; // 2026-01-02 03:04:05 UTC
    QTemporaryDir scratch{QStringLiteral(FERRILY_SCRATCH "/verify-XXXXXX")};
    Job job;
};

TEST_F(Verify, MatchingCopyIsMarkedWithTimeAgentAndAFreshIdentifier) {
    // Three whole chunks and a byte, so chunk edges are crossed.
    const QByteArray content = pattern(3 * 1024 * 1024 + 1);
    const QString copy = path(QStringLiteral("big.bin"));
    test::writeFile(copy, content);
    // A mark left by another program, put on beforehand to show that an existing value is
    // overwritten.
    const QByteArray stale = "0081;00000000;Other;X";
    ASSERT_EQ(::setxattr(QFile::encodeName(copy).constData(), "user.com.apple.quarantine",
                         stale.constData(), stale.size(), 0),
              0);

    share(QStringLiteral("big.bin"), stampOf(content)).verify(copy, job);

    const std::optional<QByteArray> first = quarantine(copy);
    ASSERT_TRUE(first) << "the attribute is replaced, not refused";
    // 695735a5 is the clock's start, 1767323045 seconds since 1970, in hex. The anchors and the
    // check for zero bytes make sure that nothing surrounds the value, not even a terminator.
    const QRegularExpression form(QStringLiteral(
        "^0083;695735a5;Ferrily;([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
    const QRegularExpressionMatch one = form.match(QString::fromUtf8(*first));
    ASSERT_TRUE(one.hasMatch()) << first->toStdString();
    EXPECT_FALSE(first->contains('\0'));
    EXPECT_EQ(test::readFile(copy), content) << "nothing but the attribute changes";

    // 16.999 seconds must be written as "10", which is 16 in hex: rounding would give 11, and
    // padding to eight digits 00000010.
    clock.setNow(QDateTime::fromSecsSinceEpoch(0x10, Qt::UTC).addMSecs(999));
    share(QStringLiteral("big.bin"), stampOf(content)).verify(copy, job);
    const QRegularExpressionMatch two =
        QRegularExpression(QStringLiteral("^0083;10;Ferrily;(.{36})$"))
            .match(QString::fromUtf8(quarantine(copy).value_or(QByteArray())));
    // An absent attribute was turned into an empty value above, so it fails here instead of being
    // dereferenced.
    ASSERT_TRUE(two.hasMatch()) << "fraction dropped, no leading zeros";
    EXPECT_NE(one.captured(1), two.captured(1)) << "each mark has its own identifier";
}

TEST_F(Verify, MismatchNamesTheFileAndLeavesItUnmarked) {
    const QString copy = path(QStringLiteral("photo.jpg"));
    test::writeFile(copy, "not what the phone hashed");
    const QString other = stampOf("what the phone hashed");
    // The share's name differs from the file's on purpose: the sentence must name the item the
    // user knows, not the path on disk.
    EXPECT_EQ(
        failureOf([&] { share(QStringLiteral("holiday photo.jpg"), other).verify(copy, job); }),
        QStringLiteral("The copy of holiday photo.jpg didn\u2019t match the original. "
                       "Reconnect to retry."));
    EXPECT_FALSE(quarantine(copy));

    // Only the first 12 bytes are compared, so a stamp that differs in its last digit fails.
    QString almost = stampOf("not what the phone hashed");
    // Index 23 is the last of the 24 digits. Switching between 0 and 1 always changes it and keeps
    // it a hex digit, so only the comparison can fail.
    almost[23] = almost[23] == u'0' ? u'1' : u'0';
    EXPECT_NE(failureOf([&] { share(QStringLiteral("x"), almost).verify(copy, job); }),
              QStringLiteral("no failure"));
}

// The stop flag is looked at once per chunk read, and an empty file yields no chunk, so even a
// cancelled job ends in a marked copy. The stamp is the start of the well-known SHA-256 of no
// input.
TEST_F(Verify, EmptyFileHashesNothingAndNeverConsultsTheStopFlag) {
    const QString copy = path(QStringLiteral("empty"));
    test::writeFile(copy, QByteArray());
    job.cancel();
    share(QStringLiteral("empty"), QStringLiteral("e3b0c44298fc1c149afbf4c8")).verify(copy, job);
    EXPECT_TRUE(quarantine(copy));
}

// The cancelled job acts as a tripwire: this file is large enough to yield chunks, so success
// shows that its content was not read.
TEST_F(Verify, LegacyShareIsNotHashedButIsMarked) {
    const QString copy = path(QStringLiteral("legacy.bin"));
    test::writeFile(copy, pattern(2 * 1024 * 1024));
    job.cancel(); // any read chunk would report the stop
    share(QStringLiteral("legacy.bin"), std::nullopt).verify(copy, job);
    EXPECT_TRUE(quarantine(copy));
}

// The stamp matches the content, so without the stop this copy would pass and be marked. A stopped
// check must leave no mark, or an unchecked copy would look finished.
TEST_F(Verify, StopAlreadySetEndsBeforeTheFirstChunk) {
    const QByteArray content = pattern(3 * 1024 * 1024);
    const QString copy = path(QStringLiteral("big.bin"));
    test::writeFile(copy, content);
    job.cancel();
    EXPECT_EQ(
        failureOf([&] { share(QStringLiteral("big.bin"), stampOf(content)).verify(copy, job); }),
        stopped);
    EXPECT_FALSE(quarantine(copy));
}

TEST_F(Verify, StopWhileHashingIsNoticedAtTheNextChunk) {
    // A pipe lets the test hand over one chunk, see it consumed, stop the job and hand over the
    // next while the writing end stays open: the stop must come before the end of the input.
    const QString fifo = path(QStringLiteral("pipe"));
    // Opening a pipe for reading blocks until a writer opens it, and the reverse, so verify() has
    // to run on its own thread.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray chunk = pattern(4096);

    std::atomic<bool> done{false};
    // A plain string is enough: the thread writes it before setting done, and the test reads it
    // only after join().
    QString result;
    std::thread lane([&] {
        result =
            failureOf([&] { share(QStringLiteral("pipe"), stampOf(chunk)).verify(fifo, job); });
        done = true;
    });
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, chunk.constData(), chunk.size()), chunk.size());
    const auto pending = [&] {
        // Starts at -1 so that a failed ioctl does not pass for an empty pipe.
        int bytes = -1;
        ::ioctl(writer, FIONREAD, &bytes);
        return bytes;
    };
    // An empty pipe means that the first chunk has been taken. Stopping before that would only
    // repeat the test where the stop is already set.
    const bool consumed = test::waitUntil([&] { return pending() == 0; });
    EXPECT_TRUE(consumed) << "the first chunk was never read";
    EXPECT_FALSE(done) << "verification waits for more input";

    // The stop is set before the second write, so the flag is already up when the reader wakes
    // with that chunk.
    job.cancel();
    ASSERT_EQ(::write(writer, chunk.constData(), chunk.size()), chunk.size());
    // The wait ends before the writer is closed, because closing would end the input and let
    // verify() finish without noticing the stop. Closing before join() in turn frees a reader that
    // is still blocked, so a failure here does not hang the test.
    const bool stoppedBeforeTheEnd = test::waitUntil([&] { return done.load(); });
    ::close(writer);
    lane.join();
    EXPECT_TRUE(stoppedBeforeTheEnd) << "the stop was not noticed at the second chunk";
    // Had the stop been ignored, two chunks would have been hashed against the stamp of one,
    // giving the mismatch sentence instead.
    EXPECT_EQ(result, stopped);
}

TEST_F(Verify, FilesThatCannotBeReadFailWithTheSystemsError) {
    // A stamp is needed here, since without one the content is not read and the folder case would
    // not reach the failing read.
    const Share stamped = share(QStringLiteral("x"), stamp);
    EXPECT_EQ(failureOf([&] { stamped.verify(path(QStringLiteral("missing")), job); }),
              QStringLiteral("file error %1").arg(ENOENT));
    QDir(scratch.path()).mkdir(QStringLiteral("folder"));
    EXPECT_EQ(failureOf([&] { stamped.verify(path(QStringLiteral("folder")), job); }),
              QStringLiteral("file error %1").arg(EISDIR))
        << "opening succeeds, reading fails";
}

// A file system without user attributes (FAT, exFAT; procfs stands in here) delivers the copy
// unmarked; any other refusal keeps the sentence.
TEST_F(Verify, FileSystemWithoutUserAttributesLeavesTheCopyUnmarked) {
    // procfs keeps no user extended attributes at all; this file is readable by its own process.
    const QString procFile = QStringLiteral("/proc/self/comm");
    ASSERT_NE(::setxattr(QFile::encodeName(procFile).constData(), "user.probe", "1", 1, 0), 0);
    // Pins down the reason for the refusal: ENOTSUP is the case that verify() forgives, and
    // another error would test a different path. errno must be read before any other call can
    // change it.
    ASSERT_EQ(errno, ENOTSUP);
    const QByteArray content = test::readFile(procFile);
    // With no content there would be no chunk to hash, and the stamped case below would show less
    // than it claims.
    ASSERT_FALSE(content.isEmpty());

    // False means checked but not marked. A wrong hash would throw instead, so this also shows
    // that the comparison came out equal.
    EXPECT_FALSE(share(QStringLiteral("comm"), stampOf(content)).verify(procFile, job))
        << "a verified copy that cannot be marked";
    EXPECT_FALSE(share(QStringLiteral("comm"), std::nullopt).verify(procFile, job))
        << "a legacy copy that cannot be marked";

    // User attributes belong to files and folders only: a device node refuses them otherwise.
    const QString device = QStringLiteral("/dev/null");
    // No stamp, so nothing is read and the refused attribute is the only thing that can fail.
    EXPECT_EQ(failureOf([&] { share(QStringLiteral("null"), std::nullopt).verify(device, job); }),
              unmarked);
}
