// Scans, deliveries and replies through the real libmtp against a virtual phone.
#include "model/settings.h"
#include "model/settings_receipts.h"
#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/lane.h"
#include "phone/mtp_phone.h"
#include "shares/inbox.h"
#include "tests/rig/virtual_phone.h"
#include "tests/shares/mounted_image.h"
#include "tests/support/test_support.h"
#include "transfer/copier.h"
#include "transfer/temp_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <future>
#include <sys/statvfs.h>
#include <sys/xattr.h>

using namespace ferrily;

namespace {

const std::string goodKey = "0123456789abcdef0123456789abcdef";
const std::string badKey = "fedcba9876543210fedcba9876543210";
const std::string inboxPath = "Download/Ferrily/";

std::string noise(int size, quint32 seed) {
    std::string bytes(static_cast<size_t>(size), '\0');
    QRandomGenerator generator(seed);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

std::string stampOf(const std::string& content) {
    return hex(QCryptographicHash::hash(QByteArrayView(content.data(), qsizetype(content.size())),
                                        QCryptographicHash::Sha256)
                   .first(12))
        .toStdString();
}

std::string request(const std::string& key) {
    return inboxPath + "DR4_" + key + ".txt";
}

class InboxOnPhone : public ::testing::Test {
protected:
    void TearDown() override {
        onLane([&] { phone.reset(); });
    }

    // Runs fn on the lane and hands back its result or its exception.
    template <typename Fn> auto onLane(Fn&& fn) -> std::invoke_result_t<Fn&> {
        std::packaged_task<std::invoke_result_t<Fn&>()> task(std::forward<Fn>(fn));
        auto result = task.get_future();
        lane.post([&task] { task(); });
        return result.get();
    }

    void open(std::map<std::string, std::string> files) {
        rig::PhoneOptions options;
        options.files = std::move(files);
        rig.plug(options);
        const QList<USBLink> links = USBLink::detect();
        ASSERT_EQ(links.size(), 1);
        onLane([&] { phone = MTPPhone::openPhone(links[0], false); });
        ASSERT_TRUE(phone);
    }

    // A fresh connection to the same phone: new session, new Inbox, same settings.
    void reconnect() {
        onLane([&] { phone.reset(); });
        const QList<USBLink> links = USBLink::detect();
        ASSERT_EQ(links.size(), 1);
        onLane([&] { phone = MTPPhone::openPhone(links[0], false); });
        inbox =
            std::make_unique<Inbox>(QStringLiteral("Ferrily"), SettingsReceipts::over(settings));
    }

    QList<Share> scan() {
        return onLane([&] { return inbox->find(*phone, job); });
    }

    // The delivery's error sentence; empty when it succeeds. What became of the shares is in
    // outcome.
    QString deliver(const QList<Share>& shares) {
        outcome = {};
        return onLane([&] {
            Copier copier(*phone, job);
            try {
                outcome = inbox->deliver(shares, copier, received.path());
            } catch (const std::exception& error) {
                return QString::fromUtf8(error.what());
            }
            return QString();
        });
    }

    std::string onPhone(const std::string& path) {
        std::ifstream in(rig.phone().storage() / path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    QStringList receivedFiles() const { return filesIn(received.path()); }

    static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // A save and a share delivery onto a removable drive's file system, never replacing.
    void onDrive(test::MountedImage::Kind kind);

    test::ManualClock clock;
    Delivery outcome;
    QTemporaryDir temp;
    QTemporaryDir received;
    Settings settings{temp.filePath(QStringLiteral("settings.ini"))};
    std::unique_ptr<Inbox> inbox =
        std::make_unique<Inbox>(QStringLiteral("Ferrily"), SettingsReceipts::over(settings));
    rig::VirtualRig rig;
    Lane lane;
    std::unique_ptr<MTPPhone> phone;
    Job job;
};

} // namespace

TEST_F(InboxOnPhone, AShareIsDeliveredVerifiedOnceAndItsRequestAnswered) {
    const std::string content = noise(300'000, 1);
    const std::string share =
        inboxPath + "DS1_" + goodKey + "_" + stampOf(content) + "_holiday photo.jpg";
    ASSERT_NO_FATAL_FAILURE(open({
        {share, content},
        {request(goodKey), "WAIT " + goodKey},
        {inboxPath + "DSV_12_3.txt", "12345678"},
        {inboxPath + "staging_" + goodKey, "half a file"},
    }));
    const qint64 phoneDate =
        QFileInfo(QString::fromStdString((rig.phone().storage() / share).string()))
            .lastModified()
            .toSecsSinceEpoch();

    const QList<Share> ready = scan();
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready[0].item.name, QStringLiteral("holiday photo.jpg"));
    EXPECT_EQ(inbox->build, 12);
    EXPECT_EQ(onPhone(request(goodKey)), "WAIT " + goodKey) << "not answered before delivery";

    EXPECT_EQ(deliver(ready), QString());
    EXPECT_EQ(receivedFiles(), QStringList{QStringLiteral("holiday photo.jpg")});
    const QString copy = received.filePath(QStringLiteral("holiday photo.jpg"));
    EXPECT_EQ(test::readFile(copy).toStdString(), content);
    char mark[128];
    const ssize_t marked = ::getxattr(QFile::encodeName(copy).constData(),
                                      "user.com.apple.quarantine", mark, sizeof mark);
    ASSERT_GT(marked, 0);
    EXPECT_TRUE(QByteArray(mark, marked).startsWith("0083;695735a5;Ferrily;"));
    EXPECT_EQ(QFileInfo(copy).lastModified().toSecsSinceEpoch(), phoneDate)
        << "the copy carries the phone's date";

    EXPECT_EQ(settings.receipts(), QStringList{QString::fromStdString(goodKey)});
    ASSERT_TRUE(settings.latestReceipt());
    EXPECT_EQ(settings.latestReceipt()->bytes, 300'000U);
    EXPECT_TRUE(settings.latestReceipt()->verified);
    EXPECT_EQ(onPhone(request(goodKey)), "DONE " + goodKey);
    EXPECT_TRUE(inbox->replied.contains(QString::fromStdString(goodKey)));
    EXPECT_EQ(settings.lastPhoneConfirmation(), clock.now());
    EXPECT_EQ(settings.inboxVersion(), 2);

    EXPECT_TRUE(scan().isEmpty()) << "the second scan offers nothing";
    EXPECT_EQ(deliver(ready), QString()) << "a stale list delivers nothing twice";
    EXPECT_EQ(receivedFiles(), QStringList{QStringLiteral("holiday photo.jpg")});
}

TEST_F(InboxOnPhone, AShareThatDoesNotMatchItsStampIsNotDelivered) {
    const std::string share =
        inboxPath + "DS1_" + badKey + "_" + stampOf("the original") + "_bad.jpg";
    ASSERT_NO_FATAL_FAILURE(open({
        {share, "a damaged copy of the original"},
        {request(badKey), "WAIT " + badKey},
    }));
    const QList<Share> ready = scan();
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(deliver(ready), QString());
    EXPECT_EQ(outcome.failed, QStringList{QStringLiteral("bad.jpg")});
    EXPECT_TRUE(outcome.waiting.isEmpty()) << "unchanged on the phone: not still being written";
    EXPECT_TRUE(receivedFiles().isEmpty()) << "no file and no temporary file";
    EXPECT_TRUE(settings.receipts().isEmpty());
    EXPECT_EQ(onPhone(request(badKey)), "WAIT " + badKey);
    EXPECT_TRUE(scan().isEmpty()) << "not read again by itself";
    EXPECT_EQ(onLane([&] { return inbox->find(*phone, job, true); }).size(), 1)
        << "offered again when the user asks";
}

TEST_F(InboxOnPhone, RequestsForSharesDeliveredEarlierAreAnsweredByTheScan) {
    const std::string upper = "ABCDEF0123456789ABCDEF0123456789";
    settings.setReceipts({QString::fromStdString(goodKey), QString::fromStdString(badKey),
                          QString::fromStdString(upper)});
    inbox = std::make_unique<Inbox>(QStringLiteral("Ferrily"), SettingsReceipts::over(settings));
    ASSERT_NO_FATAL_FAILURE(open({
        {request(goodKey), "WAIT " + goodKey},
        {request(badKey), "DONE " + badKey},
        {request(upper), "WAIT " + upper},
    }));

    EXPECT_TRUE(scan().isEmpty());
    EXPECT_EQ(inbox->build, 4) << "requests without a version marker";
    EXPECT_EQ(onPhone(request(goodKey)), "DONE " + goodKey);
    EXPECT_EQ(onPhone(request(badKey)), "DONE " + badKey);
    EXPECT_TRUE(inbox->replied.contains(QString::fromStdString(badKey)))
        << "an answered request counts as confirmed";
    EXPECT_EQ(onPhone(request(upper)), "WAIT " + upper) << "keys in capitals are never answered";

    clock.advance(60);
    ASSERT_NO_FATAL_FAILURE(reconnect());
    scan();
    EXPECT_EQ(settings.lastPhoneConfirmation(), clock.now())
        << "a request answered in an earlier connection is recognised again";
}

TEST_F(InboxOnPhone, AFailedConfirmationWaitsThirtySeconds) {
    settings.setReceipts({QString::fromStdString(goodKey)});
    inbox = std::make_unique<Inbox>(QStringLiteral("Ferrily"), SettingsReceipts::over(settings));
    ASSERT_NO_FATAL_FAILURE(open({{request(goodKey), "HOLD " + goodKey}}));

    scan();
    EXPECT_EQ(onPhone(request(goodKey)), "HOLD " + goodKey) << "other content is left alone";
    EXPECT_FALSE(settings.lastPhoneConfirmation());

    // The companion app puts its own marker in; the next attempt may not come before 30 s.
    {
        std::ofstream out(rig.phone().storage() / request(goodKey),
                          std::ios::binary | std::ios::trunc);
        out << "WAIT " << goodKey;
    }
    clock.advance(10);
    scan();
    EXPECT_EQ(onPhone(request(goodKey)), "WAIT " + goodKey) << "no attempt 10 s after the failure";
    clock.advance(21);
    scan();
    EXPECT_EQ(onPhone(request(goodKey)), "DONE " + goodKey) << "tried again 31 s after the failure";
}

TEST_F(InboxOnPhone, ALegacyFileStillBeingWrittenWaitsForTwoScansThatSeeItsFinalSize) {
    inbox = std::make_unique<Inbox>(QStringLiteral("Drop Box"), SettingsReceipts::over(settings));
    ASSERT_NO_FATAL_FAILURE(open({{"Download/Drop Box/video.mp4", "abc"}}));

    EXPECT_TRUE(scan().isEmpty()) << "seen once";
    std::ofstream(rig.phone().storage() / "Download" / "Drop Box" / "video.mp4", std::ios::app)
        << "defgh";
    // The session must read the entry afresh, or it would offer the file at its old size.
    EXPECT_TRUE(scan().isEmpty()) << "seen again, grown";

    const QList<Share> ready = scan();
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready[0].item.size, 8U);
    EXPECT_FALSE(ready[0].stamp);
    EXPECT_EQ(deliver(ready), QString());
    EXPECT_EQ(test::readFile(received.filePath(QStringLiteral("video.mp4"))), "abcdefgh");
    ASSERT_TRUE(settings.latestReceipt());
    EXPECT_FALSE(settings.latestReceipt()->verified);
}

TEST_F(InboxOnPhone, TheInboxFolderIsFoundWhateverItsLetterCase) {
    const std::string content = "pixels";
    ASSERT_NO_FATAL_FAILURE(open({
        {"Download/notes.txt", "x"},
        {"Download/FERRILY/DS1_" + goodKey + "_" + stampOf(content) + "_a.jpg", content},
    }));
    const QList<Share> ready = scan();
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready[0].item.name, QStringLiteral("a.jpg"));
    EXPECT_TRUE(inbox->directory);
}

// The session remembers what it listed; the phone's own answer for a file that grew since is
// its new size. The share is read afresh until delivered, so it is seen growing; a delivery from
// the earlier listing asks the phone's size before it reads, so a share finished meanwhile
// arrives whole.
TEST_F(InboxOnPhone, AShareThatGrewAfterItWasListedArrivesWhole) {
    // Three pieces of a read, where it was listed at a fraction of one.
    const std::string content = noise(6'000'000, 3);
    const std::string share = inboxPath + "DS1_" + goodKey + "_" + stampOf(content) + "_grow.bin";
    // Listed while the companion app was still writing it.
    ASSERT_NO_FATAL_FAILURE(open({{share, content.substr(0, 50'000)}}));
    const QList<Share> early = scan();
    ASSERT_EQ(early.size(), 1);
    ASSERT_EQ(early[0].item.size, 50'000U);
    {
        std::ofstream out(rig.phone().storage() / share, std::ios::binary | std::ios::trunc);
        out << content;
    }
    // The responder reads its folder again when next asked for it, as a phone's media store
    // learns of the change; a share not yet delivered is read afresh, so it is seen growing.
    EXPECT_TRUE(scan().isEmpty()) << "seen growing: it waits";

    // The copy asks the phone's size before it reads, whatever the listing said: all of it
    // arrives, and its stamp holds.
    EXPECT_EQ(deliver(early), QString());
    EXPECT_EQ(outcome.delivered, 1);
    EXPECT_TRUE(outcome.waiting.isEmpty());
    EXPECT_TRUE(outcome.failed.isEmpty());
    EXPECT_EQ(test::readFile(received.filePath(QStringLiteral("grow.bin"))).toStdString(), content);
}

// A name taken while the copy ran, after the free one was chosen: the copy takes the next free
// name instead of being thrown away, and what took the name is left as it was.
TEST_F(InboxOnPhone, AShareWhoseNameIsTakenDuringItsCopyArrivesUnderTheNextName) {
    const std::string content = noise(400'000, 5);
    ASSERT_NO_FATAL_FAILURE(open({
        {inboxPath + "DS1_" + goodKey + "_" + stampOf(content) + "_clip.mp4", content},
        {request(goodKey), "WAIT " + goodKey},
    }));
    const QList<Share> ready = scan();
    ASSERT_EQ(ready.size(), 1);
    const QString taken = received.filePath(QStringLiteral("clip.mp4"));
    // The last progress report comes once every byte is in, before the copy takes its name.
    job.progress = [&](const QString&, std::optional<double> fraction) {
        if (fraction == 1.0 && !QFile::exists(taken))
            test::writeFile(taken, "someone else's");
    };

    EXPECT_EQ(deliver(ready), QString());
    EXPECT_EQ(test::readFile(taken), "someone else's");
    EXPECT_EQ(test::readFile(received.filePath(QStringLiteral("clip (2).mp4"))).toStdString(),
              content);
    EXPECT_EQ(receivedFiles(),
              (QStringList{QStringLiteral("clip (2).mp4"), QStringLiteral("clip.mp4")}));
    EXPECT_EQ(onPhone(request(goodKey)), "DONE " + goodKey);
}

// An idle phone costs a handle listing a scan: entries read before are not read again, but
// for what may still change (a staged file), which is read afresh every time.
TEST_F(InboxOnPhone, ARepeatedScanReadsOnlyWhatMayHaveChanged) {
    std::map<std::string, std::string> files;
    for (int i = 0; i < 60; ++i)
        files[inboxPath + "IMG_" + std::to_string(i) + ".jpg"] = "photo";
    files[inboxPath + "staging_" + goodKey] = "half";
    ASSERT_NO_FATAL_FAILURE(open(files));
    EXPECT_TRUE(scan().isEmpty());

    constexpr std::uint16_t getObjectInfo = 0x1008;
    constexpr std::uint16_t getObjectHandles = 0x1007;
    const long long all = rig::VirtualRig::requests();
    const long long infos = rig::VirtualRig::requests(getObjectInfo);
    const long long handles = rig::VirtualRig::requests(getObjectHandles);
    EXPECT_TRUE(scan().isEmpty());
    EXPECT_EQ(rig::VirtualRig::requests(getObjectHandles) - handles, 1);
    EXPECT_EQ(rig::VirtualRig::requests(getObjectInfo) - infos, 1) << "the staged file only";
    EXPECT_EQ(rig::VirtualRig::requests() - all, 2);
}

// Between two scans one entry changes (a request written to its full size), one goes and one
// comes: the scan reads the changed, the new and the staged one, and nothing it knows.
TEST_F(InboxOnPhone, ARepeatedScanReadsTheChangedAndTheNewEntriesOnly) {
    std::map<std::string, std::string> files;
    for (int i = 0; i < 60; ++i)
        files[inboxPath + "IMG_" + std::to_string(i) + ".jpg"] = "photo";
    files[inboxPath + "staging_" + goodKey] = "half";
    files[request(goodKey)] = "WAIT";
    ASSERT_NO_FATAL_FAILURE(open(files));
    EXPECT_TRUE(scan().isEmpty());
    EXPECT_TRUE(inbox->requests.isEmpty()) << "a request not yet written is not one";

    const std::string content = noise(1000, 3);
    const std::string added = "DS1_" + badKey + "_" + stampOf(content) + "_new.jpg";
    const auto storage = rig.phone().storage();
    std::ofstream(storage / request(goodKey), std::ios::trunc) << "WAIT " << goodKey;
    std::filesystem::remove(storage / inboxPath / "IMG_0.jpg");
    std::ofstream(storage / inboxPath / added, std::ios::binary) << content;

    constexpr std::uint16_t getObjectInfo = 0x1008;
    constexpr std::uint16_t getObjectHandles = 0x1007;
    const auto counted = [&](const char* what, int expectedInfos, std::size_t shares) {
        SCOPED_TRACE(what);
        const long long all = rig::VirtualRig::requests();
        const long long infos = rig::VirtualRig::requests(getObjectInfo);
        const long long handles = rig::VirtualRig::requests(getObjectHandles);
        const QList<Share> ready = scan();
        EXPECT_EQ(static_cast<std::size_t>(ready.size()), shares);
        for (const Share& share : ready)
            EXPECT_EQ(share.item.name, QStringLiteral("new.jpg"));
        EXPECT_EQ(rig::VirtualRig::requests(getObjectHandles) - handles, 1);
        EXPECT_EQ(rig::VirtualRig::requests(getObjectInfo) - infos, expectedInfos);
        EXPECT_EQ(rig::VirtualRig::requests() - all, 1 + expectedInfos);
    };
    counted("the staged file, the request now written and the share added", 3, 1);
    EXPECT_EQ(inbox->requests.keys(), QStringList{QString::fromStdString(goodKey)});
    // The share is read afresh until it is delivered, so it is not among the known entries.
    EXPECT_EQ(inbox->known.size(), 60) << "the photo that went is no longer known";
    counted("the staged file and the share not yet delivered", 2, 1);
}

void InboxOnPhone::onDrive(test::MountedImage::Kind kind) {
    const test::MountedImage drive(kind);
    if (!drive.problem().isEmpty())
        GTEST_SKIP() << drive.problem().toStdString();
    const QString folder = drive.path();
    const std::string content = noise(200'000, 7);
    ASSERT_NO_FATAL_FAILURE(open({
        {"Download/photo.jpg", content},
        {inboxPath + "DS1_" + goodKey + "_" + stampOf(content) + "_clip.mp4", content},
        {request(goodKey), "WAIT " + goodKey},
    }));

    // The same file saved twice: the second copy is numbered, the first untouched.
    const QList<Item> downloads = onLane([&] {
        for (const Item& item : phone->list(rootId, job, {}))
            if (item.name == u"Download")
                return phone->list(item.id, job, {});
        return QList<Item>();
    });
    const auto photo = std::find_if(downloads.begin(), downloads.end(),
                                    [](const Item& item) { return item.name == u"photo.jpg"; });
    ASSERT_NE(photo, downloads.end());
    for (int copy = 0; copy < 2; ++copy) {
        const QString error = onLane([&] {
            Copier copier(*phone, job);
            try {
                copier.download({*photo}, folder, 0);
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        });
        ASSERT_EQ(error, QString());
    }
    EXPECT_EQ(filesIn(folder),
              (QStringList{QStringLiteral("photo (2).jpg"), QStringLiteral("photo.jpg")}));
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/photo.jpg")).toStdString(), content);
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/photo (2).jpg")).toStdString(), content);

    // A share whose name is taken arrives beside it, unmarked, and is confirmed to the phone.
    test::writeFile(folder + QStringLiteral("/clip.mp4"), "theirs");
    const QList<Share> ready = scan();
    ASSERT_EQ(ready.size(), 1);
    const int unmarked = onLane([&] {
        Copier copier(*phone, job);
        inbox->deliver(ready, copier, folder);
        return copier.unmarked();
    });
    EXPECT_EQ(unmarked, 1);
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/clip.mp4")), "theirs");
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/clip (2).mp4")).toStdString(), content);
    EXPECT_EQ(onPhone(request(goodKey)), "DONE " + goodKey);

    // The move itself, straight onto a taken name, refuses.
    const QString mine = folder + QStringLiteral("/.mine");
    test::writeFile(mine, "mine");
    try {
        moveNoReplace(mine, folder + QStringLiteral("/clip.mp4"));
        ADD_FAILURE() << "the move replaced a file";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), EEXIST);
    }
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/clip.mp4")), "theirs");
    QFile::remove(mine);
    EXPECT_EQ(filesIn(folder),
              (QStringList{QStringLiteral("clip (2).mp4"), QStringLiteral("clip.mp4"),
                           QStringLiteral("photo (2).jpg"), QStringLiteral("photo.jpg")}))
        << "no hidden file is left";
}

TEST_F(InboxOnPhone, SavesAndSharesArriveOnFat) {
    onDrive(test::MountedImage::Kind::fat);
}

TEST_F(InboxOnPhone, SavesAndSharesArriveOnExfat) {
    onDrive(test::MountedImage::Kind::exfat);
}

// A receiving folder without room fails every share that does not fit: that ends the delivery,
// as a cut cable does, and the share is not held back from the next one.
TEST_F(InboxOnPhone, AFullReceivingFolderEndsTheDelivery) {
    const test::MountedImage drive(test::MountedImage::Kind::fat);
    if (!drive.problem().isEmpty())
        GTEST_SKIP() << drive.problem().toStdString();
    const QString folder = drive.path();
    const std::string content = noise(3'000'000, 11);
    ASSERT_NO_FATAL_FAILURE(open({
        {inboxPath + "DS1_" + goodKey + "_" + stampOf(content) + "_video.mp4", content},
        {request(goodKey), "WAIT " + goodKey},
    }));
    // Leave less room on the drive than the share needs.
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(QFile::encodeName(folder).constData(), &disk), 0);
    const qint64 free = static_cast<qint64>(disk.f_bavail) * static_cast<qint64>(disk.f_frsize);
    const QString filler = folder + QStringLiteral("/filler.bin");
    {
        QFile file(filler);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(free - 1'000'000, 'f')), free - 1'000'000);
    }
    const QList<Share> ready = scan();
    ASSERT_EQ(ready.size(), 1);
    const auto deliverTo = [&](const QList<Share>& shares) {
        return onLane([&] {
            Copier copier(*phone, job);
            try {
                outcome = inbox->deliver(shares, copier, folder);
            } catch (const std::exception& error) {
                return QString::fromUtf8(error.what());
            }
            return QString();
        });
    };
    EXPECT_NE(deliverTo(ready), QString()) << "the delivery goes on as if the share were at fault";
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("filler.bin")});
    EXPECT_EQ(onPhone(request(goodKey)), "WAIT " + goodKey);

    ASSERT_TRUE(QFile::remove(filler));
    const QList<Share> again = scan();
    ASSERT_EQ(again.size(), 1) << "a share the folder had no room for is not held back";
    EXPECT_EQ(deliverTo(again), QString());
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/video.mp4")).toStdString(), content);
}
