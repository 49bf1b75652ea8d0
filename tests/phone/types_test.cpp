/*
 * Checks the small value types of the phone layer: items and their dates, the named places and
 * their folders, and the errors with the sentences shown for them. The tests are plain calls
 * without a phone. The one exception to pure values is the pickup place, whose folder name comes
 * from an information file, so its test points the process-wide resource path at a temporary
 * folder and puts it back afterwards.
 */
#include "phone/bundle.h"
#include "phone/file_error.h"
#include "phone/item.h"
#include "phone/place.h"
#include "phone/transfer_error.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <stdexcept>

using namespace ferrily;

TEST(Item, RootIsTheStorageTopWithoutADate) {
    // The fields are id, name, whether it is a folder, size and date. The id 0xFFFFFFFF stands for
    // the top of the storage.
    const Item built{0xFFFFFFFF, QStringLiteral("Internal storage"), true, 0, std::nullopt};
    EXPECT_EQ(Item::root, built);
    // Differs from the root in its date alone, so a comparison that skipped the date would fail
    // here.
    Item dated = built;
    dated.modified = QDateTime::fromSecsSinceEpoch(1, Qt::UTC);
    EXPECT_FALSE(Item::root == dated);
}

TEST(Item, DatesCompareAsInstants) {
    Item a{7, QStringLiteral("a.jpg"), false, 10, std::nullopt};
    Item b = a;
    b.modified = phoneTime(1'700'000'000);
    EXPECT_FALSE(a == b) << "absent and present dates differ";
    // One hour east of UTC the clock shows a later time, but the seconds since 1970 are equal, and
    // those decide.
    a.modified = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::OffsetFromUTC, 3600);
    EXPECT_EQ(a, b) << "the same instant in another zone is the same date";
}

TEST(Item, PhoneTimesOfZeroOrLessAreAbsent) {
    EXPECT_FALSE(phoneTime(0).has_value());
    EXPECT_FALSE(phoneTime(-5).has_value());
    // 86400 seconds is exactly one day after the epoch, a small value that must still count as a
    // date.
    ASSERT_TRUE(phoneTime(86400).has_value());
    EXPECT_EQ(phoneTime(86400)->toSecsSinceEpoch(), 86400);
}

TEST(Place, TextValuesAndFolders) {
    // The pickup place has no row, since its path depends on the information file;
    // PickupReadsTheInboxNameEachTime covers it.
    struct Row {
        Place place;
        const char* text;
        QStringList path;
    };
    const QList<Row> rows{
        {Place::all, "Internal storage", {}},
        {Place::music, "Music", {QStringLiteral("Music")}},
        {Place::shots, "Screenshots", {QStringLiteral("Pictures"), QStringLiteral("Screenshots")}},
        {Place::camera, "Camera", {QStringLiteral("DCIM"), QStringLiteral("Camera")}},
        {Place::download, "Downloads", {QStringLiteral("Download")}},
        {Place::pictures, "Pictures", {QStringLiteral("Pictures")}},
        {Place::video, "Movies", {QStringLiteral("Movies")}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.place.rawValue(), QString::fromUtf8(row.text));
        EXPECT_EQ(row.place.path(), row.path) << row.text;
    }
    // The seven rows above and the pickup place make eight.
    ASSERT_EQ(Place::allCases().size(), 8U);
    EXPECT_EQ(Place::allCases().front(), Place(Place::all));
    EXPECT_EQ(Place::allCases().back(), Place(Place::pickup));
}

TEST(Place, FromTextMatchesExactly) {
    EXPECT_EQ(Place::fromText(QStringLiteral("Downloads")), Place(Place::download));
    EXPECT_EQ(Place::fromText(QStringLiteral("Shared files")), Place(Place::pickup));
    // This is the folder's name on the phone, not the text of the place, which is Downloads.
    EXPECT_FALSE(Place::fromText(QStringLiteral("Download")).has_value());
    EXPECT_FALSE(Place::fromText(QStringLiteral("downloads")).has_value());
    EXPECT_FALSE(Place::fromText(QString()).has_value());
}

TEST(Place, PickupReadsTheInboxNameEachTime) {
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    // This setting outlives the test, so the last line has to undo it before the temporary folder
    // goes.
    Bundle::setResources(resources.path());
    EXPECT_EQ(Place(Place::pickup).path(),
              (QStringList{QStringLiteral("Download"), QStringLiteral("Ferrily")}))
        << "no information file means the default name";

    // The file changes between two calls in one process, so a name cached by the first call would
    // fail the next check.
    test::writeFile(resources.path() + QStringLiteral("/info.ini"),
                    "[General]\nInboxFolder=Drop Box\n");
    EXPECT_EQ(Place(Place::pickup).path(),
              (QStringList{QStringLiteral("Download"), QStringLiteral("Drop Box")}));

    // The file exists but lacks the InboxFolder key, which must give the default just as a missing
    // file does.
    test::writeFile(resources.path() + QStringLiteral("/info.ini"), "[General]\nWebsite=x\n");
    EXPECT_EQ(Place(Place::pickup).path().last(), QStringLiteral("Ferrily")) << "absent entry";
    Bundle::setResources(QString());
}

TEST(TransferError, DescriptionIsTheReasonAlone) {
    const TransferError error(QStringLiteral("The phone isn’t ready."));
    EXPECT_EQ(error.description(), QStringLiteral("The phone isn’t ready."));
    EXPECT_STREQ(error.what(), "The phone isn’t ready.");
}

TEST(FileError, ShowsTheSystemsOwnDescription) {
    const FileError error(ENOENT);
    EXPECT_EQ(error.code(), ENOENT);
    // The expected sentence is the system's text for ENOENT closed with a full stop.
    EXPECT_EQ(describe(error), QStringLiteral("No such file or directory."));
    EXPECT_EQ(describe(TransferError(QStringLiteral("Copy stopped. Completed files were kept."))),
              QStringLiteral("Copy stopped. Completed files were kept."));
}

TEST(Describe, ACaughtErrorOfAnyTypeGetsASentence) {
    struct Row {
        const char* name;
        std::exception_ptr error;
        QString shown;
    };
    // The last row holds an int, which no handler for std::exception catches, so describe needs a
    // general sentence for it.
    const Row rows[] = {
        {"transfer",
         std::make_exception_ptr(TransferError(QStringLiteral("The phone isn’t ready."))),
         QStringLiteral("The phone isn’t ready.")},
        {"file", std::make_exception_ptr(FileError(EACCES)), QStringLiteral("Permission denied.")},
        {"standard", std::make_exception_ptr(std::runtime_error("bad state")),
         QStringLiteral("bad state")},
        {"not an exception", std::make_exception_ptr(42),
         QStringLiteral("Something went wrong during the copy. Try again.")},
    };
    // The row's name is printed on failure, as the loop would otherwise not tell which kind of
    // error broke.
    for (const Row& row : rows)
        EXPECT_EQ(describe(row.error), row.shown) << row.name;
}
