#include "phone/file_error.h"
#include "tests/support/test_support.h"
#include "tests/transfer/copier_fixture.h"
#include "transfer/read_chunks.h"
#include "transfer/temp_file.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <stdexcept>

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

TEST_F(TempFileTest, ReadChunksHandsOverEveryByteInOrder) {
    // Past one chunk, so the second read starts where the first ended.
    QByteArray bytes(1024 * 1024 + 3, '\0');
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
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(readAll(at(QStringLiteral("big.bin"))), bytes);

    writeFile(at(QStringLiteral("empty")), {});
    EXPECT_EQ(readAll(at(QStringLiteral("empty"))), QByteArray());
}

TEST_F(TempFileTest, ReadChunksFailsWithTheSystemsReasonAndStopsWhenTold) {
    try {
        readAll(at(QStringLiteral("missing")));
        ADD_FAILURE() << "a missing file reads as nothing";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }

    writeFile(at(QStringLiteral("big.bin")), QByteArray(3 * 1024 * 1024, 'x'));
    int pieces = 0;
    EXPECT_THROW(readChunks(at(QStringLiteral("big.bin")),
                            [&](QByteArrayView) {
                                ++pieces;
                                throw std::runtime_error("stop");
                            }),
                 std::runtime_error);
    EXPECT_EQ(pieces, 1) << "nothing is read after the first piece refused";
}
