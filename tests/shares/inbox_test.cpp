// The scan and delivery rules, on a phone that is not an MTP session; the MTP side is in
// inbox_rig_test.cpp.
#include "model/settings.h"
#include "model/settings_receipts.h"
#include "phone/job.h"
#include "phone/transfer_error.h"
#include "shares/inbox.h"
#include "tests/support/test_phone.h"
#include "tests/support/test_support.h"
#include "transfer/copier.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/stat.h>

using namespace ferrily;

namespace {

// Pads the hex form of n with zeros to the 32 characters a share key has, so key(1) is 31 zeros
// and a 1. Equal-length keys sort as text in the order of their numbers, which the sorted receipt
// comparisons rely on.
QString key(int n) {
    return QString::number(n, 16).rightJustified(32, u'0');
}

// The stamp covers the first 12 of the digest's 32 bytes. It is taken from whatever content is
// passed in, so a test can stamp one text and store another to get a share that fails its check.
QString stampOf(const QByteArray& content) {
    return hex(QCryptographicHash::hash(content, QCryptographicHash::Sha256).first(12));
}

// Builds the current form of a share name: prefix, key, stamp and file name joined by underscores.
// The scan takes the key and stamp out again and shows just the last part, so tests put in the
// long name and compare against the short one.
QString shareName(int n, const QByteArray& content, const QString& name) {
    return QStringLiteral("DS1_") + key(n) + u'_' + stampOf(content) + u'_' + name;
}

// Keeps the order of the shares, so comparing the result with a list checks the order of a scan as
// well as what it found.
QStringList names(const QList<Share>& shares) {
    QStringList list;
    for (const Share& share : shares)
        list.append(share.item.name);
    return list;
}

// Turns a thrown error into its sentence, so a test can compare failures and successes alike as
// strings. Something thrown that is not a std::exception passes through and fails the test by
// itself.
QString failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("no failure");
}

// The sentence a cancelled job ends with; scan and delivery are both expected to raise it word for
// word.
const QString stopped = QStringLiteral("Copy stopped. Completed files were kept.");

// Holds a fake phone, a settings file in a temporary folder and the Inbox under test. A test
// builds the phone's folders with layout(), adds files with put() and calls scan() as often as the
// rule needs, because the Inbox carries its state from one scan to the next. Many checks read that
// state directly from the Inbox's own fields.
class InboxScan : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        // The receiving folder has to exist before a delivery, since delivery reports a missing
        // one instead of making it.
        QDir(temp.path()).mkdir(QStringLiteral("Received"));
    }

    // The standard layout: Download/Ferrily below the root, the inbox named as the product.
    void layout(const QString& inboxName = QStringLiteral("Ferrily")) {
        // The photo folder and the loose text file are there to be passed over on the way to the
        // inbox. The inbox name matters beyond the search: in a folder called Ferrily plain files
        // are ignored, while under another name such as Drop Box they count as legacy shares.
        phone.addFolder(QStringLiteral("DCIM"));
        download = phone.addFolder(QStringLiteral("Download"));
        phone.addFile(QStringLiteral("notes.txt"), "x", download);
        inboxFolder = phone.addFolder(inboxName, download);
        // A fresh Inbox reads its receipts from the settings when it is built, so a test that
        // changes the stored receipts afterwards must build another one.
        inbox = std::make_unique<Inbox>(inboxName, SettingsReceipts::over(settings));
    }

    // Adds a file to the inbox with a fixed modification time, so that two scans differ in date
    // just where a test changes it. A given size replaces the length of the bytes in the listing,
    // which lets a file report 37 bytes while holding more.
    quint32 put(const QString& name, const QByteArray& bytes,
                std::optional<quint64> size = std::nullopt) {
        return phone.addFile(name, bytes, inboxFolder, phoneTime(1'700'000'000), size);
    }

    // The ordinary scan: shares that failed or are still settling are held back, unlike with the
    // third argument of find() set to true.
    QList<Share> scan() { return inbox->find(phone, job); }

    QString received() const { return temp.filePath(QStringLiteral("Received")); }
    QStringList receivedFiles() const {
        // Hidden and system entries are included so that a leftover temporary copy or a dangling
        // link would show up and fail the comparison.
        return QDir(received()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // No other member is handed this clock, yet setNow() decides the time in a receipt and
    // advance() ends a settling wait.
    test::ManualClock clock;
    QTemporaryDir temp;
    // Must stay below temp, because members are built in order and this path comes from it.
    // Members are destroyed in reverse, so the inbox declared last goes before the settings its
    // receipts are kept in.
    Settings settings{temp.filePath(QStringLiteral("settings.ini"))};
    test::TestPhone phone;
    Job job;
    quint32 download = 0;
    quint32 inboxFolder = 0;
    std::unique_ptr<Inbox> inbox;
};

} // namespace

TEST_F(InboxScan, DownloadFolderIsFoundInAnyCase) {
    struct Row {
        const char* label;
        QList<std::pair<QString, bool>> root; // name, folder
        // Empty when no entry of the root should be taken as the download folder.
        std::optional<int> chosen;            // index into root
    };
    const QList<Row> rows{
        {"Download", {{QStringLiteral("Download"), true}}, 0},
        {"upper case", {{QStringLiteral("DOWNLOAD"), true}}, 0},
        {"plural", {{QStringLiteral("Downloads"), true}}, 0},
        {"first of two in listing order",
         {{QStringLiteral("downloads"), true}, {QStringLiteral("Download"), true}},
         0},
        {"a file of that name is passed over",
         {{QStringLiteral("Download"), false}, {QStringLiteral("download"), true}},
         1},
        {"other names",
         {{QStringLiteral("Downloaded"), true}, {QStringLiteral("DCIM"), true}},
         std::nullopt},
        {"empty root", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        test::TestPhone plain;
        QList<quint32> ids;
        for (const auto& [name, folder] : row.root) {
            // The file variant carries the same name as a real candidate, so passing it over shows
            // that the kind of entry counts and not just its name.
            const quint32 id = folder ? plain.addFolder(name) : plain.addFile(name, "x", rootId);
            ids.append(id);
            if (folder)
                plain.addFolder(QStringLiteral("Ferrily"), id);
        }
        // A new Inbox for each row, because one that has found a download folder keeps it and
        // would not look in the next row's root.
        Inbox fresh(QStringLiteral("Ferrily"), SettingsReceipts::over(settings));
        std::optional<QList<Share>> found;
        // A phone without a download folder is an ordinary state and yields an empty result, not
        // an error.
        EXPECT_NO_THROW(found = fresh.find(plain, job)) << row.label;
        EXPECT_TRUE(found && found->isEmpty()) << row.label;
        // Where two folders qualify, the first listed wins: with downloads before Download the
        // expected id is that of index 0, although the second matches the usual spelling better.
        EXPECT_EQ(fresh.downloads, row.chosen ? std::optional(ids[*row.chosen]) : std::nullopt)
            << row.label;
    }
}

TEST_F(InboxScan, MissingInboxIsLookedForAgainAndFoundFoldersAreKept) {
    download = phone.addFolder(QStringLiteral("Download"));
    // Begins with the inbox name but is not equal to it, so it has to be ruled out. It is the one
    // entry of the download folder, which accounts for the single read below.
    phone.addFolder(QStringLiteral("Ferrily old"), download);
    inbox = std::make_unique<Inbox>(QStringLiteral("Ferrily"), SettingsReceipts::over(settings));

    EXPECT_TRUE(scan().isEmpty());
    EXPECT_FALSE(inbox->directory);
    EXPECT_EQ(phone.reads(), 1);

    // Added after the first scan: the Inbox must still be searching, and must read this entry
    // alone, taking the count from 1 to 2.
    inboxFolder = phone.addFolder(QStringLiteral("FERRILY"), download);
    put(shareName(1, "one", QStringLiteral("a.txt")), "one");
    EXPECT_EQ(names(scan()), QStringList{QStringLiteral("a.txt")}) << "letter case aside";
    EXPECT_EQ(inbox->directory, inboxFolder);
    EXPECT_EQ(phone.reads(), 2) << "what the search ruled out is not read again";
    EXPECT_EQ(phone.lists(rootId), 1) << "the download folder is found once";

    scan();
    EXPECT_EQ(phone.reads(), 2) << "the inbox folder is found once";
    // The scan that found the inbox listed it once and the steady scan once more.
    EXPECT_EQ(phone.lists(inboxFolder), 2) << "a steady scan lists the inbox only";
    EXPECT_EQ(phone.lists(download), 0) << "the search reads entries, not whole listings";
}

TEST_F(InboxScan, ACrowdedDownloadFolderIsSearchedABoundedStepEachScan) {
    download = phone.addFolder(QStringLiteral("Download"));
    // The phone lists the oldest first and the search starts from the newest.
    inboxFolder = phone.addFolder(QStringLiteral("Ferrily"), download);
    // With the inbox folder these make 101 entries. Being the oldest, the folder is the last one
    // the search reaches.
    for (int n = 0; n < 100; ++n)
        phone.addFile(QStringLiteral("IMG_%1.jpg").arg(n), "x", download);
    put(shareName(1, "one", QStringLiteral("a.txt")), "one");
    inbox = std::make_unique<Inbox>(QStringLiteral("Ferrily"), SettingsReceipts::over(settings));

    struct Step {
        // Counted from the start of the test, not for each scan.
        int reads;
        bool found;
    };
    // A scan reads at most 48 entries: 48, then 96, then the remaining 5, the last of which is the
    // inbox. The fourth scan reads nothing more because the folder is now known. In the third scan
    // the share is returned at once, so finding the inbox does not cost another scan.
    const QList<Step> steps{{48, false}, {96, false}, {101, true}, {101, true}};
    for (const Step& step : steps) {
        const QList<Share> ready = scan();
        EXPECT_EQ(phone.reads(), step.reads);
        EXPECT_EQ(inbox->directory.has_value(), step.found);
        EXPECT_EQ(ready.size(), step.found ? 1 : 0);
    }

    // An unreadable entry is not ruled out: the next search reads it again.
    Inbox fresh(QStringLiteral("Ferrily"), SettingsReceipts::over(settings));
    // Added last, so it is the newest entry and the first one a new search reads.
    const quint32 last = phone.addFile(QStringLiteral("late.jpg"), "x", download);
    phone.inject({.call = test::TestPhone::Call::read, .id = last, .times = 1});
    const int before = phone.reads();
    fresh.find(phone, job);
    EXPECT_FALSE(fresh.checked.contains(last));
    // The failed read uses up one of the 48 reads of the step but adds nothing to the checked set,
    // leaving 47.
    EXPECT_EQ(fresh.checked.size(), 47);
    fresh.find(phone, job);
    EXPECT_TRUE(fresh.checked.contains(last));
    // The second step reads late.jpg again and 47 entries not seen before, another 48 in all. If
    // failed entries were not retried, an inbox whose read failed once would stay hidden.
    EXPECT_EQ(phone.reads(), before + 96);
}

TEST_F(InboxScan, WhatTheScanPassesOverIsReadAfreshNextTime) {
    // A phone that hands out remembered metadata until told to forget it.
    phone.remembers = true;
    layout(QStringLiteral("Drop Box"));
    const quint32 photo = put(QStringLiteral("photo.jpg"), "pixels");
    const quint32 request =
        put(QStringLiteral("DR4_") + key(1) + QStringLiteral(".txt"), QByteArray(37, 'x'));
    const quint32 staging = put(QStringLiteral("staging_x.jpg"), "partial");
    const quint32 current = put(shareName(2, "two", QStringLiteral("current.jpg")), "two");

    ASSERT_EQ(names(scan()), QStringList{QStringLiteral("current.jpg")});
    QList<quint32> forgotten = phone.forgotten();
    // The order in which the scan forgets entries is not part of the rule. Sorting by id gives the
    // order the files were added in, which is how the expected list is written.
    std::sort(forgotten.begin(), forgotten.end());
    EXPECT_EQ(forgotten, (QList<quint32>{photo, staging, current}))
        << "a staged file, a legacy file seen once and a share not yet delivered, whose size may "
           "still change; never a request written in full";
    EXPECT_FALSE(forgotten.contains(request));

    // The file was still being written.
    phone.item(photo).size = 9;
    EXPECT_EQ(names(scan()), QStringList{QStringLiteral("current.jpg")})
        << "the new size is seen, so the wait starts again";
    const QList<Share> ready = scan();
    ASSERT_EQ(names(ready),
              (QStringList{QStringLiteral("current.jpg"), QStringLiteral("photo.jpg")}));
    EXPECT_EQ(ready[1].item.size, 9U);
}

TEST_F(InboxScan, StandardInboxReturnsOnlyCurrentFormSharesNewestListingLast) {
    layout();
    put(QStringLiteral("photo.jpg"), "legacy?");
    // The three real shares lie between entries that each break one condition: a plain name, a
    // staging or pending prefix in front of a valid share name, a request, a version marker and a
    // folder.
    put(shareName(1, "one", QStringLiteral("first.jpg")), "one");
    put(QStringLiteral("staging_") + shareName(2, "two", QStringLiteral("b.jpg")), "two");
    put(QStringLiteral(".pending-") + shareName(3, "three", QStringLiteral("c.jpg")), "three");
    put(QStringLiteral("DR4_") + key(1) + QStringLiteral(".txt"), "WAIT " + key(1).toLatin1());
    put(QStringLiteral("DSV_12_1.txt"), "12345678");
    // The name alone would pass as a share, so this entry can be rejected only for being a folder.
    phone.addFolder(shareName(4, "", QStringLiteral("folder")), inboxFolder);
    put(shareName(5, "five", QStringLiteral("second.jpg")), "five");
    put(shareName(6, "six", QStringLiteral("third.jpg")), "six");

    // Shares come out in the reverse of the listing: third.jpg was added last and is returned
    // first.
    EXPECT_EQ(names(scan()), (QStringList{QStringLiteral("third.jpg"), QStringLiteral("second.jpg"),
                                          QStringLiteral("first.jpg")}));
    EXPECT_EQ(names(scan()).size(), 3) << "shares stay until delivered";
    EXPECT_FALSE(names(scan()).contains(QStringLiteral("photo.jpg")))
        << "a plain file is never a share in the product's own inbox";
}

TEST_F(InboxScan, LegacyFilesWaitForTwoScansThatSeeThemUnchanged) {
    layout(QStringLiteral("Drop Box"));
    const quint32 photo = put(QStringLiteral("photo.jpg"), "pixels");
    put(shareName(1, "one", QStringLiteral("current.jpg")), "one");
    put(QStringLiteral("staging_x.jpg"), "partial");

    EXPECT_EQ(names(scan()), QStringList{QStringLiteral("current.jpg")})
        << "current-form shares need no second look";

    // The first scan saw 6 bytes. Each change from here on makes the scan before it worthless, so
    // four scans are needed before two in a row agree on both size and date.
    phone.item(photo).size = 7;
    EXPECT_EQ(names(scan()), QStringList{QStringLiteral("current.jpg")})
        << "a size change starts the wait again";

    phone.item(photo).modified = phoneTime(1'700'000'100);
    EXPECT_EQ(names(scan()), QStringList{QStringLiteral("current.jpg")})
        << "so does a new modification time";

    const QList<Share> ready = scan();
    ASSERT_EQ(names(ready),
              (QStringList{QStringLiteral("current.jpg"), QStringLiteral("photo.jpg")}));
    // Without a stamp there is nothing to check the content against, so this share will be
    // delivered unverified.
    EXPECT_FALSE(ready[1].stamp);
    // A legacy name holds no key, so the Inbox makes one. At 64 characters against the 32 of a
    // current-form key, the two kinds cannot collide in the receipts.
    EXPECT_EQ(ready[1].key.size(), 64);
}

// Only what may still turn into something the scan acts on is read afresh; an inbox full of
// other files then costs one handle listing a scan.
TEST_F(InboxScan, InTheStandardInboxOnlyStagedAndHalfWrittenControlFilesAreReadAfresh) {
    phone.remembers = true;
    layout();
    const quint32 plain = put(QStringLiteral("photo.jpg"), "not a share here");
    const quint32 first = put(shareName(1, "one", QStringLiteral("first.jpg")), "one");
    const quint32 staging = put(QStringLiteral("staging_x.jpg"), "partial");
    const quint32 request =
        put(QStringLiteral("DR4_") + key(1) + QStringLiteral(".txt"), "WAIT " + key(1).toLatin1());
    // Five bytes, so the request is still short of its 37; the marker below has 4 of its 8. Both
    // are control files the scan may act on later, which is why their remembered sizes must not be
    // kept.
    const quint32 writing = put(QStringLiteral("DR4_") + key(2) + QStringLiteral(".txt"), "WAIT ");
    const quint32 marker = put(QStringLiteral("DSV_12_1.txt"), "1234");
    phone.addFolder(QStringLiteral("Album"), inboxFolder);
    EXPECT_EQ(names(scan()), QStringList{QStringLiteral("first.jpg")});
    QList<quint32> forgotten = phone.forgotten();
    // Compared as sets, since neither the order nor a repeated id matters here.
    EXPECT_EQ(QSet<quint32>(forgotten.begin(), forgotten.end()),
              (QSet<quint32>{staging, writing, marker, first}))
        << "a plain file, a full request and a folder are kept as listed";
    EXPECT_FALSE(forgotten.contains(plain) || forgotten.contains(request));
    EXPECT_FALSE(inbox->requests.contains(key(2)));
    // The complete request by itself already makes the build 4, so the test can rule out 12 but
    // not expect an empty build.
    EXPECT_NE(inbox->build, 12) << "a half-written marker tells no build";

    // The companion app finishes the request and the marker: the next scan sees both.
    phone.item(writing).size = 37;
    phone.item(marker).size = 8;
    scan();
    EXPECT_TRUE(inbox->requests.contains(key(2)));
    EXPECT_EQ(inbox->build, 12);
    // Taken after the scan that saw both control files complete, so the difference shows what a
    // settled inbox costs.
    const qsizetype before = phone.forgotten().size();
    scan();
    EXPECT_EQ(phone.forgotten().size(), before + 2)
        << "only the staged file and the share not yet delivered again";
}

TEST_F(InboxScan, ALegacyFileSeenOnceIsReadAfreshForItsSecondLook) {
    layout(QStringLiteral("Drop Box"));
    const quint32 photo = put(QStringLiteral("photo.jpg"), "pixels");
    EXPECT_TRUE(scan().isEmpty());
    EXPECT_EQ(phone.forgotten(), QList<quint32>{photo});
    // The second look finds the file as it was, which makes it a share. A legacy file therefore
    // appears in the second scan at the earliest.
    EXPECT_EQ(names(scan()), QStringList{QStringLiteral("photo.jpg")});
    EXPECT_EQ(phone.forgotten(), (QList<quint32>{photo, photo}))
        << "until it is delivered, a share is read afresh each scan";
}

TEST_F(InboxScan, ASecondFileWithTheSameKeyIsPassedOver) {
    layout();
    put(shareName(1, "one", QStringLiteral("first.jpg")), "one");
    put(shareName(1, "one", QStringLiteral("again.jpg")), "one");
    // The file listed first keeps the key, although shares are otherwise returned with the last
    // listed in front. Returning both would deliver two files under one receipt.
    EXPECT_EQ(names(scan()), QStringList{QStringLiteral("first.jpg")});
}

TEST_F(InboxScan, DeliveredKeysAreNeverReturnedAgainEvenAfterARestart) {
    layout();
    settings.setReceipts({key(1)});
    // Stands for a restart: receipts are loaded when an Inbox is built, and the one made by
    // layout() was built before the key was stored.
    inbox = std::make_unique<Inbox>(QStringLiteral("Ferrily"), SettingsReceipts::over(settings));
    put(shareName(1, "one", QStringLiteral("old.jpg")), "one");
    put(shareName(2, "two", QStringLiteral("new.jpg")), "two");
    EXPECT_EQ(names(scan()), QStringList{QStringLiteral("new.jpg")});
}

TEST_F(InboxScan, BuildComesFromTheNewestVersionMarker) {
    struct Row {
        const char* label;
        // The size decides as much as the name: 8 bytes for a version marker and 37 for a request.
        QList<std::pair<QString, int>> entries; // name, size
        std::optional<int> build;
    };
    const QString request = QStringLiteral("DR4_") + key(1) + QStringLiteral(".txt");
    // A marker is named by prefix, build and sequence: DSV_12_5.txt gives build 12 at sequence 5
    // and beats DSV_13_4.txt, because the sequence is compared and not the build. Builds from 1 to
    // 9999 count and the sequence must be above 0. Empty pieces are dropped before counting, so
    // DSV__8__3.txt still has the required three and gives build 8.
    const QList<Row> rows{
        {"nothing", {}, std::nullopt},
        {"one marker", {{QStringLiteral("DSV_12_5.txt"), 8}}, 12},
        {"higher sequence wins",
         {{QStringLiteral("DSV_12_5.txt"), 8}, {QStringLiteral("DSV_13_4.txt"), 8}},
         12},
        {"in either order",
         {{QStringLiteral("DSV_13_4.txt"), 8}, {QStringLiteral("DSV_12_5.txt"), 8}},
         12},
        {"a 9-byte marker is ignored",
         {{QStringLiteral("DSV_12_5.txt"), 8}, {QStringLiteral("DSV_14_9.txt"), 9}},
         12},
        {"build 0 is ignored", {{QStringLiteral("DSV_0_9.txt"), 8}}, std::nullopt},
        {"build 10000 is ignored", {{QStringLiteral("DSV_10000_9.txt"), 8}}, std::nullopt},
        {"builds 1 and 9999 are read",
         {{QStringLiteral("DSV_1_1.txt"), 8}, {QStringLiteral("DSV_9999_2.txt"), 8}},
         9999},
        {"sequence 0 never wins", {{QStringLiteral("DSV_12_0.txt"), 8}}, std::nullopt},
        {"negative sequence never wins", {{QStringLiteral("DSV_12_-3.txt"), 8}}, std::nullopt},
        {"two pieces", {{QStringLiteral("DSV_7.txt"), 8}}, std::nullopt},
        {"four pieces", {{QStringLiteral("DSV_7_1_2.txt"), 8}}, std::nullopt},
        {"empty pieces dropped", {{QStringLiteral("DSV__8__3.txt"), 8}}, 8},
        {"not a number", {{QStringLiteral("DSV_x_3.txt"), 8}}, std::nullopt},
        {"other extension", {{QStringLiteral("DSV_12_5.dat"), 8}}, std::nullopt},
        {"lower-case prefix", {{QStringLiteral("dsv_12_5.txt"), 8}}, std::nullopt},
        {"requests without a marker mean build 4", {{request, 37}}, 4},
        {"a marker wins over the request rule",
         {{request, 37}, {QStringLiteral("DSV_6_1.txt"), 8}},
         6},
        {"a malformed request does not count", {{request, 36}}, std::nullopt},
    };
    for (const Row& row : rows) {
        test::TestPhone plain;
        const quint32 downloads = plain.addFolder(QStringLiteral("Download"));
        const quint32 folder = plain.addFolder(QStringLiteral("Ferrily"), downloads);
        for (const auto& [name, size] : row.entries)
            plain.addFile(name, QByteArray(size, 'x'), folder);
        Inbox fresh(QStringLiteral("Ferrily"), SettingsReceipts::over(settings));
        // A leftover value that no row expects. Each scan must replace it, also with nothing when
        // no marker or request is present.
        fresh.build = 99;
        fresh.find(plain, job);
        EXPECT_EQ(fresh.build, row.build) << row.label;
    }
}

TEST_F(InboxScan, RequestsAreRecordedOnlyInTheirExactShape) {
    layout();
    const QString wait = QStringLiteral("WAIT ");
    // The one entry with real request text. The others hold filler, because the shape is judged by
    // name, size and kind.
    put(QStringLiteral("DR4_") + key(1) + QStringLiteral(".txt"), (wait + key(1)).toLatin1());
    // One byte short and, in the next entry, one byte too long: the size must be exactly 37.
    put(QStringLiteral("DR4_") + key(2) + QStringLiteral(".txt"), QByteArray(36, 'x'));
    put(QStringLiteral("DR4_") + key(3) + QStringLiteral(".txt"), QByteArray(38, 'x'));
    // A key of 31 characters, with the size and extension both right.
    put(QStringLiteral("DR4_") + key(4).first(31) + QStringLiteral(".txt"), QByteArray(37, 'x'));
    put(QStringLiteral("DR4_") + key(5) + QStringLiteral(".dat"), QByteArray(37, 'x'));
    const quint32 later = put(QStringLiteral("DR4_") + key(6).toUpper() + QStringLiteral(".txt"),
                              QByteArray(37, 'x'));
    // A folder with a valid request name is not a request either.
    phone.addFolder(QStringLiteral("DR4_") + key(7) + QStringLiteral(".txt"), inboxFolder);

    scan();
    EXPECT_EQ(inbox->requests.keys().size(), 2);
    EXPECT_EQ(inbox->requests.value(key(1)).size, 37U);
    EXPECT_EQ(inbox->requests.value(key(6).toUpper()).id, later) << "the key is kept as written";

    phone.remove(later);
    scan();
    EXPECT_EQ(inbox->requests.keys(), QStringList{key(1)}) << "each scan starts the map afresh";
}

TEST_F(InboxScan, InboxVersionIsStoredAsTwo) {
    layout();
    // A higher number than the scan writes, so the check shows that the stored value is replaced
    // and not merely raised.
    settings.setInboxVersion(5);
    scan();
    EXPECT_EQ(settings.inboxVersion(), 2);
}

TEST_F(InboxScan, AFailedListingForgetsTheFoldersAndTheLastScan) {
    layout(QStringLiteral("Drop Box"));
    put(QStringLiteral("photo.jpg"), "pixels");
    put(QStringLiteral("DR4_") + key(1) + QStringLiteral(".txt"), QByteArray(37, 'x'));
    scan();
    ASSERT_TRUE(inbox->directory);
    // The legacy file seen once is what the last scan is remembered for; the request beside it
    // does not belong in that record.
    ASSERT_EQ(inbox->previous.size(), 1);

    const QString unreadable = QStringLiteral(
        "Can’t read the folder. Unlock your phone, then refresh or reconnect the cable.");
    phone.inject({.call = test::TestPhone::Call::list,
                  .id = inboxFolder,
                  .sentence = unreadable,
                  .times = 1});
    // The fault hits the listing of the inbox itself, after both folders were already known from
    // the scan before.
    EXPECT_EQ(failureOf([&] { scan(); }), unreadable) << "the phone's sentence passes unchanged";
    EXPECT_FALSE(inbox->downloads);
    EXPECT_FALSE(inbox->directory);
    EXPECT_TRUE(inbox->previous.isEmpty());
    EXPECT_TRUE(inbox->checked.isEmpty());
    EXPECT_EQ(inbox->requests.size(), 1) << "the requests of the last good scan stay";

    EXPECT_TRUE(scan().isEmpty()) << "the legacy file waits for two good scans again";
    // The first scan listed the root once, the failed one still used the known folders, and this
    // one had to start over. Keeping the old folder ids would risk scanning ids that no longer fit
    // the phone.
    EXPECT_EQ(phone.lists(rootId), 2) << "the folders are looked up again";
    EXPECT_EQ(names(scan()), QStringList{QStringLiteral("photo.jpg")});
}

TEST_F(InboxScan, AStopEndsTheScanWithTheStopSentence) {
    layout();
    // Finds the inbox first, so the check at the end shows that a stop clears the known folder
    // just as a failed listing does.
    scan();
    job.cancel();
    EXPECT_EQ(failureOf([&] { scan(); }), stopped);
    EXPECT_FALSE(inbox->directory);
}

// Adds delivery to the scan fixture. The usual path is to take shares from scan(), pass them to
// deliverAll(), then look at the receiving folder, the settings and the next scan.
class InboxDelivery : public InboxScan {
protected:
    // The error that ended the delivery; what became of the shares is in `outcome`.
    QString deliverAll(const QList<Share>& shares) {
        Copier copier(phone, job);
        // A delivery that throws never gets to assign its result. Clearing first makes the outcome
        // empty in that case, not that of the delivery before.
        outcome = {};
        return failureOf([&] { outcome = inbox->deliver(shares, copier, received()); });
    }
    // Scans the way a user's own request does, which brings back shares that failed and shares
    // still waiting for their size to settle.
    QList<Share> retry() { return inbox->find(phone, job, true); }

    Delivery outcome;
};

TEST_F(InboxDelivery, VerifiedShareLandsWithItsDateAndIsRecorded) {
    layout();
    // Takes the plain name before the delivery, so the two shares of that name have to move on to
    // (2) and (3) without touching this file.
    test::writeFile(temp.filePath(QStringLiteral("Received/photo.jpg")), "already here");
    put(shareName(1, "fresh pixels", QStringLiteral("photo.jpg")), "fresh pixels");
    put(shareName(2, "more pixels", QStringLiteral("photo.jpg")), "more pixels");
    const QList<Share> ready = scan();
    ASSERT_EQ(ready.size(), 2);

    // Fixes the time that the receipt below is compared with.
    clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    EXPECT_EQ(deliverAll(ready), QStringLiteral("no failure"));

    EXPECT_EQ(receivedFiles(),
              (QStringList{QStringLiteral("photo (2).jpg"), QStringLiteral("photo (3).jpg"),
                           QStringLiteral("photo.jpg")}));
    EXPECT_EQ(test::readFile(temp.filePath(QStringLiteral("Received/photo.jpg"))), "already here");
    // Shares come newest first, so the later listing entry took the first free name.
    EXPECT_EQ(test::readFile(temp.filePath(QStringLiteral("Received/photo (2).jpg"))),
              "more pixels");
    EXPECT_EQ(test::readFile(temp.filePath(QStringLiteral("Received/photo (3).jpg"))),
              "fresh pixels");
    // The date is the one put() gave the file on the phone, not the time of the copy.
    EXPECT_EQ(QFileInfo(temp.filePath(QStringLiteral("Received/photo (2).jpg")))
                  .lastModified()
                  .toSecsSinceEpoch(),
              1'700'000'000);

    // The delivery recorded key(2) before key(1); the order is not what is tested here.
    QStringList receipts = settings.receipts();
    receipts.sort();
    EXPECT_EQ(receipts, (QStringList{key(1), key(2)}));
    // Share 1 was delivered last, and its 12 bytes of "fresh pixels" are what the latest receipt
    // shows, not the 11 of "more pixels".
    EXPECT_EQ(settings.latestReceipt(),
              (Receipt{12, true, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC)}));
    EXPECT_TRUE(scan().isEmpty()) << "nothing is delivered twice";
    EXPECT_TRUE(Inbox(QStringLiteral("Ferrily"), SettingsReceipts::over(settings))
                    .delivered.contains(key(2)))
        << "the receipts outlive the connection";
}

TEST_F(InboxDelivery, ShareThatDoesNotMatchItsStampLeavesNoFileAndNoReceipt) {
    layout();
    put(shareName(1, "good", QStringLiteral("good.jpg")), "good");
    // Both texts are 21 bytes long, and the stamp belongs to the first while the file holds the
    // second, so the mismatch can show only in the hash.
    put(shareName(2, "what the phone hashed", QStringLiteral("bad.jpg")), "something else!!!!!!!");
    const QList<Share> ready = scan(); // bad.jpg first, good.jpg second
    ASSERT_EQ(names(ready), (QStringList{QStringLiteral("bad.jpg"), QStringLiteral("good.jpg")}));

    EXPECT_EQ(deliverAll(ready), QStringLiteral("no failure")) << "the next share follows";
    // The bad share comes first in the delivery, so good.jpg arriving proves that the mismatch did
    // not end the run.
    EXPECT_EQ(outcome.failed, QStringList{QStringLiteral("bad.jpg")});
    EXPECT_EQ(outcome.delivered, 1);
    EXPECT_EQ(receivedFiles(), QStringList{QStringLiteral("good.jpg")})
        << "neither the bad file nor its temporary copy";
    // Without a receipt for key(2) the share is not taken as delivered. It is held back from
    // ordinary scans by its failure, which a retry sets aside.
    EXPECT_EQ(settings.receipts(), QStringList{key(1)});
    EXPECT_TRUE(scan().isEmpty()) << "not read again automatically";
    put(shareName(3, "new", QStringLiteral("new.jpg")), "new");
    EXPECT_EQ(names(retry()), (QStringList{QStringLiteral("new.jpg"), QStringLiteral("bad.jpg")}))
        << "but when the user asks, after the others";
    EXPECT_EQ(deliverAll(retry()), QStringLiteral("no failure"));
    // Asking again does not soften the check: the content is the same, so the share fails a second
    // time while new.jpg goes through.
    EXPECT_EQ(outcome.failed, QStringList{QStringLiteral("bad.jpg")});
}

// A share the phone will not give while it still answers is that share's fault; a phone that
// stops answering would fail every share, and ends the delivery.
TEST_F(InboxDelivery, AFailedReadEndsOnlyItsShareWhileThePhoneAnswers) {
    struct Row {
        const char* what;
        test::TestPhone::Fault fault;
        // What deliverAll() returns: a refused share leaves the delivery without an error, a lost
        // phone ends it with the phone's own sentence.
        QString error;
        // Names without number and extension, which the loop adds. It is empty for the lost phone,
        // because the delivery throws before it returns an outcome.
        QStringList failed;
    };
    const QString cut = QStringLiteral("The cable was cut.");
    const QList<Row> rows{
        {"refused",
         test::TestPhone::Fault::refuse,
         QStringLiteral("no failure"),
         {QStringLiteral("bad")}},
        {"the phone is gone", test::TestPhone::Fault::unplug, cut, {}},
    };
    layout();
    // The phone that is gone comes last: every later call fails.
    for (int n = 0; n < rows.size(); ++n) {
        const Row& row = rows[n];
        SCOPED_TRACE(row.what);
        const auto name = [n](QStringView what) {
            return what.toString() + QString::number(n) + QStringLiteral(".jpg");
        };
        // Three keys for each row, 1 to 3 and then 4 to 6, so that the second row's shares are not
        // skipped through the receipts of the first. They are delivered in the order last, bad,
        // first, which puts the fault in the middle.
        put(shareName(3 * n + 1, "first", name(u"first")), "first");
        put(shareName(3 * n + 2, "bad", name(u"bad")), "bad");
        put(shareName(3 * n + 3, "last", name(u"last")), "last");
        phone.inject({.call = test::TestPhone::Call::receive,
                      .name = name(u"bad"),
                      .fault = row.fault,
                      .sentence = cut});

        EXPECT_EQ(deliverAll(scan()), row.error);
        QStringList failed;
        for (const QString& what : row.failed)
            failed.append(what + QString::number(n) + QStringLiteral(".jpg"));
        EXPECT_EQ(outcome.failed, failed);
        // Newest first: the last share came before the failure either way.
        EXPECT_TRUE(receivedFiles().contains(name(u"last")));
        // This share comes after the bad one, so its arrival tells whether the delivery went on.
        EXPECT_EQ(receivedFiles().contains(name(u"first")), row.error == u"no failure");
        EXPECT_FALSE(receivedFiles().contains(name(u"bad")));
    }
}

TEST_F(InboxDelivery, StopIsReadBeforeEachShareButNotForOnesAlreadyDelivered) {
    layout();
    put(shareName(1, "one", QStringLiteral("one.txt")), "one");
    const QList<Share> ready = scan();
    // The shares were found before the stop, so it is the delivery that must notice it.
    job.cancel();
    EXPECT_EQ(deliverAll(ready), stopped);
    EXPECT_TRUE(receivedFiles().isEmpty());

    // Marks the share as delivered by hand while the job stays cancelled. The check for delivered
    // keys comes before the stop test, so a list with nothing left to do ends without an error.
    inbox->delivered.insert(key(1));
    EXPECT_EQ(deliverAll(ready), QStringLiteral("no failure")) << "skipped without a stop test";
    EXPECT_TRUE(receivedFiles().isEmpty());
}

TEST_F(InboxDelivery, LegacyShareIsDeliveredUnverified) {
    layout(QStringLiteral("Drop Box"));
    // The colon becomes a hyphen in the share's name during the scan, before any file is written.
    put(QStringLiteral("notes:draft.txt"), "draft");
    // A legacy file needs two scans that agree, so the result of the first is dropped.
    scan();
    const QList<Share> ready = scan();
    ASSERT_EQ(names(ready), QStringList{QStringLiteral("notes-draft.txt")});
    EXPECT_EQ(deliverAll(ready), QStringLiteral("no failure"));
    EXPECT_EQ(receivedFiles(), QStringList{QStringLiteral("notes-draft.txt")});
    ASSERT_TRUE(settings.latestReceipt());
    // The receipt says that the content was not checked against a stamp; the 5 bytes are those of
    // "draft".
    EXPECT_FALSE(settings.latestReceipt()->verified);
    EXPECT_EQ(settings.latestReceipt()->bytes, 5U);
    EXPECT_TRUE(scan().isEmpty());
}

TEST_F(InboxDelivery, ARequestThePhoneCannotConfirmIsNeverCountedAsAnswered) {
    layout();
    put(shareName(1, "one", QStringLiteral("one.txt")), "one");
    const QByteArray pending = "WAIT " + key(1).toLatin1();
    const quint32 request = put(QStringLiteral("DR4_") + key(1) + QStringLiteral(".txt"), pending);
    // Makes the phone refuse the rewriting of a request. The share itself can still be read.
    phone.inject({.call = test::TestPhone::Call::confirm});
    // The file is already on the computer when the reply is refused, so the refusal does not fail
    // the delivery.
    EXPECT_EQ(deliverAll(scan()), QStringLiteral("no failure"));
    scan();
    // The further scan must not turn the refused reply into an answered one; the request on the
    // phone still holds its pending text.
    EXPECT_TRUE(inbox->replied.isEmpty());
    EXPECT_TRUE(inbox->retryAt.contains(key(1))) << "the refused reply waits to be tried again";
    EXPECT_FALSE(settings.lastPhoneConfirmation());
    EXPECT_EQ(phone.bytes(request), pending);
}

TEST_F(InboxDelivery, ARequestIsRewrittenInPlaceOnlyWhenItHoldsThePendingMarker) {
    // The pending and the confirmed text are both 37 bytes long, so one can replace the other in
    // place without changing the file's length.
    const auto pending = [](int n) { return "WAIT " + key(n).toLatin1(); };
    const auto done = [](int n) { return "DONE " + key(n).toLatin1(); };
    struct Row {
        const char* what;
        QByteArray before; // of the request for key(n), n being the row's number from 1
        QByteArray after;
        bool answered;
    };
    // The first two rows are rewritten, and the second keeps the 4 bytes after its first 37. The
    // third already says what is wanted and counts as answered without a write. The last two hold
    // neither text for their own key and must be left exactly as they are, unanswered.
    const QList<Row> rows{
        {"pending", pending(1), done(1), true},
        {"pending, with more after its first 37 bytes", pending(2) + "tail", done(2) + "tail",
         true},
        {"already confirmed", done(3), done(3), true},
        {"pending for another key", pending(40), pending(40), false},
        {"some other text", QByteArray(37, 'x'), QByteArray(37, 'x'), false},
    };
    layout();
    QList<quint32> requests;
    for (int n = 1; n <= rows.size(); ++n) {
        // Each share needs a content that matches its own stamp, because a request is answered for
        // a share that was delivered.
        const QByteArray content = QByteArray::number(n);
        put(shareName(n, content, QStringLiteral("%1.txt").arg(n)), content);
        // The listing reports 37 bytes, the size the scan takes requests at.
        requests.append(
            put(QStringLiteral("DR4_") + key(n) + QStringLiteral(".txt"), rows[n - 1].before, 37));
    }
    EXPECT_EQ(deliverAll(scan()), QStringLiteral("no failure"));

    QStringList written;
    for (int n = 1; n <= rows.size(); ++n) {
        const Row& row = rows[n - 1];
        SCOPED_TRACE(row.what);
        EXPECT_EQ(phone.bytes(requests[n - 1]), row.after);
        EXPECT_EQ(inbox->replied.contains(key(n)), row.answered);
        // Rows whose text should change are the ones that should cause a write, here the first
        // two. The keys are gathered in rising order, so the phone's record is sorted to match.
        if (row.before != row.after)
            written.append(key(n));
    }
    QStringList confirmed = phone.confirmed();
    confirmed.sort();
    EXPECT_EQ(confirmed, written) << "a confirmed request is not written again";
    EXPECT_TRUE(settings.lastPhoneConfirmation());
}

TEST_F(InboxDelivery, FoldersAndDanglingLinksTakeTheirNames) {
    layout();
    QDir(received()).mkdir(QStringLiteral("a.txt"));
    // A link without a target does not exist as far as QFileInfo::exists() can tell, yet its name
    // is taken. Writing to it would create the file it points to, which is what the last check
    // looks for.
    ASSERT_TRUE(QFile::link(QStringLiteral("nowhere"),
                            temp.filePath(QStringLiteral("Received/a (2).txt"))));
    put(shareName(1, "one", QStringLiteral("a.txt")), "one");
    EXPECT_EQ(deliverAll(scan()), QStringLiteral("no failure"));
    // The folder holds a.txt and the link holds a (2).txt, so (3) is the first free name.
    EXPECT_EQ(test::readFile(temp.filePath(QStringLiteral("Received/a (3).txt"))), "one");
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("Received/nowhere"))))
        << "nothing was written through the link";
}

TEST_F(InboxDelivery, AReceivingFolderThatIsGoneIsNamedAndNothingIsDelivered) {
    layout();
    put(shareName(1, "pixels", QStringLiteral("photo.jpg")), "pixels");
    const QList<Share> ready = scan();
    ASSERT_EQ(ready.size(), 1);
    // Removed after the scan, so the delivery starts with valid shares and nowhere to put them.
    ASSERT_TRUE(QDir(received()).removeRecursively());

    EXPECT_EQ(
        deliverAll(ready),
        QStringLiteral("The receiving folder “Received” is gone. Choose another with Change…"));
    EXPECT_FALSE(QFileInfo::exists(received())) << "the folder is not made again behind the user";
    // With no receipt written, the share does not count as delivered.
    EXPECT_TRUE(settings.receipts().isEmpty());
}

// The session remembers what it listed; a share that grew on the phone after that fails its
// size check once, and the next scan must see the phone's size, not the remembered one.
TEST_F(InboxDelivery, AShareThatGrewAfterItWasListedArrivesOnceFinished) {
    phone.remembers = true;
    layout();
    const QByteArray content(5000, 'g');
    // The stamp is that of all 5000 bytes while the phone holds the first 2000, as it would be for
    // a file still being written under its final name.
    const quint32 id = put(shareName(1, content, QStringLiteral("grow.bin")), content.left(2000));
    const QList<Share> early = scan();
    ASSERT_EQ(names(early), QStringList{QStringLiteral("grow.bin")});
    ASSERT_EQ(early[0].item.size, 2000U);

    // The share in hand still says 2000, so the delivery meets a size that no longer fits.
    phone.rewrite(id, content);
    EXPECT_EQ(deliverAll(early), QStringLiteral("no failure"));
    // Waiting is kept apart from failed: a failed share stays away until the user asks, while a
    // waiting one comes back by itself once its size has settled.
    EXPECT_EQ(outcome.waiting, QStringList{QStringLiteral("grow.bin")});
    EXPECT_TRUE(outcome.failed.isEmpty());
    EXPECT_TRUE(receivedFiles().isEmpty());
    EXPECT_TRUE(phone.forgotten().contains(id));
    EXPECT_TRUE(scan().isEmpty()) << "it may still be growing";

    // The scan just above was the first to see 5000 bytes. This much time later, a second scan
    // with the same size completes the pair.
    clock.advance(Inbox::settleTime);
    const QList<Share> again = scan();
    ASSERT_EQ(names(again), QStringList{QStringLiteral("grow.bin")});
    EXPECT_EQ(again[0].item.size, 5000U) << "the retry sees the phone's size";
    EXPECT_EQ(deliverAll(again), QStringLiteral("no failure"));
    EXPECT_EQ(test::readFile(received() + QStringLiteral("/grow.bin")), content);
}

// A share whose listed size or date changes between two scans is still being written: it is
// delivered once two scans at least settleTime apart list it the same.
TEST_F(InboxScan, AShareSeenChangingWaitsForTwoScansThatAgree) {
    layout();
    const QByteArray content(3000, 'v');
    const quint32 id = put(shareName(1, content, QStringLiteral("video.mp4")), content.left(1000));
    put(shareName(2, "photo", QStringLiteral("photo.jpg")), "photo");
    EXPECT_EQ(names(scan()),
              (QStringList{QStringLiteral("photo.jpg"), QStringLiteral("video.mp4")}))
        << "a share seen for the first time needs no wait";

    // Changes the listing but not the bytes, which is enough here because the share is never
    // delivered.
    phone.item(id).size = 2000;
    // A full wait has passed, yet the share is held back: the time counts from the scan that first
    // saw the present size and date, not from the first sight of the share.
    clock.advance(Inbox::settleTime);
    EXPECT_EQ(names(scan()), QStringList{QStringLiteral("photo.jpg")}) << "it grew";
    phone.item(id).modified = phoneTime(1'700'000'005);
    clock.advance(Inbox::settleTime);
    EXPECT_EQ(names(scan()), QStringList{QStringLiteral("photo.jpg")}) << "its date moved";
    // Still short of settleTime, counted from the scan that saw the new date.
    clock.advance(1.0);
    EXPECT_EQ(names(scan()), QStringList{QStringLiteral("photo.jpg")}) << "too soon to tell";
    EXPECT_EQ(names(inbox->find(phone, job, true)),
              (QStringList{QStringLiteral("photo.jpg"), QStringLiteral("video.mp4")}))
        << "the user may ask for it all the same";
    // Brings the time since that scan to 1.5, so settleTime must lie above 1.0 and not above 1.5.
    // The user's own scan in between did not start the wait again.
    clock.advance(0.5);
    const QList<Share> ready = scan();
    EXPECT_EQ(names(ready),
              (QStringList{QStringLiteral("photo.jpg"), QStringLiteral("video.mp4")}));
    EXPECT_EQ(ready[1].item.size, 2000U);
}

// The receipts keep the newest keptReceipts keys and drop the oldest first, so a share delivered
// in an earlier connection is recognised as long as its key is among them. The list stays one of
// keys, as settings files have always held it.
TEST_F(InboxDelivery, ReceiptsKeepTheNewestAndDropTheOldestFirst) {
    layout();
    const int n = int(Inbox::keptReceipts);
    QStringList earlier;
    for (int i = 0; i < n; ++i)
        earlier.append(key(0x10000 + i));
    settings.setReceipts(earlier);
    inbox = std::make_unique<Inbox>(QStringLiteral("Ferrily"), SettingsReceipts::over(settings));
    // These two have the first and the last key of a full list, so a bound that is off by one at
    // either end would let one of them through.
    put(shareName(0x10000, "oldest", QStringLiteral("oldest.jpg")), "oldest");
    put(shareName(0x10000 + n - 1, "newest", QStringLiteral("newest.jpg")), "newest");
    put(shareName(1, "one", QStringLiteral("one.jpg")), "one");
    put(shareName(2, "two", QStringLiteral("two.jpg")), "two");
    QStringList ready = names(scan());
    ready.sort();
    ASSERT_EQ(ready, (QStringList{QStringLiteral("one.jpg"), QStringLiteral("two.jpg")}))
        << "the oldest and the newest kept receipt are both recognised";

    // Scans again because ready holds sorted names, not shares.
    EXPECT_EQ(deliverAll(inbox->find(phone, job)), QStringLiteral("no failure"));
    const QStringList kept = settings.receipts();
    ASSERT_EQ(kept.size(), n);
    // Two new keys on a full list of n make n + 2, so 0x10000 and 0x10001 are dropped and the list
    // begins at 0x10002.
    EXPECT_EQ(kept.first(), key(0x10000 + 2)) << "the two oldest went, in order";
    EXPECT_EQ(kept.mid(0, n - 2), earlier.mid(2));
    // Compared as a set, since which of the two was delivered first does not matter here.
    EXPECT_EQ(QSet<QString>(kept.end() - 2, kept.end()), (QSet<QString>{key(1), key(2)}));
    // The keys in memory are bound along with the stored ones, so this connection and a later one
    // agree on what was delivered.
    EXPECT_EQ(inbox->delivered, QSet<QString>(kept.begin(), kept.end()));

    // A later connection reads the same bound list: the share whose receipt went is offered
    // again, the others are not.
    inbox = std::make_unique<Inbox>(QStringLiteral("Ferrily"), SettingsReceipts::over(settings));
    EXPECT_EQ(names(scan()), QStringList{QStringLiteral("oldest.jpg")});
}

// A list from before the bound (sorted, and longer) keeps its last keptReceipts keys in their
// order, and the next delivery writes the bound list.
TEST_F(InboxDelivery, AnUnboundedListFromEarlierKeepsItsLastKeys) {
    layout();
    const int n = int(Inbox::keptReceipts);
    QStringList earlier;
    for (int i = 0; i < n + 3; ++i)
        earlier.append(key(0x10000 + i));
    // Without its repeat the list has n + 3 keys, so the last n begin at 0x10003. Counting the
    // repeat would move the start to 0x10004, which the check on 0x10003 below rules out.
    earlier.append(key(0x10000 + n + 2)); // a repeated key counts once
    settings.setReceipts(earlier);
    inbox = std::make_unique<Inbox>(QStringLiteral("Ferrily"), SettingsReceipts::over(settings));
    EXPECT_EQ(inbox->delivered.size(), n);
    EXPECT_FALSE(inbox->delivered.contains(key(0x10000 + 2)));
    EXPECT_TRUE(inbox->delivered.contains(key(0x10000 + 3)));

    put(shareName(1, "one", QStringLiteral("one.jpg")), "one");
    EXPECT_EQ(deliverAll(scan()), QStringLiteral("no failure"));
    const QStringList kept = settings.receipts();
    ASSERT_EQ(kept.size(), n);
    // The new key pushes out one more from the front: 0x10003 goes and 0x10004 is now the oldest.
    EXPECT_EQ(kept.first(), key(0x10000 + 4));
    EXPECT_EQ(kept.last(), key(1));
}
