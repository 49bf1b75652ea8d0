#include "phone/file_error.h"
#include "tests/support/test_support.h"
#include "tests/transfer/copier_fixture.h"
#include "transfer/temp_file.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ferrily;
using namespace ferrily::test;

namespace {

class TempFileTest : public ::testing::Test {
protected:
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
        EXPECT_EQ(failure([&] { temp.commit(); }), FileError(EEXIST).description());
    }
    EXPECT_EQ(readFile(at(QStringLiteral("taken.txt"))), "theirs");
    EXPECT_EQ(entries(dir.path()),
              (QStringList{QStringLiteral("free.txt"), QStringLiteral("taken.txt")}));
}

// The link form stands in where the file system refuses the no-replace rename, so it must keep
// the same promise; both forms are tried here directly.
TEST_F(TempFileTest, BothMovesRefuseToReplace) {
    using Move = std::function<void(const QString&, const QString&)>;
    const QList<std::pair<const char*, Move>> moves{{"rename", moveNoReplace},
                                                    {"link", linkNoReplace}};
    for (const auto& [what, move] : moves) {
        SCOPED_TRACE(what);
        const QString from = at(QString::fromUtf8(what) + QStringLiteral("-from"));
        const QString to = at(QString::fromUtf8(what) + QStringLiteral("-to"));
        writeFile(from, "new");
        writeFile(to, "old");
        EXPECT_EQ(failure([&] { move(from, to); }), FileError(EEXIST).description());
        EXPECT_EQ(readFile(to), "old");
        EXPECT_EQ(readFile(from), "new");

        ASSERT_TRUE(QFile::remove(to));
        move(from, to);
        EXPECT_EQ(readFile(to), "new");
        EXPECT_FALSE(QFileInfo::exists(from));
    }
}

// A copy in place reads as any new file of the user's, whatever mode it was written with.
TEST_F(TempFileTest, CommitGivesTheModeTheUmaskAllows) {
    struct Case {
        mode_t mask;
        mode_t expected;
    };
    const QList<Case> cases{{022, 0644}, {077, 0600}, {002, 0664}, {027, 0640}};
    const mode_t saved = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.mask, 8).toStdString());
        ::umask(c.mask);
        EXPECT_EQ(newFileMode(), c.expected);
        const QString name = QStringLiteral("mode-") + QString::number(c.mask, 8);
        TempFile temp(at(name));
        const int fd = ::open(QFile::encodeName(temp.path()).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        temp.commit();
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(at(name)).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.expected);
    }
    ::umask(saved);
}
