// Times the SHA-256 that share verification uses against Qt's on the same bytes in the same run,
// and prints the ratio. Not a test: it prints figures and asserts nothing.
//
//   hash_bench [MB]     200 MB unless given
#include "transfer/sha256.h"

#include <QCryptographicHash>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char** argv) {
    const qsizetype megabytes = argc > 1 ? std::atoi(argv[1]) : 200;
    QByteArray block(1 << 20, Qt::Uninitialized);
    std::mt19937 generator(7);
    for (char& byte : block)
        byte = static_cast<char>(generator() & 0xff);

    double best[2] = {1e9, 1e9};
    QByteArray digests[2];
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        ferrily::SHA256 ours;
        for (qsizetype i = 0; i < megabytes; ++i)
            ours.add(block);
        digests[0] = ours.finish();
        best[0] = std::min(best[0], timer.nsecsElapsed() / 1e9);

        timer.restart();
        QCryptographicHash qt(QCryptographicHash::Sha256);
        for (qsizetype i = 0; i < megabytes; ++i)
            qt.addData(block);
        digests[1] = qt.result();
        best[1] = std::min(best[1], timer.nsecsElapsed() / 1e9);
    }
    std::printf("SHA-256 of %lld MB, best of 3: ours %.3f s (%.0f MB/s), Qt %.3f s (%.0f MB/s): "
                "%.2fx; digests %s\n",
                static_cast<long long>(megabytes), best[0], megabytes / best[0], best[1],
                megabytes / best[1], best[1] / best[0],
                digests[0] == digests[1] ? "equal" : "DIFFER");
    return digests[0] == digests[1] ? 0 : 1;
}
