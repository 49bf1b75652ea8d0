// The thumbnail source: what it reads, when, and what it keeps.
#include "model/thumbnails.h"
#include "tests/support/model_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

using namespace ferrily;
using namespace ferrily::test;

namespace {

// Tests fill the phone in next first, call plugIn(), and from then on look at that phone through
// phone.
class ThumbnailsTest : public ModelTest {
protected:
    // Set before a test body runs, so want() and preview() keep their files in the test's own
    // folder from the start.
    ThumbnailsTest() { model().thumbnails().setCacheFolder(folder(QStringLiteral("cache"))); }

    // Photos a.jpg … in the Download folder, each with a thumbnail, and one text file.
    QList<quint32> photos(TestPhone& on, int count) {
        const quint32 download = on.addFolder(QStringLiteral("Download"));
        QList<quint32> ids;
        for (int i = 0; i < count; ++i) {
            // Pads the number to three digits: 30 photos are named p000.jpg to p029.jpg, so
            // sorting by name gives the order in which they were added.
            const quint32 id = on.addFile(QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0')),
                                          QByteArray(100, 'p'), download);
            // The text carries the index, so a test can tell whose thumbnail it got: ids[3] has
            // "thumb 3".
            on.setThumbnail(id, "thumb " + QByteArray::number(i));
            ids.append(id);
        }
        on.addFile(QStringLiteral("notes.txt"), "text", download);
        return ids;
    }

    // Looks only at the rows of the folder now shown. An id that is not there fails the test
    // without ending it, and the caller goes on with an empty Item.
    const Item& row(quint32 id) {
        for (const Item& item : model().browsing().rows()) {
            if (item.id == id)
                return item;
        }
        // Static because the function returns a reference, which has to outlive the call.
        static const Item none;
        ADD_FAILURE() << "no row " << id;
        return none;
    }

    Thumbnails& thumbs() { return model().thumbnails(); }

    // Lets the retry timer run out and everything settle.
    void settleLong() {
        // Six rounds of 50 ms give timers at least 300 ms of real time while events keep running.
        // The settle() after the loop finishes what the last wait set off.
        for (int i = 0; i < 6; ++i) {
            settle();
            QTest::qWait(50);
        }
        settle();
    }
};

TEST_F(ThumbnailsTest, OnlyTheRowsWantedAreReadAndOtherFilesNever) {
    const QList<quint32> ids = photos(*next, 30);
    plugIn();
    QSignalSpy arrived(&thumbs(), &Thumbnails::arrived);
    QList<Item> shown;
    for (const Item& item : model().browsing().rows()) {
        // The text file is handed to want() on purpose: leaving it out is the source's work, not
        // the caller's.
        if (item.id == ids[3] || item.id == ids[4] || item.name == QLatin1String("notes.txt"))
            shown.append(item);
    }
    ASSERT_EQ(shown.size(), 3);
    thumbs().want(shown);
    settleLong();

    EXPECT_EQ(phone->thumbnailReads(), (QList<quint32>{ids[3], ids[4]}))
        << "read in the order wanted, the text file never";
    EXPECT_EQ(arrived.size(), 2);
    ASSERT_NE(thumbs().bytes(row(ids[3])), nullptr);
    EXPECT_EQ(*thumbs().bytes(row(ids[3])), QByteArrayLiteral("thumb 3"));
    // This photo has a thumbnail on the phone, but nobody wanted it, so there are no bytes to
    // give.
    EXPECT_EQ(thumbs().bytes(row(ids[5])), nullptr);
    EXPECT_EQ(thumbs().reads(), 2);

    // Wanted again: known, not read again.
    thumbs().want(shown);
    settleLong();
    EXPECT_EQ(phone->thumbnailReads().size(), 2);
}

TEST_F(ThumbnailsTest, APhotoWithoutOneIsAskedOnceAndStaysMissing) {
    const QList<quint32> ids = photos(*next, 2);
    // One byte over the limit. The phone is asked for it, yet the answer counts as missing just
    // like the empty one below.
    next->setThumbnail(ids[1], QByteArray(Phone::thumbMax + 1, 'x'));
    next->setThumbnail(ids[0], {});
    plugIn();
    const QList<Item> rows = {row(ids[0]), row(ids[1])};
    thumbs().want(rows);
    settleLong();
    thumbs().want(rows);
    settleLong();
    // One read for each photo over both rounds: the second want() finds them marked missing and
    // does not ask again.
    EXPECT_EQ(phone->thumbnailReads().size(), 2);
    EXPECT_TRUE(thumbs().missing(rows[0]));
    EXPECT_TRUE(thumbs().missing(rows[1]));
    EXPECT_EQ(thumbs().bytes(rows[1]), nullptr);
}

TEST_F(ThumbnailsTest, ACopyStartedWhileThumbnailsLoadGoesFirst) {
    const QList<quint32> ids = photos(*next, 20);
    plugIn();
    // The phone's hooks append to order while the test goes on, so both hooks and the final checks
    // take this lock.
    std::mutex lock;
    QStringList order;
    phone->beforeThumbnail = [&](quint32 id) {
        std::lock_guard guard(lock);
        order.append(QStringLiteral("thumb %1").arg(id));
    };
    phone->beforeReceive = [&](const Item& item) {
        std::lock_guard guard(lock);
        order.append(QStringLiteral("copy ") + item.name);
    };
    QList<Item> rows;
    for (const quint32 id : ids)
        rows.append(row(id));
    thumbs().want(rows);
    // The photo to copy is also the last in the thumbnail queue, so a copy that merely waited its
    // turn would come at the end of order.
    model().browsing().setSelected({ids.last()});
    // The answer to the folder question has to be in place before chooseSave() asks it.
    panels->folders.push_back(folder(QStringLiteral("Saved")));
    model().runs().chooseSave();
    settleLong();

    std::lock_guard guard(lock);
    // Twenty thumbnails and one copy: going first must not cost any of the waiting thumbnails.
    ASSERT_EQ(order.size(), 21) << order.join(u',').toStdString();
    // At most the one read already on the lane when the copy was asked for runs before it.
    EXPECT_LE(order.indexOf(QStringLiteral("copy ") + row(ids.last()).name), 1)
        << order.join(u',').toStdString();
}

TEST_F(ThumbnailsTest, WhatIsStillWantedIsDroppedWhenTheFolderChanges) {
    const QList<quint32> ids = photos(*next, 20);
    plugIn();
    QList<Item> rows;
    for (const quint32 id : ids)
        rows.append(row(id));
    // With the lane held, no read can start, so all 20 are still queued when they are counted.
    gate.close(lane());
    thumbs().want(rows);
    EXPECT_EQ(thumbs().queued(), 20);
    // Leaving the folder empties the queue at once, while the lane is still closed. Opening it
    // afterwards shows that nothing left over reaches the phone.
    model().browsing().up();
    EXPECT_EQ(thumbs().queued(), 0);
    gate.open();
    settleLong();
    EXPECT_TRUE(phone->thumbnailReads().isEmpty());
}

TEST_F(ThumbnailsTest, WhatIsStillWantedIsDroppedWhenThePhoneGoes) {
    const QList<quint32> ids = photos(*next, 20);
    plugIn();
    QList<Item> rows;
    for (const quint32 id : ids)
        rows.append(row(id));
    // Held so that the phone goes while all 20 are still waiting.
    gate.close(lane());
    thumbs().want(rows);
    unplug();
    EXPECT_EQ(thumbs().queued(), 0);
    gate.open();
    settleLong();
    EXPECT_FALSE(model().connection().info().has_value());
    // Taken from the source's own count, since the phone has been unplugged by now.
    EXPECT_EQ(thumbs().reads(), 0);
}

TEST_F(ThumbnailsTest, TheSamePhoneAgainTakesThemFromTheDiskWithoutAsking) {
    // The second phone below gets the same text, which is what makes it the same phone to the
    // cache.
    next->identityText = QStringLiteral("serial-1/65537");
    const QList<quint32> ids = photos(*next, 3);
    plugIn();
    QList<Item> rows;
    for (const quint32 id : ids)
        rows.append(row(id));
    thumbs().want(rows);
    settleLong();
    ASSERT_EQ(phone->thumbnailReads().size(), 3);
    // The files are written apart from the reads, so they can be counted only after this wait.
    thumbs().waitForDisk();
    const QDir kept(QDir(thumbs().cacheFolder()).filePath(QStringLiteral("thumbnails")));
    EXPECT_EQ(kept.entryList(QDir::Files).size(), 3);

    unplug();
    settle();
    // A new phone object starts with an empty list of reads, so the check below covers the second
    // connection alone.
    next = std::make_unique<TestPhone>();
    next->identityText = QStringLiteral("serial-1/65537");
    photos(*next, 3);
    plugIn();
    QList<Item> again;
    // These ids came from the first phone. They fit the second because its folder and photos were
    // added in the same order.
    for (const quint32 id : ids)
        again.append(row(id));
    thumbs().want(again);
    settleLong();
    EXPECT_TRUE(phone->thumbnailReads().isEmpty());
    ASSERT_NE(thumbs().bytes(again[2]), nullptr);
    EXPECT_EQ(*thumbs().bytes(again[2]), QByteArrayLiteral("thumb 2"));
}

TEST_F(ThumbnailsTest, ASweepKeepsTheNewestWithinTheBound) {
    const QString swept = folder(QStringLiteral("swept"));
    const QDateTime now = QDateTime::currentDateTime();
    // Ages in seconds: the two newest fit in 250 bytes, the older and the stale one go.
    const QList<std::pair<QString, qint64>> files = {{QStringLiteral("new"), 10},
                                                     {QStringLiteral("mid"), 20},
                                                     {QStringLiteral("old"), 30},
                                                     {QStringLiteral("stale"), 40 * 24 * 3600}};
    for (const auto& [name, age] : files) {
        QFile file(QDir(swept).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The stale file has a single byte, so it would fit beside the two newest, 201 of 250
        // bytes. Its age has to rule it out, while "old" would bring the sum to 300.
        file.write(QByteArray(name == QLatin1String("stale") ? 1 : 100, 'x'));
        // Written out first: bytes flushed at the close would move the date back to now.
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
    }
    Thumbnails::sweep(swept, 250);
    QStringList left = QDir(swept).entryList(QDir::Files);
    // Sorted by name, which puts "mid" before "new" whatever their ages.
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("mid"), QStringLiteral("new")}));
}

TEST_F(ThumbnailsTest, APreviewIsReadIntoThePrivateFolderAndKept) {
    const QList<quint32> ids = photos(*next, 2);
    plugIn();
    QString got;
    thumbs().preview(row(ids[1]), [&](const QString& file) { got = file; });
    settle();
    ASSERT_FALSE(got.isEmpty());
    // The whole file as stored on the phone, not the thumbnail "thumb 1".
    EXPECT_EQ(readFile(got), QByteArray(100, 'p'));
    EXPECT_TRUE(got.startsWith(thumbs().cacheFolder()));
    // The folder around the preview must give neither the group nor others the right to read it.
    EXPECT_EQ(QFileInfo(QFileInfo(got).path()).permissions() &
                  (QFile::ReadOther | QFile::ReadGroup),
              QFileDevice::Permissions());
    // Asked again: the kept copy, not a second read.
    phone->beforeReceive = [](const Item&) { ADD_FAILURE() << "read again"; };
    QString again;
    thumbs().preview(row(ids[1]), [&](const QString& file) { again = file; });
    settle();
    EXPECT_EQ(again, got);

    // A folder is never previewed.
    QString folderPreview = QStringLiteral("unset");
    // The callback still runs, with an empty path. Starting from "unset" tells that apart from a
    // callback that never came.
    thumbs().preview(Item::root, [&](const QString& file) { folderPreview = file; });
    settle();
    EXPECT_EQ(folderPreview, QString());
}

} // namespace
