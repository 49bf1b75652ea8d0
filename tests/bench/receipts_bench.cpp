// Times the delivery of shares while many receipts are already stored: each delivery records its
// key, and the whole list goes to the settings file. Not a test: it prints figures and asserts
// nothing.
//
//   receipts_bench [STORED] [DELIVERIES]     10000 stored receipts and 200 deliveries unless given
#include "model/settings.h"
#include "model/settings_receipts.h"
#include "phone/job.h"
#include "shares/inbox.h"
#include "tests/support/test_phone.h"
#include "transfer/copier.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace ferrily;

namespace {

QString key(int n) {
    return QString::number(n, 16).rightJustified(32, u'0');
}

// One round: the stored receipts, then every share of a full inbox delivered one by one.
void round(int stored, int deliveries) {
    QTemporaryDir temp;
    const QString received = temp.filePath(QStringLiteral("Received"));
    QDir(temp.path()).mkdir(QStringLiteral("Received"));
    Settings settings(temp.filePath(QStringLiteral("settings.ini")));
    QStringList keys;
    for (int i = 0; i < stored; ++i)
        keys.append(key(0x100000 + i));
    settings.setReceipts(keys);

    test::TestPhone phone;
    const quint32 download = phone.addFolder(QStringLiteral("Download"));
    const quint32 folder = phone.addFolder(QStringLiteral("Ferrily"), download);
    for (int i = 0; i < deliveries; ++i) {
        const QByteArray content = QByteArray::number(i);
        const QString stamp = QString::fromLatin1(
            QCryptographicHash::hash(content, QCryptographicHash::Sha256).first(12).toHex());
        phone.addFile(QStringLiteral("DS1_") + key(i) + u'_' + stamp + QStringLiteral("_p.jpg"),
                      content, folder);
    }

    Inbox inbox(QStringLiteral("Ferrily"), SettingsReceipts::over(settings));
    Job job;
    const QList<Share> shares = inbox.find(phone, job);
    Copier copier(phone, job);
    QElapsedTimer timer;
    timer.start();
    for (const Share& share : shares)
        inbox.deliver({share}, copier, received);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%6d receipts stored, %d deliveries: %.3f ms a delivery; %lld receipts kept, "
                "settings file %lld bytes\n",
                stored, int(shares.size()), seconds * 1000 / std::max<qsizetype>(1, shares.size()),
                qlonglong(settings.receipts().size()),
                qlonglong(QFileInfo(settings.file()).size()));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int stored = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int deliveries = argc > 2 ? std::atoi(argv[2]) : 200;
    round(0, deliveries);
    round(stored, deliveries);
    return 0;
}
