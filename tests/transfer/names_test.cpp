/*
 * Checks the rules for file names: taking the last part of a path, cleaning or refusing a name,
 * numbering copies within 250 UTF-8 bytes, and replacing characters a phone refuses. Calls that
 * may fail mostly run through outcome, which turns a thrown TransferError into text, so one
 * expected column can hold a name or a refusal. Whether a name is in use is decided by a predicate
 * the test supplies, which lets it set up collisions and record the candidates asked about. The
 * phone functions follow the same cleaning, numbering and shortening, with a wider set of replaced
 * characters.
 */
#include "phone/transfer_error.h"
#include "tests/support/test_support.h"
#include "transfer/names.h"

#include <QSet>
#include <QStringList>

using namespace ferrily;

namespace {

// This sentence and the next are compared whole with the reason of the error, so a change of
// wording in the code under test must be made here too.
const QString unsafe = QStringLiteral("A filename was unsafe to copy.");
const QString tooLong = QStringLiteral("Shorten the filename and try again.");

// The limit is counted in UTF-8 bytes, not in QString units: "é" has a size of 1 as a QString but
// takes 2 bytes.
int bytes(const QString& text) {
    return static_cast<int>(text.toUtf8().size());
}

QString repeat(const QString& text, int times) {
    return text.repeated(times);
}

// The result of a call, or the sentence it failed with.
template <typename Call> QString outcome(Call call) {
    // Only TransferError is turned into text. Any other exception leaves the function and fails
    // the test.
    try {
        return call();
    } catch (const TransferError& error) {
        return QStringLiteral("error: ") + error.reason();
    }
}

// The prefix must stay the same as in outcome. The UniqueName table also uses it to tell refusals
// from names.
QString failure(const QString& sentence) {
    return QStringLiteral("error: ") + sentence;
}

// A grapheme of one base letter and many combining marks: one character, far over the limit.
const QString hugeCharacter = QStringLiteral("e") + repeat(QStringLiteral("\u0301"), 200);
// Woman, woman, girl joined by zero-width joiners: five code points, 18 bytes, one character.
const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");

} // namespace

// One answer for the last name of a local path, wherever a folder's name is shown or a file's
// own name is taken; the root reads as itself.
TEST(LastComponent, TheLastNameOfAPathAndTheRootAsItself) {
    // Slashes at the end are dropped before the last name is taken, so "/a/b//" gives "b", but a
    // path made only of slashes gives "/". An empty path stays empty, and ".." is returned as it
    // stands, not resolved.
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("/"), QStringLiteral("/")},
        {QStringLiteral("//"), QStringLiteral("/")},
        {QString(), QString()},
        {QStringLiteral("a"), QStringLiteral("a")},
        {QStringLiteral("/a"), QStringLiteral("a")},
        {QStringLiteral("/a/b"), QStringLiteral("b")},
        {QStringLiteral("a/b/"), QStringLiteral("b")},
        {QStringLiteral("/a/b//"), QStringLiteral("b")},
        {QStringLiteral("/media/stick/Pictures 2026"), QStringLiteral("Pictures 2026")},
        {QStringLiteral("a/.."), QStringLiteral("..")},
    };
    for (const auto& [path, last] : rows)
        EXPECT_EQ(lastComponent(path), last) << path.toStdString();
}

// A name is refused when it is empty, is one or two dots, or holds a slash or a zero byte. A colon
// becomes a hyphen and a line feed a space, one for one, so "a::b" gives "a--b". Other characters
// pass unchanged, and length is left to uniqueName.
TEST(CleanName, RefusesAndRepairs) {
    struct Row {
        const char* label;
        QString name;
        QString expected;
    };
    const QList<Row> rows{
        {"empty", QString(), failure(unsafe)},
        {"one dot", QStringLiteral("."), failure(unsafe)},
        {"two dots", QStringLiteral(".."), failure(unsafe)},
        {"slash inside", QStringLiteral("a/b.txt"), failure(unsafe)},
        {"slash alone", QStringLiteral("/"), failure(unsafe)},
        {"trailing slash", QStringLiteral("folder/"), failure(unsafe)},
        {"zero byte", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), failure(unsafe)},
        {"colon", QStringLiteral("a:b.txt"), QStringLiteral("a-b.txt")},
        {"line feed", QStringLiteral("two\nwords"), QStringLiteral("two words")},
        {"every colon and line feed", QStringLiteral("a::b\n\n"), QStringLiteral("a--b  ")},
        {"three dots", QStringLiteral("..."), QStringLiteral("...")},
        {"spaces around", QStringLiteral("  spaced  "), QStringLiteral("  spaced  ")},
        {"leading dot", QStringLiteral(".profile"), QStringLiteral(".profile")},
        {"other controls and backslash", QStringLiteral("t\tc\r\\b\x01"),
         QStringLiteral("t\tc\r\\b\x01")},
        {"long names are not shortened here", repeat(QStringLiteral("a"), 300),
         repeat(QStringLiteral("a"), 300)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(outcome([&] { return cleanName(row.name); }), row.expected) << row.label;
}

TEST(UniqueName, NumbersCopiesBeforeTheExtension) {
    // taken lists the names already in the folder, with an empty list for a free name. expected is
    // either the name chosen or the text built by failure.
    struct Row {
        const char* label;
        QString name;
        QStringList taken;
        QString expected;
    };
    // Longer than a whole name may be, so even the first candidate has to be shortened.
    const QString stem300 = repeat(QStringLiteral("a"), 300);
    // The budget is 250 bytes. With ".txt" the stem may use 246, and with " (2)" as well, 242. A
    // stem of "é" at 2 bytes each therefore keeps 123, or 121 once numbered. Whole characters are
    // dropped from the end of the stem until it fits: 240 letters plus the 18-byte family make
    // 258, and losing the family leaves 240. The extension is kept whole, so one of 250 bytes
    // leaves no room for a stem and is refused. When shortening leaves just "..", the name is
    // refused as too long.
    const QList<Row> rows{
        {"free name", QStringLiteral("photo.jpg"), {}, QStringLiteral("photo.jpg")},
        {"taken once",
         QStringLiteral("photo.jpg"),
         {QStringLiteral("photo.jpg")},
         QStringLiteral("photo (2).jpg")},
        {"taken twice",
         QStringLiteral("photo.jpg"),
         {QStringLiteral("photo.jpg"), QStringLiteral("photo (2).jpg")},
         QStringLiteral("photo (3).jpg")},
        {"a gap is filled",
         QStringLiteral("photo.jpg"),
         {QStringLiteral("photo.jpg"), QStringLiteral("photo (3).jpg")},
         QStringLiteral("photo (2).jpg")},
        {"no extension",
         QStringLiteral("README"),
         {QStringLiteral("README")},
         QStringLiteral("README (2)")},
        {"leading dot starts no extension",
         QStringLiteral(".profile"),
         {QStringLiteral(".profile")},
         QStringLiteral(".profile (2)")},
        {"only the last extension",
         QStringLiteral("archive.tar.gz"),
         {QStringLiteral("archive.tar.gz")},
         QStringLiteral("archive.tar (2).gz")},
        {"hidden file with an extension",
         QStringLiteral(".config.json"),
         {QStringLiteral(".config.json")},
         QStringLiteral(".config (2).json")},
        {"trailing dot keeps its dot",
         QStringLiteral("notes."),
         {QStringLiteral("notes.")},
         QStringLiteral("notes. (2)")},
        {"dots only", QStringLiteral("..."), {QStringLiteral("...")}, QStringLiteral("... (2)")},
        {"cleaned before numbering",
         QStringLiteral("a:b.txt"),
         {QStringLiteral("a-b.txt")},
         QStringLiteral("a-b (2).txt")},
        {"case matters only to the predicate",
         QStringLiteral("Photo.JPG"),
         {QStringLiteral("photo.jpg")},
         QStringLiteral("Photo.JPG")},
        {"300-byte stem",
         stem300 + QStringLiteral(".txt"),
         {},
         repeat(QStringLiteral("a"), 246) + QStringLiteral(".txt")},
        {"300-byte stem, second copy starts again from the whole stem",
         stem300 + QStringLiteral(".txt"),
         {repeat(QStringLiteral("a"), 246) + QStringLiteral(".txt")},
         repeat(QStringLiteral("a"), 242) + QStringLiteral(" (2).txt")},
        {"exactly 250 bytes is kept",
         repeat(QStringLiteral("b"), 246) + QStringLiteral(".txt"),
         {},
         repeat(QStringLiteral("b"), 246) + QStringLiteral(".txt")},
        {"251 bytes loses one character",
         repeat(QStringLiteral("b"), 247) + QStringLiteral(".txt"),
         {},
         repeat(QStringLiteral("b"), 246) + QStringLiteral(".txt")},
        {"multi-byte last character goes whole",
         repeat(QStringLiteral("a"), 245) + QStringLiteral("\u00E9.txt"),
         {},
         repeat(QStringLiteral("a"), 245) + QStringLiteral(".txt")},
        {"combining accent goes with its letter",
         repeat(QStringLiteral("a"), 244) + QStringLiteral("e\u0301.txt"),
         {},
         repeat(QStringLiteral("a"), 244) + QStringLiteral(".txt")},
        {"joined emoji goes whole",
         repeat(QStringLiteral("a"), 240) + family + QStringLiteral(".txt"),
         {},
         repeat(QStringLiteral("a"), 240) + QStringLiteral(".txt")},
        // After an Indic letter, Qt's boundary finder parts the surrogates of the next character.
        {"emoji after a Telugu letter goes whole",
         repeat(QStringLiteral("a"), 242) + QString::fromUcs4(U"\u0C30\U0001F600b.txt"),
         {},
         repeat(QStringLiteral("a"), 242) + QStringLiteral("\u0C30.txt")},
        {"shortened and numbered multi-byte stem",
         repeat(QStringLiteral("\u00E9"), 150) + QStringLiteral(".txt"),
         {repeat(QStringLiteral("\u00E9"), 123) + QStringLiteral(".txt")},
         repeat(QStringLiteral("\u00E9"), 121) + QStringLiteral(" (2).txt")},
        {"extension is never shortened",
         QStringLiteral("a.") + repeat(QStringLiteral("x"), 247),
         {},
         QStringLiteral("a.") + repeat(QStringLiteral("x"), 247)},
        {"extension fills the name",
         QStringLiteral("a.") + repeat(QStringLiteral("x"), 249),
         {},
         failure(tooLong)},
        {"suffix and extension fill the name",
         QStringLiteral("a.") + repeat(QStringLiteral("x"), 245),
         {QStringLiteral("a.") + repeat(QStringLiteral("x"), 245)},
         failure(tooLong)},
        {"one character longer than a name", hugeCharacter, {}, failure(tooLong)},
        {"dots left after shortening are refused",
         QStringLiteral("..") + hugeCharacter + QStringLiteral("."),
         {},
         failure(tooLong)},
        {"unsafe name", QStringLiteral("a/b"), {}, failure(unsafe)},
        {"two dots", QStringLiteral(".."), {}, failure(unsafe)},
    };
    for (const Row& row : rows) {
        // The lookup compares exactly, so "Photo.JPG" is free beside "photo.jpg". Ignoring case
        // would be up to the predicate.
        const QSet<QString> taken(row.taken.begin(), row.taken.end());
        const QString got = outcome([&] {
            // True means that the name is in use and the next number must be tried.
            return uniqueName(row.name, [&](const QString& c) { return taken.contains(c); });
        });
        EXPECT_EQ(got, row.expected) << row.label;
        // A refusal is a sentence, not a name, so the limits apply only to results without the
        // prefix.
        if (!got.startsWith(QStringLiteral("error: "))) {
            // Repeats the limit for every accepted row, apart from its expected value, so a
            // mistake in a newly added row cannot let a longer name through.
            EXPECT_LE(bytes(got), 250) << row.label;
            // Shortening can strip a name down to its leading dots, so a name that passed the
            // first cleaning still has to be checked at the end.
            EXPECT_NE(got, QStringLiteral(".")) << row.label;
            EXPECT_NE(got, QStringLiteral("..")) << row.label;
        }
    }
}

TEST(UniqueName, AsksAboutEachCandidateInOrderAndStopsAtTheFirstFree) {
    QStringList asked;
    // The candidate is recorded before the count is compared, so the first two calls see 1 and 2
    // and report the name taken. The third sees 3 and reports it free.
    const QString got = uniqueName(QStringLiteral("photo.jpg"), [&](const QString& candidate) {
        asked.append(candidate);
        return asked.size() < 3;
    });
    EXPECT_EQ(got, QStringLiteral("photo (3).jpg"));
    // The plain name is asked about first, and numbering starts at 2 because the plain name counts
    // as the first copy.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("photo.jpg"), QStringLiteral("photo (2).jpg"),
                                  QStringLiteral("photo (3).jpg")}));

    asked.clear();
    // The predicate would call any name free, so the only thing that can throw here is the refusal
    // of the slash.
    EXPECT_THROW(uniqueName(QStringLiteral("a/b"),
                            [&](const QString& candidate) {
                                asked.append(candidate);
                                return false;
                            }),
                 TransferError);
    EXPECT_TRUE(asked.isEmpty()) << "an unsafe name is refused before any candidate";
}

TEST(UniqueName, TheTenThousandthCopyIsTheLast) {
    QStringList asked;
    // Only the name with the highest number allowed is free, so the search has to go through all
    // the others first.
    const auto lastFree = [&](const QString& candidate) {
        asked.append(candidate);
        return candidate != QStringLiteral("x (10000).txt");
    };
    EXPECT_EQ(uniqueName(QStringLiteral("x.txt"), lastFree), QStringLiteral("x (10000).txt"));
    // The plain name plus the numbers 2 to 10000 make 10000 questions, with no candidate asked
    // about twice or skipped.
    EXPECT_EQ(asked.size(), 10000);

    asked.clear();
    // With nothing free, the search must end by itself after the last number instead of running
    // on.
    const auto allTaken = [&](const QString& candidate) {
        asked.append(candidate);
        return true;
    };
    EXPECT_EQ(outcome([&] { return uniqueName(QStringLiteral("x.txt"), allTaken); }),
              failure(QStringLiteral("Too many copies of x.txt in this folder.")));
    // Must hold before last is called, which needs a list that is not empty. It also has to come
    // before the next uniqueName call, which adds its own candidates to the same list.
    ASSERT_EQ(asked.size(), 10000);
    EXPECT_EQ(asked.last(), QStringLiteral("x (10000).txt"));

    // Cleaning turns this name into "a-b c.txt" for the candidates, but the user knows the file by
    // its original name.
    EXPECT_EQ(outcome([&] { return uniqueName(QStringLiteral("a:b\nc.txt"), allTaken); }),
              failure(QStringLiteral("Too many copies of a:b\nc.txt in this folder.")))
        << "the sentence quotes the name as passed in, before cleaning";
}

// Applies the rules of cleanName and also turns seven more characters into hyphens. Each one is
// replaced by itself, so neighbours are not merged: in "C:\photos\a.jpg" the colon and the
// backslash after it give two hyphens. Brackets, braces, percent signs and accented letters stay.
TEST(PhoneName, MapsWhatAndroidRefusesAndRefusesWhatCleanNameRefuses) {
    struct Row {
        const char* label;
        QString name;
        QString expected;
    };
    const QList<Row> rows{
        {"question mark", QStringLiteral("why?.txt"), QStringLiteral("why-.txt")},
        {"star", QStringLiteral("a*b.txt"), QStringLiteral("a-b.txt")},
        {"double quote", QStringLiteral("\"quoted\".txt"), QStringLiteral("-quoted-.txt")},
        {"angle brackets", QStringLiteral("<tag>.html"), QStringLiteral("-tag-.html")},
        {"bar", QStringLiteral("a|b"), QStringLiteral("a-b")},
        {"backslash", QStringLiteral("C:\\photos\\a.jpg"), QStringLiteral("C--photos-a.jpg")},
        {"colon and line feed, as cleanName", QStringLiteral("a:b\nc"), QStringLiteral("a-b c")},
        {"every one at once", QStringLiteral(":?*\"<>|\\"), QStringLiteral("--------")},
        {"names Android takes stay", QStringLiteral("Été #1 (copy) [x] {y} 100%.jpg"),
         QStringLiteral("Été #1 (copy) [x] {y} 100%.jpg")},
        {"three dots stay", QStringLiteral("..."), QStringLiteral("...")},
        {"one dot", QStringLiteral("."), failure(unsafe)},
        {"two dots", QStringLiteral(".."), failure(unsafe)},
        {"slash", QStringLiteral("a/b"), failure(unsafe)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(outcome([&] { return phoneName(row.name); }), row.expected) << row.label;
}

// The list a refusal names, the test of a typed name and the mapping of a sent one are one rule.
TEST(PhoneName, TheRefusedCharactersAreOneRule) {
    // The list is one string with single spaces between the characters, so it can be shown in a
    // message as it is. The comparison below fixes the order as well as the content.
    const QStringList refused = phoneRefused().split(u' ');
    EXPECT_EQ(refused, (QStringList{QStringLiteral(":"), QStringLiteral("?"), QStringLiteral("*"),
                                    QStringLiteral("\""), QStringLiteral("<"), QStringLiteral(">"),
                                    QStringLiteral("|"), QStringLiteral("\\")}));
    for (const QString& character : refused) {
        SCOPED_TRACE(character.toStdString());
        // The character sits between two letters, so the result shows that it was replaced by
        // exactly one hyphen and that nothing around it changed.
        const QString name = QStringLiteral("a") + character + QStringLiteral("b.txt");
        EXPECT_TRUE(hasPhoneRefused(name));
        EXPECT_EQ(phoneName(name), QStringLiteral("a-b.txt"));
    }
    EXPECT_FALSE(hasPhoneRefused(QStringLiteral("Été #1 (copy) [x] {y} 100%.jpg")));
    // An empty name holds no refused character, so this test alone does not make a name usable.
    // Refusing an empty one is the work of cleanName.
    EXPECT_FALSE(hasPhoneRefused(QString()));
}

TEST(UniquePhoneName, NumbersTheMappedNameAndQuotesTheGivenOne) {
    // Two names that map alike are two copies of one name on the phone.
    QSet<QString> taken{QStringLiteral("a-b.txt")};
    // Holds taken by reference, so names inserted later in this test count as in use without a new
    // predicate.
    const auto inUse = [&](const QString& candidate) { return taken.contains(candidate); };
    // The name is mapped first and then looked up: "a?b.txt" becomes "a-b.txt", which is taken, so
    // it gets number 2. Looking up the name as given would report it free and let two files
    // collide on the phone.
    EXPECT_EQ(uniquePhoneName(QStringLiteral("a?b.txt"), inUse), QStringLiteral("a-b (2).txt"));
    taken.insert(QStringLiteral("a-b (2).txt"));
    // A different source name with the same mapped form goes on from the copies already there, so
    // it becomes number 3.
    EXPECT_EQ(uniquePhoneName(QStringLiteral("a*b.txt"), inUse), QStringLiteral("a-b (3).txt"));
    EXPECT_EQ(uniquePhoneName(QStringLiteral("free|name.txt"), inUse),
              QStringLiteral("free-name.txt"));

    // Mapped names are shortened like any other: 300 stars become a 250-byte name.
    const QString stars = repeat(QStringLiteral("*"), 300);
    // There is no extension and a hyphen takes one byte, so the whole 250 bytes are left for the
    // stem.
    EXPECT_EQ(uniquePhoneName(stars, inUse), repeat(QStringLiteral("-"), 250));

    // Every candidate is taken, so the numbers run out. The sentence must quote "x?.txt" as given,
    // not the mapped "x-.txt" that was looked up.
    EXPECT_EQ(outcome([&] {
                  return uniquePhoneName(QStringLiteral("x?.txt"),
                                         [](const QString&) { return true; });
              }),
              failure(QStringLiteral("Too many copies of x?.txt in this folder.")));
}
