/*
 * Uploads real local files, folders, links and special files to a simulated phone, then compares
 * the phone's tree, the copier's counters and the error text with what is expected. One upload
 * call lists the target folder once, picks free names against that listing, sends files, and calls
 * itself one level deeper for each folder. The first error ends the whole upload, so many tests
 * check both the message and what is left on the phone. Tests that need faults or fresh counters
 * build their own phone, job and copier instead of using the fixture's. One test at the end covers
 * the path conversion that uploads of non-UTF-8 names rely on.
 */
#include "phone/file_error.h"
#include "phone/local_path.h"
#include "tests/transfer/copier_fixture.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ferrily;
using namespace ferrily::test;

namespace {

const QString stopped = QStringLiteral("Copy stopped. Completed files were kept.");
const QString tooDeep = QStringLiteral("This folder has too many nested folders.");

// The name here is the link's own readable name: upload refuses a link before it looks for a free
// name, so no number can appear in it.
QString linkMessage(const QString& name) {
    return QStringLiteral("Skipped a symbolic link named ") + name +
           QStringLiteral(". Choose the original file.");
}

// Unlike a link, a pipe, socket or device is refused after its phone name has been chosen, so the
// name passed here must be the cleaned and numbered one.
QString notRegular(const QString& name) {
    return QStringLiteral("Choose a regular file or folder. Couldn’t read ") + name +
           QStringLiteral(".");
}

// A failed ASSERT leaves only this helper, not the calling test, which goes on without the link.
void makeLink(const QString& target, const QString& path) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()),
              0);
}

// A listening socket's file; closed again at once, the file stays.
void makeSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // Strictly less, so that at least one byte of the zeroed sun_path stays as the terminator
    // after the copy below.
    ASSERT_LT(static_cast<size_t>(name.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    // Binding is what creates the file. The result is kept and tested only after the close,
    // because a failed ASSERT returns at once and would leak the descriptor.
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    ASSERT_EQ(bound, 0);
}

using UploadTest = CopierTest;

} // namespace

// Names are compared by a key that ignores case and composition, but the name sent keeps the
// dropped file's own spelling: with photo.jpg on the phone, Photo.JPG becomes Photo (2).JPG.
TEST_F(UploadTest, NamesAreNumberedAgainstThePhoneFolderIgnoringCaseAndComposition) {
    const QString composed = QStringLiteral("Caf\u00E9.txt");
    const QString decomposed = QStringLiteral("Cafe\u0301.txt");
    struct Row {
        const char* what;
        QString onPhone;
        QString dropped;
        QString sent;
        // Numbered as a second copy, or only made safe for the phone.
        int renamed = 1;
        // At most one of the two counters rises per name. A name that differs from its clean form
        // counts as renamed, and only otherwise does a cleaned one count: a:b.txt cleans to
        // a-b.txt, which A-B.TXT holds, so a-b (2).txt gives renamed 1 and cleaned 0.
        int cleaned = 0;
    };
    const QList<Row> rows{
        {"case", QStringLiteral("photo.jpg"), QStringLiteral("Photo.JPG"),
         QStringLiteral("Photo (2).JPG")},
        {"decomposed onto composed", composed, decomposed, QStringLiteral("Cafe\u0301 (2).txt")},
        {"composed onto decomposed", decomposed, composed, QStringLiteral("Caf\u00E9 (2).txt")},
        {"case and composition", QStringLiteral("\u00C9T\u00C9.txt"),
         QStringLiteral("e\u0301te\u0301.txt"), QStringLiteral("e\u0301te\u0301 (2).txt")},
        {"a different name", QStringLiteral("photo.jpg"), QStringLiteral("photo.jpeg"),
         QStringLiteral("photo.jpeg"), 0},
        {"cleaned", QStringLiteral("other"), QStringLiteral("a:b.txt"), QStringLiteral("a-b.txt"),
         0, 1},
        {"markup cleaned", QStringLiteral("other"), QStringLiteral("<b>bold.txt"),
         QStringLiteral("-b-bold.txt"), 0, 1},
        {"cleaned onto its clean form", QStringLiteral("A-B.TXT"), QStringLiteral("a:b.txt"),
         QStringLiteral("a-b (2).txt")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new phone, job and copier for each row, since the counters add up over a copier's life
        // and an earlier row's names would be taken.
        TestPhone faulty;
        Job fresh;
        Copier engine(faulty, fresh);
        const quint32 folder = faulty.addFolder(QStringLiteral("Inbox"));
        faulty.addFile(row.onPhone, "old", folder);
        // Each row has its own local folder, so dropped names that repeat between rows do not
        // share a file.
        const QString file = at(QString::fromUtf8(row.what) + u'/' + row.dropped);
        writeFile(file, "new");

        engine.upload({file}, folder, 0);

        // Fatal on purpose: the next line dereferences the result of looking up this name.
        ASSERT_EQ(faulty.sent(), QStringList{row.sent});
        EXPECT_EQ(faulty.bytes(faulty.find(row.sent, folder)->id), "new");
        // The file that was there first must keep its content, which shows that the clash led to a
        // new object and not to an overwrite.
        EXPECT_EQ(faulty.bytes(faulty.find(row.onPhone, folder)->id), "old");
        EXPECT_EQ(engine.renamed(), row.renamed);
        EXPECT_EQ(engine.cleaned(), row.cleaned);
        EXPECT_EQ(engine.files(), 1);
    }
}

// The phone is listed once per call, so names sent since then are known only from the set that
// upload adds to. X.TXT clashes with x.txt, then X (2).TXT clashes with the x (2).txt chosen just
// before, which leaves X (3).TXT.
TEST_F(UploadTest, NamesChosenInOneDropAreTakenForTheRestOfIt) {
    writeFile(at(QStringLiteral("a/x.txt")), "a");
    writeFile(at(QStringLiteral("b/x.txt")), "bb");
    writeFile(at(QStringLiteral("c/X.TXT")), "ccc");
    copier.upload({at(QStringLiteral("a/x.txt")), at(QStringLiteral("b/x.txt")),
                   at(QStringLiteral("c/X.TXT"))},
                  rootId, 0);
    EXPECT_EQ(phone.sent(), (QStringList{QStringLiteral("x.txt"), QStringLiteral("x (2).txt"),
                                         QStringLiteral("X (3).TXT")}));
    EXPECT_EQ(begun, phone.sent()) << "the job shows the name the phone gets";
    EXPECT_EQ(copier.renamed(), 2);
    EXPECT_EQ(copier.files(), 3);
    EXPECT_EQ(copier.bytes(), 6U);
}

// Hidden entries are left out only while a folder is being read. A dotfile that is dropped itself,
// like .profile here, is sent.
TEST_F(UploadTest, ADroppedFolderIsCreatedAndFilledWithoutItsHiddenEntries) {
    writeFile(at(QStringLiteral("Album/a.jpg")), "aaaa");
    writeFile(at(QStringLiteral("Album/.hidden")), "secret");
    writeFile(at(QStringLiteral("Album/.cache/c.bin")), "cache");
    writeFile(at(QStringLiteral("Album/sub/b.jpg")), "bb");
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("Album/Empty"))));
    writeFile(at(QStringLiteral(".profile")), "dotfile");
    // Differs from Album only by case, so it takes the name. The dropped folder is numbered rather
    // than merged into it, and keep.jpg stays alone.
    const quint32 existing = phone.addFolder(QStringLiteral("album"));
    phone.addFile(QStringLiteral("keep.jpg"), "k", existing);

    copier.upload({at(QStringLiteral("Album")), at(QStringLiteral(".profile"))}, rootId, 0);

    // The expected trees are in name order, not in the order of sending.
    EXPECT_EQ(phone.tree(), (QStringList{
                                QStringLiteral(".profile"),
                                QStringLiteral("Album (2)/"),
                                QStringLiteral("Album (2)/Empty/"),
                                QStringLiteral("Album (2)/a.jpg"),
                                QStringLiteral("Album (2)/sub/"),
                                QStringLiteral("Album (2)/sub/b.jpg"),
                                QStringLiteral("album/"),
                                QStringLiteral("album/keep.jpg"),
                            }));
    EXPECT_EQ(copier.files(), 3);
    // a.jpg, b.jpg and .profile; the hidden files' bytes are not counted.
    EXPECT_EQ(copier.bytes(), 4U + 2 + 7);
    // Only the top folder is numbered: everything below it goes into a newly made folder where no
    // name is taken.
    EXPECT_EQ(copier.renamed(), 1);
}

// Listings are for the root, F and F/G: one per upload call, however many files that call sends.
TEST_F(UploadTest, EachFolderLevelIsListedOnceAtItsStart) {
    for (const char* name : {"1", "2", "3", "F/4", "F/5", "F/G/6"})
        writeFile(at(QString::fromUtf8(name)), "x");
    copier.upload({at(QStringLiteral("1")), at(QStringLiteral("2")), at(QStringLiteral("3")),
                   at(QStringLiteral("F"))},
                  rootId, 0);
    // Fatal, because the checks below index into the list.
    ASSERT_EQ(phone.listed().size(), 3);
    EXPECT_EQ(phone.listed().first(), rootId);
    EXPECT_EQ(phone.listed()[1], phone.find(QStringLiteral("F"))->id);
    EXPECT_EQ(copier.files(), 6);
}

// The folder is made by its parent's call; the deeper call then lists it and has nothing to loop
// over.
TEST_F(UploadTest, AnEmptyFolderMakesAnEmptyPhoneFolder) {
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("Empty"))));
    copier.upload({at(QStringLiteral("Empty"))}, rootId, 0);
    // An empty drop is not an error and changes nothing on the phone.
    copier.upload({}, rootId, 0);
    EXPECT_EQ(phone.tree(), QStringList{QStringLiteral("Empty/")});
    EXPECT_EQ(copier.files(), 0);
}

TEST_F(UploadTest, WhatIsNeitherAFileNorAFolderIsRefusedWithItsSentence) {
    writeFile(at(QStringLiteral("real.txt")), "real");
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("realdir"))));
    makeLink(at(QStringLiteral("real.txt")), at(QStringLiteral("to-file")));
    makeLink(at(QStringLiteral("realdir")), at(QStringLiteral("to-folder")));
    // Status is read from the link itself without following it, so a link to nothing gets the link
    // message and not ENOENT.
    makeLink(at(QStringLiteral("gone")), at(QStringLiteral("dangling")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(at(QStringLiteral("pipe"))).constData(), 0600), 0);
    makeSocket(at(QStringLiteral("sock")));
    // Takes the name pipe regardless of case, so the refusal below speaks of pipe (2).
    phone.addFile(QStringLiteral("PIPE"), "taken");

    struct Row {
        QString location;
        QString error;
    };
    // The row with a trailing slash matters because the system would follow such a path through
    // the link to realdir; upload strips the slash before it looks. The last two rows, an empty
    // and a relative path, fail the test for a leading slash before the disk is touched.
    const QList<Row> rows{
        {at(QStringLiteral("to-file")), linkMessage(QStringLiteral("to-file"))},
        {at(QStringLiteral("to-folder")), linkMessage(QStringLiteral("to-folder"))},
        {at(QStringLiteral("to-folder/")), linkMessage(QStringLiteral("to-folder"))},
        {at(QStringLiteral("dangling")), linkMessage(QStringLiteral("dangling"))},
        {at(QStringLiteral("pipe")), notRegular(QStringLiteral("pipe (2)"))},
        {at(QStringLiteral("sock")), notRegular(QStringLiteral("sock"))},
        {QStringLiteral("/dev/null"), notRegular(QStringLiteral("null"))},
        {at(QStringLiteral("missing")), FileError(ENOENT).description()},
        {at(QStringLiteral("real.txt/inside")), FileError(ENOTDIR).description()},
        {QString(), QStringLiteral("Choose local files from your file manager.")},
        {QStringLiteral("real.txt"), QStringLiteral("Choose local files from your file manager.")},
    };
    // All rows share one copier and phone. The set of taken names is rebuilt from the phone on
    // each call, so a refused name is not held against a later row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.location.toStdString());
        EXPECT_EQ(failure([&] { copier.upload({row.location}, rootId, 0); }), row.error);
    }
    EXPECT_EQ(phone.tree(), QStringList{QStringLiteral("PIPE")});
    EXPECT_EQ(copier.files(), 0);
}

// The link is met only when the folder's entries are uploaded, after the folder was created.
// Folder therefore stays behind empty, and last.txt is never reached.
TEST_F(UploadTest, ALinkInsideADroppedFolderEndsTheUploadAndKeepsWhatWasSent) {
    writeFile(at(QStringLiteral("first.txt")), "first");
    writeFile(at(QStringLiteral("target.txt")), "t");
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("Folder"))));
    makeLink(at(QStringLiteral("target.txt")), at(QStringLiteral("Folder/link.txt")));
    writeFile(at(QStringLiteral("last.txt")), "last");

    EXPECT_EQ(failure([&] {
                  copier.upload({at(QStringLiteral("first.txt")), at(QStringLiteral("Folder")),
                                 at(QStringLiteral("last.txt"))},
                                rootId, 0);
              }),
              linkMessage(QStringLiteral("link.txt")));
    EXPECT_EQ(phone.tree(), (QStringList{QStringLiteral("Folder/"), QStringLiteral("first.txt")}));
    EXPECT_EQ(copier.files(), 1);
}

// Entries are read before the folder is made on the phone, so a refusal to read leaves no empty
// folder there.
TEST_F(UploadTest, AFolderThatCannotBeReadCreatesNothing) {
    writeFile(at(QStringLiteral("Locked/a.txt")), "a");
    const QByteArray locked = QFile::encodeName(at(QStringLiteral("Locked")));
    // Mode 0 stops the folder from being opened, but its status can still be read through its
    // parent, so the upload gets as far as reading the entries.
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    // Returns one bool instead of using EXPECT, because in the child process below only the exit
    // code reports back.
    const auto refused = [&] {
        const QString error =
            failure([&] { copier.upload({at(QStringLiteral("Locked"))}, rootId, 0); });
        return error == FileError(EACCES).description() && phone.tree().isEmpty() &&
               phone.listed() == QList<quint32>{rootId};
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(refused());
    } else {
        // Permissions do not stop root, so an ordinary user makes the attempt in a child.
        ASSERT_EQ(::chmod(QFile::encodeName(root()).constData(), 0755), 0);
        // Runs in a child, so the test process itself remains root. The group is changed first,
        // since a process that has given up root may no longer change it. Exit code 2 means the
        // switch of user failed, 1 that the upload behaved differently, and 0 success.
        EXPECT_EXIT(
            {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    std::_Exit(2);
                std::_Exit(refused() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    ::chmod(locked.constData(), 0700);
}

TEST_F(UploadTest, TheFirstFailureMidTreeEndsTheUploadAndKeepsWhatWasSent) {
    // One entry per folder, so the file system's order of entries does not matter.
    writeFile(at(QStringLiteral("first.txt")), "1");
    writeFile(at(QStringLiteral("Top/Sub/b.txt")), "bbbb");
    writeFile(at(QStringLiteral("last.txt")), "never");
    // first.txt comes before the failing tree and last.txt after it, so each row can show both
    // that finished work is kept and that nothing later is tried.
    const QStringList drop{at(QStringLiteral("first.txt")), at(QStringLiteral("Top")),
                           at(QStringLiteral("last.txt"))};
    struct Row {
        const char* what;
        // Arms the fault or the stop just before the upload runs.
        std::function<void(TestPhone&, Job&)> breakIt;
        QString error;
        QStringList left;
        // Counts completed sends only, so a partial file can be in the tree without being counted.
        int files;
    };
    const QList<Row> rows{
        {"folder creation",
         [](TestPhone& p, Job&) {
             // Top was made by the level above and stays; Sub itself never appears.
             p.inject({.call = TestPhone::Call::mkdir, .name = QStringLiteral("Sub")});
         },
         QStringLiteral("Can’t create Sub on the phone. Try the Download folder."),
         {QStringLiteral("Top/"), QStringLiteral("first.txt")},
         1},
        {"listing a new folder",
         [](TestPhone& p, Job&) {
             // Sub is created first and listed at the start of the next level, so this failure
             // leaves it behind empty.
             p.inject({.call = TestPhone::Call::list,
                       .name = QStringLiteral("Sub"),
                       .sentence = unreadableFolder});
         },
         QStringLiteral(
             "Can’t read the folder. Unlock your phone, then refresh or reconnect the cable."),
         {QStringLiteral("Top/"), QStringLiteral("Top/Sub/"), QStringLiteral("first.txt")},
         1},
        {"a send",
         [](TestPhone& p, Job&) {
             // The broken send leaves b.txt on the phone, so it is in the expected tree while the
             // file count stays at 1.
             p.inject({.call = TestPhone::Call::send,
                       .name = QStringLiteral("b.txt"),
                       .fault = TestPhone::Fault::failAfter});
         },
         QStringLiteral("Couldn’t send b.txt. Check the cable and available storage. Look for a "
                        "partial copy before retrying."),
         {QStringLiteral("Top/"), QStringLiteral("Top/Sub/"), QStringLiteral("Top/Sub/b.txt"),
          QStringLiteral("first.txt")},
         1},
        {"stopped after the first file",
         [](TestPhone& p, Job& j) { p.afterSend = [&j](const QString&) { j.cancel(); }; },
         stopped,
         {QStringLiteral("first.txt")},
         1},
        {"stopped before anything", [](TestPhone&, Job& j) { j.cancel(); }, stopped, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestPhone faulty;
        Job fresh;
        Copier engine(faulty, fresh);
        row.breakIt(faulty, fresh);
        EXPECT_EQ(failure([&] { engine.upload(drop, rootId, 0); }), row.error);
        EXPECT_EQ(faulty.tree(), row.left);
        EXPECT_EQ(engine.files(), row.files);
    }
}

// Uploads refuse a call deeper than 95 before anything else, so a folder at depth 95 is
// created and then cannot be filled, even when it is empty.
TEST_F(UploadTest, AFolderAtDepthNinetyFiveEndsTheUpload) {
    // The outermost folder is created by the call at depth 0, so level n is created at depth n -
    // 1. Level 96 is made at depth 95, and filling it would need a call at depth 96, which is
    // refused.
    ASSERT_TRUE(QDir().mkpath(at(nested(96))));
    EXPECT_EQ(failure([&] { copier.upload({at(QStringLiteral("d"))}, rootId, 0); }), tooDeep);
    QStringList expected;
    // All 96 folders remain, the one that could not be filled included.
    for (int levels = 1; levels <= 96; ++levels)
        expected.append(nested(levels) + u'/');
    EXPECT_EQ(phone.tree(), expected);
}

TEST_F(UploadTest, AFileAtDepthNinetyFiveIsSent) {
    // With 95 folders around it, the file is sent by the call at depth 95, the deepest one
    // allowed.
    writeFile(at(nested(95) + QStringLiteral("/f.txt")), "deep");
    copier.upload({at(QStringLiteral("d"))}, rootId, 0);
    EXPECT_TRUE(phone.tree().contains(nested(95) + QStringLiteral("/f.txt")));
    EXPECT_EQ(copier.files(), 1);
}

TEST_F(UploadTest, TheDepthIsCheckedBeforeThePhoneIsTouched) {
    // Depth 96 is refused even with nothing to send, and the empty listing record shows that the
    // check comes before the first request to the phone.
    EXPECT_EQ(failure([&] { copier.upload({}, rootId, 96); }), tooDeep);
    EXPECT_TRUE(phone.listed().isEmpty());
    // Depth 95 passes, and the folder is listed although there are no locations.
    copier.upload({}, rootId, 95);
    EXPECT_EQ(phone.listed(), QList<quint32>{rootId});
}

// The path form must give back the exact bytes, or the file could not be opened again, while the
// shown form may lose them. In these rows each byte that is not part of valid UTF-8 is shown as
// one U+FFFD, so a rejected four-byte sequence gives four.
TEST(LocalPath, KeepsEveryByteOfANameAndShowsTheRestReadably) {
    struct Row {
        const char* what;
        QByteArray bytes;
        QString shown;
    };
    const Row rows[] = {
        {"ASCII", "trip/notes.txt", QStringLiteral("trip/notes.txt")},
        {"UTF-8", "trip/caf\xc3\xa9.txt", QStringLiteral("trip/caf\u00e9.txt")},
        {"four-byte UTF-8", "/x/\xf0\x9f\x93\xb7", QStringLiteral("/x/\U0001F4F7")},
        {"Latin-1", "trip/caf\xe9.txt", QStringLiteral("trip/caf\uFFFD.txt")},
        {"cut sequence at the end", "/a/\xc3", QStringLiteral("/a/\uFFFD")},
        {"overlong slash", "/a/\xc0\xaf", QStringLiteral("/a/\uFFFD\uFFFD")},
        {"encoded surrogate", "/a/\xed\xb2\x80", QStringLiteral("/a/\uFFFD\uFFFD\uFFFD")},
        {"past Unicode", "/a/\xf4\x90\x80\x80", QStringLiteral("/a/\uFFFD\uFFFD\uFFFD\uFFFD")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = localPath(row.bytes);
        // The round trip must hold for malformed names too, not only for readable ones.
        EXPECT_EQ(localBytes(path), row.bytes);
        EXPECT_EQ(shownName(path), row.shown);
    }
}

// The two files reach the copier by different routes: one as a converted path from the caller, the
// other from reading the folder, where each entry's bytes are converted on the way.
TEST_F(UploadTest, ANameThatIsNotUtf8IsSentAloneAndInsideAFolder) {
    const QByteArray folderBytes = QFile::encodeName(at(QStringLiteral("Trip")));
    ASSERT_EQ(::mkdir(folderBytes.constData(), 0700), 0);
    const QByteArray alone = QFile::encodeName(root()) + "/caf\xe9.txt";
    const QByteArray inside = folderBytes + "/caf\xe9.txt";
    for (const QByteArray& file : {alone, inside}) {
        // The file is made with system calls on raw bytes, since text encoded as UTF-8 cannot
        // produce a lone E9 byte.
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "bytes", 5), 5);
        ::close(fd);
    }

    copier.upload({localPath(alone), localPath(folderBytes)}, rootId, 0);

    // The phone gets the readable form, with the replacement character in the name, while the
    // local file is still opened by its true bytes.
    const QString shown = QStringLiteral("caf\uFFFD.txt");
    ASSERT_TRUE(phone.find(shown, rootId).has_value());
    EXPECT_EQ(phone.bytes(phone.find(shown, rootId)->id), "bytes");
    // Both files have the same shown name, yet neither is numbered, because each phone folder has
    // its own set of taken names.
    const std::optional<Item> trip = phone.find(QStringLiteral("Trip"), rootId);
    ASSERT_TRUE(trip.has_value());
    ASSERT_TRUE(phone.find(shown, trip->id).has_value());
    EXPECT_EQ(copier.files(), 2);
}
