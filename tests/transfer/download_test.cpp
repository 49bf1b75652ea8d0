/*
 * Drives Copier's downloads from a scripted TestPhone into a scratch folder, then checks what is
 * on disk, what the phone was asked for and what the counters say. Two forms are exercised: one
 * item to an exact destination path, and a list of items into a folder, where the copier picks
 * free names. Faults are injected by call and item name, and failure() turns the thrown error into
 * the sentence that is compared. The fixture's one Copier keeps counting for a whole test, so
 * tests that copy repeatedly compare running totals or build a fresh engine.
 */
#include "phone/file_error.h"
#include "shares/share.h"
#include "tests/transfer/copier_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace ferrily;
using namespace ferrily::test;
using Fault = TestPhone::Fault;

namespace {

// These sentences are compared whole, so new wording in the copier has to be repeated here.
const QString stopped = QStringLiteral("Copy stopped. Completed files were kept.");
const QString tooDeep = QStringLiteral("This folder has too many nested folders.");
const QString nameExists =
    QStringLiteral("That name already exists. Use Save to computer to keep both copies.");
const QString unsafe = QStringLiteral("A filename was unsafe to copy.");

QDateTime date(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// Uses lstat so that a link's own time is read and not its target's. A path that can't be read
// gives -1, and fractions of a second are dropped.
qint64 modifiedSeconds(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return status.st_mtim.tv_sec;
}

using DownloadTest = CopierTest;

} // namespace

TEST_F(DownloadTest, ExactCopyArrivesThroughAHiddenFileBesideIt) {
    const QByteArray content = QByteArrayLiteral("the photo's bytes");
    const quint32 id = phone.addFile(QStringLiteral("a.jpg"), content, rootId, date(1'600'000'000));

    // The third argument is the depth the item starts at, the last the share to verify against;
    // nullopt means an ordinary copy.
    copier.download(phone.item(id), at(QStringLiteral("b.jpg")), 0, std::nullopt);

    EXPECT_EQ(readFile(at(QStringLiteral("b.jpg"))), content);
    EXPECT_EQ(entries(root()), QStringList{QStringLiteral("b.jpg")});
    EXPECT_EQ(modifiedSeconds(at(QStringLiteral("b.jpg"))), 1'600'000'000);
    // The phone was given one path, in the destination's own folder, so the finished file can take
    // its name without crossing file systems.
    ASSERT_EQ(phone.receivedInto().size(), 1);
    const QFileInfo temp(phone.receivedInto().first());
    EXPECT_EQ(temp.absolutePath(), root());
    // The hidden name is ".ferrily-", an upper-case UUID in 8-4-4-4-12 form and ".part";
    // leftovers() searches for the same prefix.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^\\.ferrily-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                   "[0-9A-F]{12}\\.part$"))
                    .match(temp.fileName())
                    .hasMatch())
        << temp.fileName().toStdString();
    EXPECT_EQ(begun, QStringList{QStringLiteral("a.jpg")}) << "the job shows the phone's name";
    EXPECT_EQ(copier.files(), 1);
    EXPECT_EQ(copier.bytes(), static_cast<quint64>(content.size()));
    EXPECT_EQ(copier.renamed(), 0);
}

// A listing may show less than a file holds (a responder that gives the low 32 bits of a size
// past 4 GiB): the copy goes by the size the phone gives for the copy, and counts it.
TEST_F(DownloadTest, TheCopyGoesByThePhonesSizeNotTheListedOne) {
    const QByteArray content(1000, 'x');
    // The last argument is the size the listing claims: 8, while the file holds 1000 bytes.
    const quint32 id =
        phone.addFile(QStringLiteral("big.bin"), content, rootId, date(1'600'000'000), 8);
    // This is the size the phone answers with for the copy itself. Without such an entry a wrong
    // listed size is an error, as the "listing claims less" row of AFailedFileLeavesNothingBehind
    // shows.
    phone.sizes.insert(id, 1000);

    EXPECT_EQ(failure([&] { copier.download({phone.item(id)}, root(), 0); }), QString());
    EXPECT_EQ(readFile(at(QStringLiteral("big.bin"))), content);
    EXPECT_EQ(copier.files(), 1);
    EXPECT_EQ(copier.bytes(), 1000u);
}

TEST_F(DownloadTest, AFileWithoutAPhoneDateKeepsTheTimeItWasWritten) {
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const quint32 id = phone.addFile(QStringLiteral("a.txt"), "x", rootId, std::nullopt);
    copier.download(phone.item(id), at(QStringLiteral("a.txt")), 0, std::nullopt);
    // One second of slack, because a file time can lag a little behind the clock read above: a
    // file stamped 999.999 just after the clock said 1000 still passes.
    EXPECT_GE(modifiedSeconds(at(QStringLiteral("a.txt"))), before - 1);
}

// Whatever goes wrong with one file, its destination stays free and no hidden file stays behind.
TEST_F(DownloadTest, AFailedFileLeavesNothingBehind) {
    const QString incomplete = QStringLiteral("The copy of a.bin was incomplete. Try again.");
    const QString broken =
        QStringLiteral("Couldn’t copy a.bin. Check your USB cable and the space on this computer.");
    // fault is what the phone does wrong while sending, claimed the size it lists instead of the
    // true 20 bytes. An unset field leaves that side correct.
    struct Row {
        const char* what;
        std::optional<Fault> fault;
        std::optional<quint64> claimed;
        QString error;
    };
    // A claim of 0 has its own row because zero could be mistaken for an unknown size. "Stopped as
    // the last byte came" has a complete file on disk, and it still must not be kept, because the
    // job was stopped before the copy took its name.
    const QList<Row> rows{
        {"short read", Fault::shortRead, std::nullopt, incomplete},
        {"more bytes than listed", Fault::extraBytes, std::nullopt, incomplete},
        {"listing claims more", std::nullopt, 40, incomplete},
        {"listing claims less", std::nullopt, 3, incomplete},
        {"listing claims an empty file", std::nullopt, 0, incomplete},
        {"stopped mid-file", Fault::stopAfter, std::nullopt, stopped},
        {"stopped as the last byte came", Fault::stopAtEnd, std::nullopt, stopped},
        {"cable gone mid-file", Fault::failAfter, std::nullopt, broken},
        {"phone refuses at once", Fault::refuse, std::nullopt, broken},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets its own phone, job and copier: a stopped job would make the following rows
        // fail with the wrong sentence, and files() and bytes() are compared with zero.
        TestPhone faulty;
        Job fresh;
        Copier engine(faulty, fresh);
        const QString folder = at(QString::fromUtf8(row.what));
        ASSERT_TRUE(QDir().mkpath(folder));
        const quint32 id = faulty.addFile(QStringLiteral("a.bin"), QByteArray(20, 'z'), rootId,
                                          date(1'600'000'000), row.claimed);
        // Without a fault the phone delivers all 20 bytes, so the error can come only from the
        // claimed size.
        if (row.fault)
            faulty.inject({.call = TestPhone::Call::receive,
                           .name = QStringLiteral("a.bin"),
                           .fault = *row.fault});

        EXPECT_EQ(failure([&] {
                      engine.download(faulty.item(id), folder + QStringLiteral("/a.bin"), 0,
                                      std::nullopt);
                  }),
                  row.error);
        EXPECT_EQ(entries(folder), QStringList{});
        EXPECT_EQ(engine.files(), 0);
        EXPECT_EQ(engine.bytes(), 0U);
    }
}

TEST_F(DownloadTest, AnExactCopyNeverTouchesWhatIsAlreadyThere) {
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("folder"))));
    writeFile(at(QStringLiteral("file")), "mine");
    // The link points at nothing, so a check that follows links would take this name for a free
    // one.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(at(QStringLiteral("dangling"))).constData()),
              0);
    const quint32 file = phone.addFile(QStringLiteral("a.txt"), "theirs");
    const quint32 folder = phone.addFolder(QStringLiteral("F"));
    const QStringList before = entries(root());

    // Each name is tried with a file and with a folder, as the two could be refused in different
    // places. "file/" shows that a trailing slash doesn't make a taken name look free.
    for (const QString& name : {QStringLiteral("folder"), QStringLiteral("file"),
                                QStringLiteral("dangling"), QStringLiteral("file/")}) {
        for (const quint32 id : {file, folder}) {
            SCOPED_TRACE((name + u' ' + phone.item(id).name).toStdString());
            EXPECT_EQ(failure([&] { copier.download(phone.item(id), at(name), 0, std::nullopt); }),
                      nameExists);
        }
    }
    // Paths that are not local files are refused the same way.
    for (const QString& path : {QString(), QStringLiteral("relative/a.txt")})
        EXPECT_EQ(failure([&] { copier.download(phone.item(file), path, 0, std::nullopt); }),
                  nameExists);

    EXPECT_EQ(entries(root()), before);
    EXPECT_EQ(readFile(at(QStringLiteral("file"))), "mine");
    // The refusal comes before the phone is asked for anything: no file was received and no folder
    // listed.
    EXPECT_TRUE(phone.receivedInto().isEmpty());
    EXPECT_TRUE(phone.listed().isEmpty());
}

TEST_F(DownloadTest, UnsafePhoneNamesAreRefusedBeforeAnythingIsWritten) {
    // The last name is built with its length, 3, because fromUtf8() would otherwise end at the
    // zero byte and the test would try a plain "a".
    for (const QString& name :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
          QStringLiteral("../up"), QString::fromUtf8("a\0b", 3)}) {
        SCOPED_TRACE(name.toStdString());
        const quint32 id = phone.addFile(name, "x");
        // The destination "x" is harmless, so the refusal is about the phone's name even where the
        // copy wouldn't be called that.
        EXPECT_EQ(failure([&] {
                      copier.download(phone.item(id), at(QStringLiteral("x")), 0, std::nullopt);
                  }),
                  unsafe);
        const quint32 folder = phone.addFolder(name);
        EXPECT_EQ(failure([&] {
                      copier.download(phone.item(folder), at(QStringLiteral("x")), 0, std::nullopt);
                  }),
                  unsafe);
        // Here the phone's name would become the local one, so "../up" would land outside the
        // chosen folder.
        EXPECT_EQ(failure([&] { copier.download({phone.item(id)}, root(), 0); }), unsafe);
    }
    EXPECT_EQ(entries(root()), QStringList{});
    EXPECT_TRUE(phone.receivedInto().isEmpty());
}

// The name is chosen, then the phone takes its time: something may take the name meanwhile.
// What took the name stays as it was, and the copy is not thrown away: it takes the next free
// name, as it would have had the name been taken before the copy.
TEST_F(DownloadTest, ANameTakenDuringTheCopyIsNeverReplacedAndTheCopyTakesTheNextName) {
    // occupy takes the destination's name while the copy is under way, and left is how entries()
    // lists what it put there.
    struct Row {
        const char* what;
        std::function<void(const QString& path)> occupy;
        QString left;
    };
    const QList<Row> rows{
        {"a file", [](const QString& path) { writeFile(path, "theirs"); }, QStringLiteral("a.jpg")},
        {"a folder", [](const QString& path) { QDir().mkdir(path); }, QStringLiteral("a.jpg/")},
        {"a link",
         [](const QString& path) { ::symlink("victim", QFile::encodeName(path).constData()); },
         QStringLiteral("a.jpg")},
        {"the name and its first number",
         [](const QString& path) {
             writeFile(path, "theirs");
             writeFile(QFileInfo(path).path() + QStringLiteral("/a (2).jpg"), "theirs too");
         },
         QStringLiteral("a.jpg")},
    };
    const quint32 id = phone.addFile(QStringLiteral("a.jpg"), "ours", rootId, date(1'600'000'000));
    int copied = 0;
    // Both forms of download must behave alike: an exact destination is refused when it is taken
    // at the start, but not when it is taken during the copy.
    for (const bool exact : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (exact ? " exact" : " into a folder"));
            const QString folder = at(QString::fromUtf8(row.what) +
                                      (exact ? QStringLiteral(" exact") : QStringLiteral(" into")));
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString destination = folder + QStringLiteral("/a.jpg");
            // Runs once the phone has delivered the bytes and before the copy has its final name.
            // It refers to this round's row and destination, so it is set anew in every round.
            phone.afterReceive = [&](const Item&, const QString&) { row.occupy(destination); };
            // The counter runs on through all rounds, so the rise of one is checked, not the
            // total.
            const int renamed = copier.renamed();

            if (exact)
                copier.download(phone.item(id), destination, 0, std::nullopt);
            else
                copier.download({phone.item(id)}, folder, 0);
            ++copied;

            // Only the last row writes "theirs too" to "a (2).jpg"; in the others that name holds
            // the copy itself, "ours". The content therefore tells whether the copy had to go on
            // to "a (3).jpg".
            const bool both = QFileInfo::exists(folder + QStringLiteral("/a (2).jpg")) &&
                              readFile(folder + QStringLiteral("/a (2).jpg")) == "theirs too";
            const QString arrived =
                both ? QStringLiteral("a (3).jpg") : QStringLiteral("a (2).jpg");
            QStringList expected{row.left, arrived};
            if (both)
                expected.append(QStringLiteral("a (2).jpg"));
            QStringList found = entries(folder);
            found.sort();
            expected.sort();
            EXPECT_EQ(found, expected) << "nothing hidden stays either";
            EXPECT_EQ(readFile(folder + u'/' + arrived), "ours");
            EXPECT_EQ(copier.renamed(), renamed + 1);
            const QFileInfo left(destination);
            // The link is asked about first because isFile() follows links and would answer for
            // the target.
            if (left.isSymLink())
                EXPECT_EQ(left.symLinkTarget(), folder + QStringLiteral("/victim"))
                    << "the link is untouched";
            else if (left.isFile())
                EXPECT_EQ(readFile(destination), "theirs");
            else
                EXPECT_EQ(entries(destination), QStringList{});
        }
    }
    // Two forms times four rows: each file was received once, so moving on to another name did not
    // fetch it again.
    EXPECT_EQ(phone.receivedInto().size(), 8);
    EXPECT_EQ(copier.files(), copied);
}

TEST_F(DownloadTest, NamesInUseAreNumberedAgainstTheLocalFolder) {
    writeFile(at(QStringLiteral("a.jpg")), "mine");
    writeFile(at(QStringLiteral("Photos/old.jpg")), "old");
    writeFile(at(QStringLiteral("Photos/a.jpg")), "old a");
    // A link without a target still occupies its name, so the phone's b.txt has to become "b
    // (2).txt".
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(at(QStringLiteral("b.txt"))).constData()), 0);

    const quint32 a = phone.addFile(QStringLiteral("a.jpg"), "new a");
    const quint32 colon = phone.addFile(QStringLiteral("a:b.txt"), "colon");
    const quint32 dangling = phone.addFile(QStringLiteral("b.txt"), "bee");
    // The phone's Photos holds an a.jpg and another Photos with its own a.jpg, to show that names
    // are compared only with the folder they go into.
    const quint32 photos = phone.addFolder(QStringLiteral("Photos"));
    phone.addFile(QStringLiteral("a.jpg"), "inner a", photos);
    const quint32 inner = phone.addFolder(QStringLiteral("Photos"), photos);
    phone.addFile(QStringLiteral("a.jpg"), "innermost a", inner);
    const quint32 fresh = phone.addFile(QStringLiteral("fresh.txt"), "fresh");

    // a.jpg, b.txt and Photos are taken and get "(2)". Everything inside the phone's Photos goes
    // into the new, empty "Photos (2)", so the names there stay unnumbered, and the old Photos is
    // not merged into.
    copier.download({phone.item(a), phone.item(colon), phone.item(dangling), phone.item(photos),
                     phone.item(fresh)},
                    root(), 0);

    // entries() sorts by character code: the space in "Photos (2)" comes before the slash in
    // "Photos/", and capitals before small letters.
    EXPECT_EQ(entries(root()), (QStringList{
                                   QStringLiteral("Photos (2)/"),
                                   QStringLiteral("Photos (2)/Photos/"),
                                   QStringLiteral("Photos (2)/Photos/a.jpg"),
                                   QStringLiteral("Photos (2)/a.jpg"),
                                   QStringLiteral("Photos/"),
                                   QStringLiteral("Photos/a.jpg"),
                                   QStringLiteral("Photos/old.jpg"),
                                   QStringLiteral("a (2).jpg"),
                                   QStringLiteral("a-b.txt"),
                                   QStringLiteral("a.jpg"),
                                   QStringLiteral("b (2).txt"),
                                   QStringLiteral("b.txt"),
                                   QStringLiteral("fresh.txt"),
                               }));
    EXPECT_EQ(readFile(at(QStringLiteral("a.jpg"))), "mine");
    EXPECT_EQ(readFile(at(QStringLiteral("a (2).jpg"))), "new a");
    EXPECT_EQ(readFile(at(QStringLiteral("Photos/a.jpg"))), "old a");
    EXPECT_EQ(readFile(at(QStringLiteral("Photos (2)/a.jpg"))), "inner a");
    EXPECT_EQ(readFile(at(QStringLiteral("Photos (2)/Photos/a.jpg"))), "innermost a");
    // Only files are begun, under the phone's names and not the local ones. The two a.jpg from the
    // Photos tree come before fresh.txt, so a folder is finished before the next item starts.
    EXPECT_EQ(begun, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("a:b.txt"),
                                  QStringLiteral("b.txt"), QStringLiteral("a.jpg"),
                                  QStringLiteral("a.jpg"), QStringLiteral("fresh.txt")}));
    EXPECT_EQ(copier.files(), 6);
    // One term for each file: "new a", "colon", "bee", "inner a", "innermost a" and "fresh".
    // Folders add nothing.
    EXPECT_EQ(copier.bytes(), 5U + 5 + 3 + 7 + 11 + 5);
    EXPECT_EQ(copier.renamed(), 3) << "a.jpg, b.txt and Photos";
    EXPECT_EQ(copier.cleaned(), 1) << "a:b.txt, only made safe";
    // The top level under the names they took, for the file manager to select; nothing nested.
    EXPECT_EQ(copier.placed(),
              (QStringList{at(QStringLiteral("a (2).jpg")), at(QStringLiteral("a-b.txt")),
                           at(QStringLiteral("b (2).txt")), at(QStringLiteral("Photos (2)")),
                           at(QStringLiteral("fresh.txt"))}));
}

TEST_F(DownloadTest, AnEmptyPhoneFolderBecomesAnEmptyFolder) {
    const quint32 empty = phone.addFolder(QStringLiteral("Empty"));
    copier.download({phone.item(empty)}, root(), 0);
    // An empty list is no error and creates nothing, so Empty stays the only entry.
    copier.download(QList<Item>{}, root(), 0);
    EXPECT_EQ(entries(root()), QStringList{QStringLiteral("Empty/")});
    EXPECT_EQ(copier.files(), 0);
    EXPECT_EQ(copier.renamed(), 0);
}

TEST_F(DownloadTest, TheFirstErrorEndsTheTreeAndCompletedFilesStay) {
    const quint32 first = phone.addFile(QStringLiteral("first.txt"), "one");
    const quint32 album = phone.addFolder(QStringLiteral("Album"));
    phone.addFile(QStringLiteral("in.txt"), "in", album);
    const quint32 broken = phone.addFolder(QStringLiteral("Broken"), album);
    phone.addFile(QStringLiteral("never.txt"), "never", broken);
    phone.addFile(QStringLiteral("after.txt"), "after", album);
    const quint32 last = phone.addFile(QStringLiteral("last.txt"), "last");
    // The fault sits two levels down, so the error has to pass through Album to end the whole
    // call.
    phone.inject({.call = TestPhone::Call::list,
                  .name = QStringLiteral("Broken"),
                  .sentence = unreadableFolder});

    EXPECT_EQ(
        failure([&] {
            copier.download({phone.item(first), phone.item(album), phone.item(last)}, root(), 0);
        }),
        QStringLiteral(
            "Can’t read the folder. Unlock your phone, then refresh or reconnect the cable."));
    // Broken is there and empty because a folder is created before its content is listed.
    // after.txt and last.txt are missing: neither the rest of Album nor the next top-level item is
    // tried.
    EXPECT_EQ(entries(root()),
              (QStringList{QStringLiteral("Album/"), QStringLiteral("Album/Broken/"),
                           QStringLiteral("Album/in.txt"), QStringLiteral("first.txt")}));
    EXPECT_EQ(copier.files(), 2);
    // Three bytes for "one" and two for "in".
    EXPECT_EQ(copier.bytes(), 5U);
}

TEST_F(DownloadTest, StoppingMidFileKeepsTheCompletedOnes) {
    const quint32 a = phone.addFile(QStringLiteral("a.txt"), "done");
    const quint32 folder = phone.addFolder(QStringLiteral("F"));
    phone.addFile(QStringLiteral("big.bin"), QByteArray(64, 'b'), folder);
    phone.addFile(QStringLiteral("c.txt"), "never", folder);
    phone.inject({.call = TestPhone::Call::receive,
                  .name = QStringLiteral("big.bin"),
                  .fault = Fault::stopAfter});

    EXPECT_EQ(failure([&] {
                  copier.download({phone.item(a), phone.item(folder)}, root(), 0);
              }),
              stopped);
    // F was created before its first file and stays, while the hidden file for big.bin is removed.
    EXPECT_EQ(entries(root()), (QStringList{QStringLiteral("F/"), QStringLiteral("a.txt")}));
    // a.txt and the interrupted big.bin; c.txt was never asked for.
    EXPECT_EQ(phone.receivedInto().size(), 2);
    EXPECT_EQ(copier.files(), 1);
}

TEST_F(DownloadTest, ACableGoneMidFileKeepsTheCompletedOnesAndEndsTheTree) {
    const quint32 a = phone.addFile(QStringLiteral("a.txt"), "done");
    const quint32 folder = phone.addFolder(QStringLiteral("F"));
    phone.addFile(QStringLiteral("big.bin"), QByteArray(64, 'b'), folder);
    // G would show up in the result if the copier went on after the failed file.
    phone.addFolder(QStringLiteral("G"), folder);
    const QString gone = QStringLiteral(
        "Couldn’t copy big.bin. Check your USB cable and the space on this computer.");
    // Unlike failAfter, unplug outlasts this one call: the listing at the end of the test fails
    // with the same sentence.
    phone.inject({.call = TestPhone::Call::receive,
                  .name = QStringLiteral("big.bin"),
                  .fault = Fault::unplug,
                  .sentence = gone});

    EXPECT_EQ(failure([&] {
                  copier.download({phone.item(a), phone.item(folder)}, root(), 0);
              }),
              gone);
    EXPECT_EQ(entries(root()), (QStringList{QStringLiteral("F/"), QStringLiteral("a.txt")}))
        << "no partial file is left";
    EXPECT_EQ(copier.files(), 1);
    EXPECT_EQ(failure([&] { phone.list(rootId, job, {}); }), gone)
        << "an unplugged phone answers nothing more";
}

TEST_F(DownloadTest, AStoppedJobCopiesNothing) {
    const quint32 a = phone.addFile(QStringLiteral("a.txt"), "x");
    const quint32 folder = phone.addFolder(QStringLiteral("F"));
    // Cancelled before either form starts, so the stop has to be noticed before the first receive
    // and before F is created.
    job.cancel();
    EXPECT_EQ(failure([&] { copier.download({phone.item(a)}, root(), 0); }), stopped);
    EXPECT_EQ(failure([&] {
                  copier.download(phone.item(folder), at(QStringLiteral("F")), 0, std::nullopt);
              }),
              stopped);
    EXPECT_EQ(entries(root()), QStringList{});
    EXPECT_TRUE(phone.receivedInto().isEmpty());
}

// Depths 0 to 95 copy: 96 levels. The first item of the 97th level ends the copy.
TEST_F(DownloadTest, ATreeNinetySevenLevelsDeepFailsAtItsLastLevel) {
    quint32 parent = rootId;
    quint32 top = 0;
    // Each round puts a folder inside the last one, so parent ends as the 96th folder, at depth
    // 95, and top stays the first. When depth is 95, parent is still the 95th folder, which puts
    // f.txt at depth 95 too, the deepest that copies.
    for (int depth = 0; depth <= 95; ++depth) {
        if (depth == 95)
            phone.addFile(QStringLiteral("f.txt"), "deep", parent);
        parent = phone.addFolder(QStringLiteral("d"), parent);
        if (depth == 0)
            top = parent;
    }
    // This file lies inside the 96th folder, at depth 96, and is what ends the copy.
    phone.addFile(QStringLiteral("x.txt"), "too deep", parent);

    EXPECT_EQ(failure([&] { copier.download({phone.item(top)}, root(), 0); }), tooDeep);
    // The folders made on the way down and f.txt stay, as after other errors; only the 96th folder
    // is left empty.
    EXPECT_TRUE(QFileInfo(at(nested(96))).isDir());
    EXPECT_EQ(readFile(at(nested(95) + QStringLiteral("/f.txt"))), "deep");
    EXPECT_EQ(entries(at(nested(96))), QStringList{});
    EXPECT_EQ(copier.files(), 1);
    EXPECT_EQ(leftovers(root()), QStringList{});
}

TEST_F(DownloadTest, AnEmptyFolderAtDepthNinetyFiveCopies) {
    quint32 parent = rootId;
    quint32 top = 0;
    for (int depth = 0; depth <= 95; ++depth) {
        parent = phone.addFolder(QStringLiteral("d"), parent);
        if (depth == 0)
            top = parent;
    }
    // The same 96 folders without a file in the last: listing the deepest folder is allowed as
    // long as nothing is in it.
    copier.download(phone.item(top), at(QStringLiteral("d")), 0, std::nullopt);
    EXPECT_TRUE(QFileInfo(at(nested(96))).isDir());
    EXPECT_EQ(entries(at(nested(96))), QStringList{});

    // The depth passed in counts as well: at 96 even the top folder is too deep, and it is refused
    // before "e" is created.
    EXPECT_EQ(failure([&] {
                  copier.download(phone.item(top), at(QStringLiteral("e")), 96, std::nullopt);
              }),
              tooDeep);
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("e"))));
}

namespace {

// Shortens the SHA-256 from 32 bytes to its first 12, which make 24 hex digits in a share's name.
QString stampOf(const QByteArray& content) {
    return hex(QCryptographicHash::hash(content, QCryptographicHash::Sha256).left(12));
}

// Gives an empty array when the attribute is missing and when the call fails, which includes a
// value longer than the 256 bytes held here.
QByteArray attribute(const QString& path) {
    char value[256];
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(),
                                    "user.com.apple.quarantine", value, sizeof value);
    return size < 0 ? QByteArray() : QByteArray(value, size);
}

} // namespace

TEST_F(DownloadTest, AShareIsVerifiedAndMarkedBeforeItTakesItsName) {
    const QByteArray content = QByteArrayLiteral("holiday photo");
    const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
    struct Row {
        const char* what;
        QString stamp;
        bool delivered;
    };
    // Both rows send the same complete content, so the size fits either way and only the stamp can
    // tell them apart.
    const QList<Row> rows{
        {"matching stamp", stampOf(content), true},
        {"stamp of other bytes", stampOf("other bytes"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString folder = at(QString::fromUtf8(row.what));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The stamp travels in the phone's name, between the key and the name to show; the error
        // sentence below uses only "photo.jpg".
        const quint32 id = phone.addFile(QStringLiteral("DS1_") + key + u'_' + row.stamp +
                                             QStringLiteral("_photo.jpg"),
                                         content, rootId, date(1'600'000'000));
        const std::optional<Share> share = Share::make(phone.item(id), false);
        ASSERT_TRUE(share.has_value());
        const QString destination = folder + QStringLiteral("/photo.jpg");

        // Passing the share is what asks for the check and the mark; the test after this one
        // leaves it out.
        const QString error = failure([&] { copier.download(share->item, destination, 0, share); });
        if (row.delivered) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(entries(folder), QStringList{QStringLiteral("photo.jpg")});
            EXPECT_EQ(readFile(destination), content);
            // Only the start of the value is compared; the rest is left open.
            EXPECT_TRUE(attribute(destination).startsWith("0083;"))
                << attribute(destination).toStdString();
            // The date is read from the marked file, so marking must not cost it the phone's time.
            EXPECT_EQ(modifiedSeconds(destination), 1'600'000'000);
        } else {
            EXPECT_EQ(error,
                      QStringLiteral(
                          "The copy of photo.jpg didn’t match the original. Reconnect to retry."));
            // The bytes did arrive, but they neither take the name nor stay behind as a hidden
            // file.
            EXPECT_EQ(entries(folder), QStringList{});
        }
    }
    // The copy that failed its check is not counted.
    EXPECT_EQ(copier.files(), 1);
}

TEST_F(DownloadTest, OrdinarySavesAreNeitherVerifiedNorMarked) {
    // The name has the form of a share with a stamp that doesn't fit "x", so checking it would
    // make this save fail.
    const quint32 id = phone.addFile(
        QStringLiteral("DS1_0123456789abcdef0123456789abcdef_000000000000000000000000_p.jpg"), "x");
    copier.download({phone.item(id)}, root(), 0);
    // Has to be an ASSERT, as first() below needs an entry.
    ASSERT_EQ(entries(root()).size(), 1);
    EXPECT_EQ(attribute(at(entries(root()).first())), QByteArray());
}

TEST_F(DownloadTest, ASaveFolderThatIsGoneIsNamed) {
    const quint32 id = phone.addFile(QStringLiteral("a.jpg"), "ours", rootId, date(1'600'000'000));
    const QString gone = at(QStringLiteral("Holiday"));
    // The sentence names only the last part of the path, not the whole of it.
    EXPECT_EQ(failure([&] { copier.download({phone.item(id)}, gone, 0); }),
              QStringLiteral("The folder “Holiday” is gone. Choose another folder."));
    // The missing folder is reported and not created again.
    EXPECT_FALSE(QFileInfo::exists(gone));
}
