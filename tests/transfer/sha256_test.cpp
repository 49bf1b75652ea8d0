#include "tests/support/test_support.h"
#include "transfer/sha256.h"

#include <QCryptographicHash>

#include <vector>

using namespace ferrily;

// The hash on its own thread gives the digest of exactly what was added, in order, whatever the
// blocks' sizes and however far it falls behind; the caller may reuse its buffer at once.
TEST(BackgroundSHA256, DigestOfEverythingAddedInOrder) {
    const std::vector<std::vector<int>> cases = {
        {},
        {0},
        {1},
        {64, 0, 63, 65},
        {1 << 20, 1, (1 << 20) + 7, 3, 0, 2 * 1024 * 1024, 55, 56, 57, 4096, 12, 1 << 16},
    };
    for (const std::vector<int>& sizes : cases) {
        QCryptographicHash expected(QCryptographicHash::Sha256);
        BackgroundSHA256 hash;
        QByteArray buffer;
        int fill = 0;
        for (const int size : sizes) {
            buffer.resize(size);
            for (char& byte : buffer)
                byte = static_cast<char>(++fill * 131 % 251);
            expected.addData(buffer);
            hash.add(buffer);
            // A view into a buffer that changes as soon as add returns, as libmtp's blocks do.
            buffer.fill('\x5a');
        }
        EXPECT_EQ(hash.finish().toHex(), expected.result().toHex()) << sizes.size() << " blocks";
    }
}

TEST(BackgroundSHA256, AbandonedHashEndsAndLeavesOthersAlone) {
    const QByteArray block(1 << 20, 'x');
    BackgroundSHA256 kept;
    {
        BackgroundSHA256 abandoned;
        for (int i = 0; i < 16; ++i)
            abandoned.add(block);
        kept.add(block);
        // Dropped here with blocks still waiting, as when a copy fails.
    }
    kept.add(block);
    QCryptographicHash expected(QCryptographicHash::Sha256);
    expected.addData(block);
    expected.addData(block);
    EXPECT_EQ(kept.finish().toHex(), expected.result().toHex());
}
