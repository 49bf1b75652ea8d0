/*
 * Follows a copied file on disk: it is written under a hidden name beside its target, moved into
 * place only if the target's name is free, and removed if it was never moved. Around that, the
 * tests cover the sweeps that clear what killed runs left, the reader that hands a file over in
 * pieces, and the mode a finished file gets. Each fixture test works in its own temporary folder,
 * but the umask belongs to the whole process, so tests that change it must put it back.
 */
#include "phone/file_error.h"
#include "phone/read_chunks.h"
#include "tests/support/test_support.h"
#include "tests/transfer/copier_fixture.h"
#include "transfer/resumable.h"
#include "transfer/temp_file.h"
#include "transfer/umask.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ferrily;
using namespace ferrily::test;

namespace {

class TempFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test's body from running, so no test goes on with a
    // folder that could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString at(const QString& name) const { return dir.path() + u'/' + name; }
    QTemporaryDir dir;
};

} // namespace

TEST_F(TempFileTest, WhatIsLeftAtTheHiddenNameGoesWithTheGuard) {
    QString hidden;
    {
        const TempFile temp(at(QStringLiteral("a.txt")));
        hidden = temp.path();
        EXPECT_EQ(QFileInfo(hidden).absolutePath(), dir.path());
        EXPECT_TRUE(QFileInfo(hidden).fileName().startsWith(QStringLiteral(".ferrily-")));
        // The test writes the file itself; the guard only gave out the name. Its end must remove
        // whatever lies there.
        writeFile(hidden, "partial");
    }
    EXPECT_FALSE(QFileInfo::exists(hidden));
    EXPECT_EQ(entries(dir.path()), QStringList{});

    const TempFile first(at(QStringLiteral("a.txt")));
    const TempFile second(at(QStringLiteral("a.txt")));
    EXPECT_NE(first.path(), second.path()) << "every copy gets a fresh name";
}

TEST_F(TempFileTest, CommitMovesIntoPlaceOnlyWhenTheNameIsFree) {
    {
        TempFile temp(at(QStringLiteral("free.txt")));
        writeFile(temp.path(), "ours");
        temp.commit();
    }
    EXPECT_EQ(readFile(at(QStringLiteral("free.txt"))), "ours");

    writeFile(at(QStringLiteral("taken.txt")), "theirs");
    {
        TempFile temp(at(QStringLiteral("taken.txt")));
        writeFile(temp.path(), "ours");
        // The guard is still alive after the refused commit, so its hidden file goes only at the
        // end of this block. The listing below, with just the two visible names, depends on that.
        EXPECT_EQ(failure([&] { temp.commit(); }), FileError(EEXIST).description());
    }
    EXPECT_EQ(readFile(at(QStringLiteral("taken.txt"))), "theirs");
    EXPECT_EQ(entries(dir.path()),
              (QStringList{QStringLiteral("free.txt"), QStringLiteral("taken.txt")}));
}

// The link and reservation forms stand in where the file system refuses the no-replace rename
// (and links), so they must keep the same promise; every form is tried here directly.
TEST_F(TempFileTest, BothMovesRefuseToReplace) {
    using Move = std::function<void(const QString&, const QString&)>;
    const QList<std::pair<const char*, Move>> moves{
        {"rename", moveNoReplace}, {"link", linkNoReplace}, {"reservation", reserveNoReplace}};
    // The file names are built from the form's name, so the three rows do not meet each other's
    // files in the shared folder.
    for (const auto& [what, move] : moves) {
        SCOPED_TRACE(what);
        const QString from = at(QString::fromUtf8(what) + QStringLiteral("-from"));
        const QString to = at(QString::fromUtf8(what) + QStringLiteral("-to"));
        writeFile(from, "new");
        writeFile(to, "old");
        EXPECT_EQ(failure([&] { move(from, to); }), FileError(EEXIST).description());
        EXPECT_EQ(readFile(to), "old");
        EXPECT_EQ(readFile(from), "new");

        // The same source file is used again, which shows that the refused move left it fit for
        // another try.
        ASSERT_TRUE(QFile::remove(to));
        move(from, to);
        EXPECT_EQ(readFile(to), "new");
        // This matters most for the link form: a hard link alone would leave the file under both
        // names.
        EXPECT_FALSE(QFileInfo::exists(from));
    }
}

// What a killed run left behind goes; a look-alike name and anything that is not a plain file
// stay, and so does every file written after the run that sweeps began.
TEST_F(TempFileTest, LeftoversOfEarlierRunsAreRemovedAndNothingElse) {
    const QString left = QStringLiteral(".ferrily-0A1B2C3D-0000-4000-8000-00000000ABCD.part");
    const QString link = QStringLiteral(".ferrily-0A1B2C3D-0000-4000-8000-00000000ABCE.part");
    // The slash at the end matches the way entries lists a folder, so this name can be compared
    // with its result below.
    const QString folder = QStringLiteral(".ferrily-0A1B2C3D-0000-4000-8000-00000000ABCF.part/");
    // Each of the first four names breaks the pattern in one place: no identifier, no leading dot,
    // small letters instead of capitals, and something after the ending.
    QStringList kept{QStringLiteral(".ferrily-notes.part"),
                     QStringLiteral("ferrily-0A1B2C3D-0000-4000-8000-00000000ABCD.part"),
                     QStringLiteral(".ferrily-0a1b2c3d-0000-4000-8000-00000000abcd.part"),
                     QStringLiteral(".ferrily-0A1B2C3D-0000-4000-8000-00000000ABCD.part.x"),
                     QStringLiteral("photo.jpg")};
    for (const QString& name : kept + QStringList{left})
        writeFile(at(name), "left");
    ASSERT_EQ(::symlink("photo.jpg", QFile::encodeName(at(link)).constData()), 0);
    ASSERT_TRUE(QDir().mkdir(at(folder)));
    kept << link << folder;
    kept.sort();

    const auto now = std::chrono::system_clock::now();
    // With the bound an hour back, every file here is newer than it, so even the name that matches
    // stays. That is the one entry more than kept.
    EXPECT_EQ(removeLeftovers(dir.path(), now - std::chrono::hours(1)), 0)
        << "files written after the run began stay";
    EXPECT_EQ(entries(dir.path()).size(), kept.size() + 1);

    // The bound now lies ahead of every file, so age no longer protects any of them. Only the name
    // and the kind of file decide, and one of the eight entries goes.
    EXPECT_EQ(removeLeftovers(dir.path(), now + std::chrono::seconds(2)), 1);
    QStringList found = entries(dir.path());
    found.sort();
    EXPECT_EQ(found, kept);
    // A folder that does not exist counts as nothing removed and is not an error.
    EXPECT_EQ(removeLeftovers(at(QStringLiteral("missing")), now), 0);
}

// A killed run may have written its file in the very second this one started: the bound is the
// start itself, not its second.
TEST_F(TempFileTest, TheSweepsBoundIsTheStartToTheNanosecond) {
    using namespace std::chrono_literals;
    const struct {
        const char* what;
        QString before;
        QString after;
    } rows[] = {
        {"a copy's temporary file",
         QStringLiteral(".ferrily-0A1B2C3D-0000-4000-8000-00000000ABCD.part"),
         QStringLiteral(".ferrily-0A1B2C3D-0000-4000-8000-00000000ABCE.part")},
        {"a kept copy's file without its record",
         QStringLiteral(".ferrily-resume-0123456789ABCDEF0123456789ABCDEF.part"),
         QStringLiteral(".ferrily-resume-0123456789ABCDEF0123456789ABCDEE.part")},
    };
    const auto changed = [&](const QString& name) {
        struct stat status {};
        EXPECT_EQ(::lstat(QFile::encodeName(at(name)).constData(), &status), 0);
        return status.st_ctim;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Early in a second, so that all three moments fall into the same one.
        while (
            std::chrono::duration_cast<std::chrono::milliseconds>(fileTimeNow().time_since_epoch())
                    .count() %
                1000 >
            600)
            std::this_thread::sleep_for(10ms);
        // The wait above ends at 600 ms into the second at the latest. Two pauses of 30 ms bring
        // the last write to about 660 ms, well before the second is over. The pauses also keep the
        // three moments clearly apart, so that the start falls between the two writes.
        writeFile(at(row.before), "killed run");
        std::this_thread::sleep_for(30ms);
        const auto start = fileTimeNow();
        std::this_thread::sleep_for(30ms);
        writeFile(at(row.after), "this run");
        ASSERT_EQ(changed(row.before).tv_sec, std::chrono::system_clock::to_time_t(start))
            << "the test needs the file and the start in one second";
        // Compared in whole seconds, the first file and the start would be equal, and the file
        // would not count as older. Only the finer part of the time tells them apart.
        EXPECT_EQ(removeLeftovers(dir.path(), start), 1);
        EXPECT_EQ(entries(dir.path()), QStringList{row.after});
        // The next row expects to find its own file alone in the folder.
        QFile::remove(at(row.after));
    }
}

TEST_F(TempFileTest, EachFolderIsSweptOncePerRun) {
    EXPECT_EQ(sweepLeftovers(dir.path()), 0) << "nothing here is older than this process";
    // Written now, so no sweep would take it; the second call must not even look.
    writeFile(at(QStringLiteral(".ferrily-0A1B2C3D-0000-4000-8000-00000000ABCD.part")), "x");
    EXPECT_EQ(sweepLeftovers(dir.path() + u'/'), 0);
    EXPECT_EQ(entries(dir.path()).size(), 1);
}

TEST_F(TempFileTest, ReadChunksHandsOverEveryByteInOrder) {
    // Past one chunk, so the second read starts where the first ended.
    QByteArray bytes(1024 * 1024 + 3, '\0');
    // Seven is odd, so the bytes run through all 256 values before they repeat. A lost or doubled
    // byte would shift everything after it and show in the comparison.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    writeFile(at(QStringLiteral("big.bin")), bytes);
    QByteArray seen;
    int pieces = 0;
    readChunks(at(QStringLiteral("big.bin")), [&](QByteArrayView chunk) {
        seen.append(chunk);
        ++pieces;
    });
    EXPECT_EQ(seen, bytes);
    // Two pieces for 1 MiB and 3 bytes: the end of the file is not handed over as an empty third
    // piece.
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(readAll(at(QStringLiteral("big.bin"))), bytes);

    writeFile(at(QStringLiteral("empty")), {});
    EXPECT_EQ(readAll(at(QStringLiteral("empty"))), QByteArray());
}

TEST_F(TempFileTest, ReadChunksFailsWithTheSystemsReasonAndStopsWhenTold) {
    // The error is caught by hand because its code has to be checked as well as its type.
    try {
        readAll(at(QStringLiteral("missing")));
        ADD_FAILURE() << "a missing file reads as nothing";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }

    // The file is 3 MiB long so that more would be left to read after the first piece.
    writeFile(at(QStringLiteral("big.bin")), QByteArray(3 * 1024 * 1024, 'x'));
    int pieces = 0;
    EXPECT_THROW(readChunks(at(QStringLiteral("big.bin")),
                            [&](QByteArrayView) {
                                ++pieces;
                                // What the callback throws must reach the caller of readChunks as
                                // it is, not turned into a FileError.
                                throw std::runtime_error("stop");
                            }),
                 std::runtime_error);
    EXPECT_EQ(pieces, 1) << "nothing is read after the first piece refused";
    // A copy in place reads as any new file of the user's, whatever mode it was written with.
}

TEST_F(TempFileTest, CommitGivesTheModeTheUmaskAllows) {
    struct Case {
        mode_t mask;
        mode_t expected;
    };
    // Each expected mode is 0666 without the bits of the mask: 027 takes away the group's write
    // bit and all bits for others, which leaves 0640.
    const QList<Case> cases{{022, 0644}, {077, 0600}, {002, 0664}, {027, 0640}};
    const mode_t saved = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.mask, 8).toStdString());
        ::umask(c.mask);
        EXPECT_EQ(newFileMode(), c.expected);
        const QString name = QStringLiteral("mode-") + QString::number(c.mask, 8);
        TempFile temp(at(name));
        // None of the four masks touches 0600, so the file always starts with that mode. Any wider
        // mode found afterwards was set by commit.
        const int fd = ::open(QFile::encodeName(temp.path()).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        temp.commit();
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(at(name)).constData(), &status), 0);
        // The and with 07777 drops the file type, which st_mode holds as well.
        EXPECT_EQ(status.st_mode & 07777, c.expected);
    }
    ::umask(saved);
}

// newFileMode reads the mask the system reports now and, where there is no report (no /proc),
// the one the program started with, which the start-up read put back unchanged.
TEST(NewFileMode, TheMaskAtStartAndTheSystemsReportAgreeWithUmask) {
    // umask gives the old mask only in return for a new one, so reading it means setting one and
    // putting the old one back at once.
    const mode_t saved = ::umask(022);
    ::umask(saved);
    EXPECT_EQ(startingUmask(), saved) << "the tests keep the mask they were started with";
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}, mode_t{027}}) {
        ::umask(mask);
        // The mask changes on every pass, so a value remembered from the start of the program
        // could not satisfy all the rows.
        EXPECT_EQ(currentUmask(), std::optional(mask)) << QString::number(mask, 8).toStdString();
    }
    ::umask(saved);
}
