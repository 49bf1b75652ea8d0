#include "phone/file_error.h"
#include "tests/support/test_support.h"
#include "tests/transfer/copier_fixture.h"
#include "transfer/temp_file.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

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

// The link and reservation forms stand in where the file system refuses the no-replace rename
// (and links), so they must keep the same promise; every form is tried here directly.
TEST_F(TempFileTest, BothMovesRefuseToReplace) {
    using Move = std::function<void(const QString&, const QString&)>;
    const QList<std::pair<const char*, Move>> moves{
        {"rename", moveNoReplace}, {"link", linkNoReplace}, {"reservation", reserveNoReplace}};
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
