/*
 * Exercises dragging in both directions: phone rows leaving the app through FileOffer and
 * OfferData, and local files arriving on a DropZone::Target. The outgoing tests build a FileOffer
 * from the model's connection, its runs, an Item and a session id, put it in an OfferData, and
 * then ask as a drop target would, with saveTo for a Direct Save or urls for a uri-list. The
 * copies go through the model's runs, so results are read from the files on disk, from the notice
 * and problem flag, and from the test phone's receive count. Work that a request queues is done
 * only after settle(), which is why checks of its outcome follow that call. The staging root and
 * the patience are static and shared by all OfferData objects.
 */
#include "app/files/drop_zone.h"
#include "app/files/file_offer.h"
#include "phone/job.h"
#include "tests/app_files/view_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace ferrily::test {
namespace {

class DragTest : public ViewTest {};

TEST_F(DragTest, PromisedNamesFollowTheNameRule) {
    struct Case {
        const char* name;
        QString phoneName;
        // Left empty for the shortened name, where the test checks the length and the ending
        // instead of one exact result.
        QString promised;
    };
    // A colon is replaced in place, so 10:30 turns into 10-30 and the rest of the name survives. A
    // slash, a bare dot dot and an empty name cannot serve as the name of one file, so the whole
    // name gives way to a fixed one.
    const Case cases[] = {
        {"plain", QStringLiteral("photo.jpg"), QStringLiteral("photo.jpg")},
        {"colon becomes hyphen", QStringLiteral("10:30 notes.txt"),
         QStringLiteral("10-30 notes.txt")},
        {"slash is refused", QStringLiteral("a/b"), QStringLiteral("phone file")},
        {"dot dot is refused", QStringLiteral(".."), QStringLiteral("phone file")},
        {"empty is refused", QString(), QStringLiteral("phone file")},
        {"long names are shortened", QString(300, QLatin1Char('x')) + QStringLiteral(".jpg"),
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Item fields are, in order, id, name, folder flag, size and modification time. Here
        // only the name matters to the result.
        const FileOffer offer(model().connection(), model().runs(),
                              Item{1, c.phoneName, false, 1, {}}, model().connection().session());
        const QString promised = offer.fileName();
        if (c.promised.isEmpty()) {
            // The limit counts UTF-8 bytes, not characters. The input is 300 letters plus .jpg,
            // 304 bytes, so at least 54 must go, and they must come out of the stem because the
            // ending has to survive.
            EXPECT_LE(promised.toUtf8().size(), 250);
            EXPECT_TRUE(promised.endsWith(QStringLiteral(".jpg")));
        } else {
            EXPECT_EQ(promised, c.promised);
        }
    }
}

TEST_F(DragTest, OffersTheContentTypeOfEachRow) {
    struct Case {
        QString name;
        bool folder;
        QString type;
    };
    // A folder is typed by its flag, whatever its name. An unknown extension and a missing one
    // both fall back to the general binary type, so a row is not left without a type.
    const Case cases[] = {
        {QStringLiteral("photo.jpg"), false, QStringLiteral("image/jpeg")},
        {QStringLiteral("DCIM"), true, QStringLiteral("inode/directory")},
        {QStringLiteral("data.qqzzx"), false, QStringLiteral("application/octet-stream")},
        {QStringLiteral("README"), false, QStringLiteral("application/octet-stream")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(FileOffer(model().connection(), model().runs(), Item{1, c.name, c.folder, 0, {}},
                            model().connection().session())
                      .type(),
                  c.type);
    }
}

// The file name in the target's address decides what is written, not the name on the phone:
// photo.jpg arrives as chosen name.jpg.
TEST_F(DragTest, DirectSaveWritesExactlyWhereTheTargetSays) {
    plugIn();
    phone->addFile(QStringLiteral("photo.jpg"), "jpeg bytes");
    const Item item = *phone->find(QStringLiteral("photo.jpg"));
    const QString target = folder(QStringLiteral("Desktop"));
    OfferData data(
        {FileOffer(model().connection(), model().runs(), item, model().connection().session())});

    const QString file = QDir(target).filePath(QStringLiteral("chosen name.jpg"));
    // The one-letter answers are those of the X Direct Save protocol: S for success, F for a
    // location this side cannot write, E for an error. Since the copy has not started yet, S here
    // means that the request was taken on, and a later failure can only show in the notice.
    EXPECT_EQ(data.saveTo(QUrl::fromLocalFile(file).toString()), QByteArray("S"));
    // The write is deferred: the target's request returns before the copy starts.
    EXPECT_TRUE(model().runs().jobs().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file));
    settle();
    EXPECT_EQ(readFile(file), QByteArray("jpeg bytes"));
    EXPECT_FALSE(model().runs().problem()) << model().runs().notice().toStdString();
}

TEST_F(DragTest, DirectSaveRefusesLocationsItCannotWrite) {
    plugIn();
    phone->addFile(QStringLiteral("photo.jpg"), "jpeg bytes");
    const Item item = *phone->find(QStringLiteral("photo.jpg"));
    OfferData data(
        {FileOffer(model().connection(), model().runs(), item, model().connection().session())});
    const QString target = folder(QStringLiteral("Desktop"));
    // Nothing in this test creates the folder gone, so the file's parent is missing and there is
    // no place to write to.
    const QString missing = dir.filePath(QStringLiteral("gone/photo.jpg"));

    struct Case {
        const char* name;
        QString uri;
    };
    // Each address fails for a different reason: the scheme, the host, the parent folder, the
    // absent file name, and a plain name that is no address at all. The other machine's path does
    // exist here, so only the host can be the cause of that refusal.
    const Case cases[] = {
        {"web address", QStringLiteral("https://example.org/photo.jpg")},
        {"another machine",
         QStringLiteral("file://elsewhere.invalid") + target + QStringLiteral("/photo.jpg")},
        {"missing folder", QUrl::fromLocalFile(missing).toString()},
        {"no file name", QUrl::fromLocalFile(target + QStringLiteral("/")).toString()},
        {"not a location", QStringLiteral("photo.jpg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(data.saveTo(c.uri), QByteArray("F"));
    }
    // An accepted write would run only on a later turn of the event loop. Checking the folder
    // without settling first would pass even if one of the five requests had been queued.
    settle();
    EXPECT_TRUE(QDir(target).isEmpty());
    EXPECT_EQ(phone->receives(), 0);

    // Two ways of naming this machine are accepted.
    EXPECT_EQ(data.saveTo(QStringLiteral("file://localhost") + target + QStringLiteral("/a.jpg")),
              QByteArray("S"));
    // The same OfferData is used after five refusals, so a refused request does not use up the
    // offer.
    settle();
    EXPECT_EQ(readFile(QDir(target).filePath(QStringLiteral("a.jpg"))), QByteArray("jpeg bytes"));
}

// The clash does not show in the immediate answer, which is still S. It is reported after the
// deferred copy was tried, through the problem flag and the notice, and the file on disk keeps its
// own bytes.
TEST_F(DragTest, DirectSaveOntoAnExistingFileKeepsIt) {
    plugIn();
    phone->addFile(QStringLiteral("photo.jpg"), "from the phone");
    const Item item = *phone->find(QStringLiteral("photo.jpg"));
    const QString target = folder(QStringLiteral("Desktop"));
    const QString file = QDir(target).filePath(QStringLiteral("photo.jpg"));
    // The two sides hold different text, so the final read tells which of them survived.
    writeFile(file, "mine");
    OfferData data(
        {FileOffer(model().connection(), model().runs(), item, model().connection().session())});

    EXPECT_EQ(data.saveTo(QUrl::fromLocalFile(file).toString()), QByteArray("S"));
    settle();
    EXPECT_EQ(readFile(file), QByteArray("mine"));
    EXPECT_TRUE(model().runs().problem());
    EXPECT_EQ(
        model().runs().notice(),
        QStringLiteral("That name already exists. Use Save to computer to keep both copies."));
}

// What the staging folder still holds.
QStringList stagedLeft() {
    QStringList left;
    // Looks at files on every level, hidden ones included, so that a partial copy under a hidden
    // name would be seen too. Folders are not listed, which means an empty staging folder goes
    // unnoticed here; stagingFolders() is the one that shows it. A root that does not exist gives
    // an empty list.
    QDirIterator walk(OfferData::stagingRoot(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        left << walk.next();
    return left;
}

TEST_F(DragTest, ADragFromAnEarlierConnectionAsksToReconnectInTheNotice) {
    next->addFile(QStringLiteral("photo.jpg"), "bytes");
    plugIn();
    phone->addFile(QStringLiteral("photo.jpg"), "bytes");
    const Item item = *phone->find(QStringLiteral("photo.jpg"));
    // Keeps the first connection's id, because reconnecting gives the connection a new one. The
    // assertion below makes sure that the test really works with two different sessions.
    const QUuid before = model().connection().session();
    reconnect();
    ASSERT_NE(model().connection().session(), before);
    const QString file = QDir(folder(QStringLiteral("Desktop"))).filePath(QStringLiteral("p.jpg"));

    struct Case {
        const char* name;
        std::function<void(const OfferData&)> ask;
    };
    // The two ways of asking refuse in their own form: Direct Save answers E, while the uri-list
    // comes back empty. Both have to end in the same notice, which is the only place where the
    // user learns what to do.
    const Case cases[] = {
        {"Direct Save",
         [&](const OfferData& data) {
             EXPECT_EQ(data.saveTo(QUrl::fromLocalFile(file).toString()), QByteArray("E"));
         }},
        {"uri-list",
         [&](const OfferData& data) {
             EXPECT_TRUE(data.data(QStringLiteral("text/uri-list")).isEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the notice checked below was written by this case and not left
        // over from the one before.
        model().runs().setNotice(QString());
        model().runs().setProblem(false);
        // The offer carries the earlier session's id while the connection already has a new one,
        // just as a drag begun before a reconnect would.
        OfferData data({FileOffer(model().connection(), model().runs(), item, before)});
        c.ask(data);
        settle();
        EXPECT_TRUE(model().runs().problem());
        EXPECT_EQ(model().runs().notice(), QStringLiteral("Reconnect the phone and try again."));
        EXPECT_EQ(phone->receives(), 0);
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_TRUE(stagedLeft().isEmpty()) << stagedLeft().join(u' ').toStdString();
    }

    // A write queued just before the reconnect is refused when it runs, and says so too.
    model().runs().setNotice(QString());
    // The outer optional tells whether the callback ran at all, the inner one whether it brought
    // an error. With a single level, a write that never ended would look the same as one that
    // succeeded.
    std::optional<std::optional<QString>> outcome;
    FileOffer(model().connection(), model().runs(), item, before)
        .write(file, [&](const std::optional<QString>& error) { outcome = error; });
    EXPECT_FALSE(outcome.has_value()) << "the write waits for the event loop";
    // The callback stores into a local variable by reference, so it must have run before the test
    // returns.
    settle();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->value_or(QString()), QStringLiteral("Reconnect the phone and try again."));
    EXPECT_EQ(model().runs().notice(), QStringLiteral("Reconnect the phone and try again."));
    EXPECT_FALSE(QFileInfo::exists(file));
}

// The names a:b.txt and a-b.txt both promise a-b.txt, as a colon turns into a hyphen. Both URLs
// end in that same name yet lead to different contents, so each row needs a folder of its own; in
// a shared one the second copy would collide with the first.
TEST_F(DragTest, UriListStagesEveryRowUnderItsPromisedName) {
    plugIn();
    phone->addFile(QStringLiteral("a:b.txt"), "first");
    phone->addFile(QStringLiteral("a-b.txt"), "second");
    const quint32 album = phone->addFolder(QStringLiteral("Album"));
    phone->addFile(QStringLiteral("inside.jpg"), "third", album);
    // The order counts: the URLs come back in the order of the offers and are checked by index
    // below.
    QList<FileOffer> offers;
    for (const QString& name :
         {QStringLiteral("a:b.txt"), QStringLiteral("a-b.txt"), QStringLiteral("Album")})
        offers << FileOffer(model().connection(), model().runs(), *phone->find(name),
                            model().connection().session());
    OfferData data(offers);

    // Several rows: only the uri-list is offered, Direct Save names a single file.
    EXPECT_EQ(data.formats(), QStringList{QStringLiteral("text/uri-list")});
    EXPECT_EQ(phone->receives(), 0) << "nothing is copied before the target asks";
    // With no drag under way this call makes the copies and returns once they are on disk. The
    // files are therefore read right after it, without settling first.
    const QList<QUrl> urls = data.urls();
    ASSERT_EQ(urls.size(), 3);
    EXPECT_EQ(QFileInfo(urls[0].toLocalFile()).fileName(), QStringLiteral("a-b.txt"));
    EXPECT_EQ(QFileInfo(urls[1].toLocalFile()).fileName(), QStringLiteral("a-b.txt"));
    EXPECT_EQ(readFile(urls[0].toLocalFile()), QByteArray("first"));
    EXPECT_EQ(readFile(urls[1].toLocalFile()), QByteArray("second"));
    EXPECT_EQ(readFile(urls[2].toLocalFile() + QStringLiteral("/inside.jpg")), QByteArray("third"));
    for (const QUrl& url : urls)
        EXPECT_TRUE(url.toLocalFile().startsWith(OfferData::stagingRoot()));

    // One run for the whole drag; the notice says what was copied and for what, never the
    // staging folder's name, and offers no folder to show.
    settle();
    EXPECT_FALSE(model().runs().problem());
    // The contents are 5, 6 and 5 bytes long, 16 in all. Album itself is not counted, only the
    // file inside it, which gives 3 files.
    EXPECT_EQ(model().runs().notice(),
              QStringLiteral("3 files copied   \u00B7   16 bytes   \u00B7   "
                             "Copied for the drop"));
    EXPECT_FALSE(model().runs().lastSave().has_value());

    // Asking again reuses the copies instead of reading the phone again.
    const int receives = phone->receives();
    EXPECT_EQ(data.urls(), urls);
    EXPECT_EQ(phone->receives(), receives);

    // The next drag's copies replace these.
    OfferData again({offers[1]});
    const QList<QUrl> second = again.urls();
    ASSERT_EQ(second.size(), 1);
    // One file is left in the whole staging tree. The first drag's three copies are gone although
    // its OfferData still exists, so the URLs it handed out no longer lead anywhere.
    EXPECT_EQ(stagedLeft(), QStringList{second[0].toLocalFile()});
}

// It is all or nothing: a list holding only good.txt would look complete to the target. One
// failing row therefore empties the list and also removes whatever was staged for the others.
TEST_F(DragTest, UriListOffersNothingWhenARowFails) {
    plugIn();
    phone->addFile(QStringLiteral("good.txt"), "good");
    phone->addFile(QStringLiteral("bad.txt"), "bad");
    // The fault is bound to the receive call and to this name, so it does not touch good.txt. Its
    // sentence is what must reach the notice unchanged.
    phone->inject({.call = TestPhone::Call::receive,
                   .name = QStringLiteral("bad.txt"),
                   .sentence = QStringLiteral("The phone stopped answering.")});
    OfferData data(
        {FileOffer(model().connection(), model().runs(), *phone->find(QStringLiteral("good.txt")),
                   model().connection().session()),
         FileOffer(model().connection(), model().runs(), *phone->find(QStringLiteral("bad.txt")),
                   model().connection().session())});
    EXPECT_TRUE(data.urls().isEmpty());
    settle();
    EXPECT_TRUE(model().runs().problem());
    EXPECT_EQ(model().runs().notice(), QStringLiteral("The phone stopped answering."));
    EXPECT_TRUE(stagedLeft().isEmpty()) << stagedLeft().join(u' ').toStdString();
}

// The target is blocked while urls() waits for the copy, so the wait has a limit. When that runs
// out, the list is empty, the job is told to stop and the staging folder is cleared.
TEST_F(DragTest, ACopyTheTargetCannotWaitForIsGivenUpAndLeavesNothing) {
    plugIn();
    phone->addFile(QStringLiteral("film.mp4"), QByteArray(300000, 'f'));
    // Static, so it holds for every OfferData until it is set back to the standard value further
    // down.
    OfferData::setPatience(std::chrono::milliseconds(50));
    OfferData data(
        {FileOffer(model().connection(), model().runs(), *phone->find(QStringLiteral("film.mp4")),
                   model().connection().session())});
    // The lane is busy elsewhere, as it is with a large file, so the copy cannot end in time.
    gate.close(lane());
    EXPECT_TRUE(data.urls().isEmpty());
    // Giving up only marks the job as stopped. It stays in the list for as long as the lane holds
    // it, and leaves once the gate is open and the lane can finish.
    ASSERT_EQ(model().runs().jobs().size(), 1);
    EXPECT_TRUE(model().runs().jobs().constFirst()->stopped());
    gate.open();
    settle();

    EXPECT_TRUE(model().runs().jobs().isEmpty());
    EXPECT_TRUE(model().runs().problem());
    EXPECT_EQ(model().runs().notice(),
              QStringLiteral("The drop target could not wait for this copy. Use Save as\u2026 "
                             "instead."));
    EXPECT_TRUE(model().runs().refusal()) << "reconnecting would not make the target wait";
    EXPECT_FALSE(model().runs().lastSave().has_value());
    // Lists folders as well as files, so even an empty folder left from the drag would fail this
    // check.
    EXPECT_TRUE(QDir(OfferData::stagingRoot())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());

    // The same row can be dragged again at once.
    OfferData::setPatience(OfferData::standardPatience);
    // Built from the offers of the drag that was given up, which shows that giving up ends the
    // copy but leaves the offers usable.
    OfferData again(data.offers());
    EXPECT_EQ(again.urls().size(), 1);
}

// Holds the left button down on a window, as a drag out of the table does until the drop.
class HeldButton {
public:
    // The press goes to a window of its own that is really shown, so that
    // QGuiApplication::mouseButtons() reports the left button as held. The position must lie
    // inside the 100 by 100 window.
    HeldButton() {
        window_.resize(100, 100);
        window_.show();
        QTest::mousePress(&window_, Qt::LeftButton, {}, QPoint(10, 10));
    }
    // The button state belongs to the application, not to this window. Without a release here it
    // would stay down for the next case or the next test.
    ~HeldButton() { release(); }
    void release() {
        // Tests release the button themselves and the destructor calls this again, so a second
        // call must do nothing.
        if (QGuiApplication::mouseButtons() & Qt::LeftButton)
            QTest::mouseRelease(&window_, Qt::LeftButton, {}, QPoint(10, 10));
    }

private:
    QWidget window_;
};

// Names directly below the staging root, both files and folders, hidden ones included and in
// QDir's default order by name. It does not look deeper, which is what stagedLeft() is for.
QStringList stagingFolders() {
    return QDir(OfferData::stagingRoot())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A target that asks for the uri-list while the pointer only hovers learns where the copies will
// be; the copy starts once the button is released over it, and not before.
TEST_F(DragTest, NothingIsReadFromThePhoneBeforeTheDrop) {
    plugIn();
    phone->addFile(QStringLiteral("photo.jpg"), "jpeg-bytes");
    OfferData data(
        {FileOffer(model().connection(), model().runs(), *phone->find(QStringLiteral("photo.jpg")),
                   model().connection().session())});
    HeldButton button;
    ASSERT_TRUE(QGuiApplication::mouseButtons() & Qt::LeftButton);
    // Between begin() and end() a held button means that the pointer still hovers, and a released
    // one means the drop. The tests above never call begin() and get their copies at the first
    // request.
    data.begin();

    const QList<QUrl> promised = data.urls();
    ASSERT_EQ(promised.size(), 1);
    EXPECT_EQ(QFileInfo(promised[0].toLocalFile()).fileName(), QStringLiteral("photo.jpg"));
    EXPECT_TRUE(promised[0].toLocalFile().startsWith(OfferData::stagingRoot()));
    // The path is fixed before anything exists there, so the same address can be given now and
    // again after the drop.
    EXPECT_FALSE(QFileInfo::exists(promised[0].toLocalFile()));
    // Asked again while hovering, as targets do on every move: still nothing.
    EXPECT_EQ(data.urls(), promised);
    settle();
    EXPECT_EQ(phone->receives(), 0);
    EXPECT_TRUE(model().runs().jobs().isEmpty());
    EXPECT_TRUE(model().runs().notice().isEmpty());

    // The drop: the target asks before the drag's own loop has returned.
    button.release();
    const QList<QUrl> staged = data.urls();
    // A target may keep the address it got while hovering, so the copies have to land exactly
    // there.
    ASSERT_EQ(staged, promised);
    EXPECT_EQ(readFile(staged[0].toLocalFile()), QByteArray("jpeg-bytes"));
    // Ending with a copy action keeps the staged files and their URLs. Ending with IgnoreAction,
    // as the next test does, empties the list.
    data.end(Qt::CopyAction);
    EXPECT_EQ(data.urls(), staged);
    settle();
    // Four calls of urls(), two while hovering, one at the drop and one after the end, cost a
    // single read of the phone.
    EXPECT_EQ(phone->receives(), 1);
    EXPECT_TRUE(model().runs().notice().endsWith(QStringLiteral("Copied for the drop")))
        << model().runs().notice().toStdString();
}

TEST_F(DragTest, ACancelledDragCopiesNothingAndSaysNothing) {
    plugIn();
    phone->addFile(QStringLiteral("film.mp4"), QByteArray(3000, 'f'));
    const Item film = *phone->find(QStringLiteral("film.mp4"));
    struct Case {
        const char* what;
        bool askedWhileHovering;
        bool reconnected;
    };
    const Case cases[] = {
        {"asked while hovering, then Escape", true, false},
        {"never asked", false, false},
        {"from an earlier connection, asked while hovering", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before a possible reconnect, so in the third case the offer's session is already
        // out of date when the drag begins.
        const QUuid session = model().connection().session();
        if (c.reconnected)
            reconnect();
        OfferData data({FileOffer(model().connection(), model().runs(), film, session)});
        HeldButton button;
        data.begin();
        if (c.askedWhileHovering) {
            // An offer from an earlier session promises nothing, hence 0 instead of 1. Unlike a
            // real drop it also leaves no notice, since merely passing over a target should not
            // raise a complaint.
            EXPECT_EQ(data.urls().size(), c.reconnected ? 0 : 1);
        }
        // The drag ends as ignored while the button is still down, as it does with Escape. The
        // release that follows must then not be taken for a drop.
        data.end(Qt::IgnoreAction);
        button.release();
        // A target that still asks after the drag was cancelled gets nothing.
        EXPECT_TRUE(data.urls().isEmpty());
        settle();
        EXPECT_EQ(phone->receives(), 0);
        EXPECT_TRUE(model().runs().notice().isEmpty()) << model().runs().notice().toStdString();
        EXPECT_FALSE(model().runs().problem());
        // Asks for folders and not just files, as the promise made while hovering must not leave
        // even an empty folder behind.
        EXPECT_TRUE(stagingFolders().isEmpty()) << stagingFolders().join(u' ').toStdString();
    }
}

TEST_F(DragTest, StagingLeftByAKilledRunIsSweptAtTheStart) {
    const QString root = OfferData::stagingRoot();
    // One file lies directly in a row's folder and the other one level deeper in Album, so the
    // sweep has to remove whole trees.
    writeFile(root + QStringLiteral("/drag-a1b2c3/0/photo.jpg"), "left");
    writeFile(root + QStringLiteral("/drag-d4e5f6/0/Album/inside.jpg"), "left");
    // Only the staging folders' own pattern goes.
    writeFile(root + QStringLiteral("/notes.txt"), "mine");
    // The name begins with drag but has no hyphen after it. A sweep that matched on the first four
    // letters alone would take this folder too.
    QDir().mkpath(root + QStringLiteral("/dragged"));

    OfferData::sweepStaging();
    EXPECT_EQ(stagingFolders(),
              (QStringList{QStringLiteral("dragged"), QStringLiteral("notes.txt")}));

    // Nothing to sweep is no failure.
    QDir(root).removeRecursively();
    OfferData::sweepStaging();
    // The sweep does not create the root either when it is missing.
    EXPECT_FALSE(QFileInfo::exists(root));
}

// Despite its name, draggedURLs returns plain local paths as strings, in the order of the URLs.
TEST_F(DragTest, DraggedUrlsAreLocalFilesOnly) {
    const QString a = localFile(QStringLiteral("a.txt"));
    const QString b = localFile(QStringLiteral("b.txt"));
    std::unique_ptr<QMimeData> files(filesData({a, b}));
    EXPECT_EQ(draggedURLs(files.get()), (QStringList{a, b}));

    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://example.org/page"))});
    EXPECT_TRUE(draggedURLs(&link).isEmpty());

    // The text is a valid path to an existing file, yet only URLs count as dragged files. Null
    // data is answered with an empty list as well.
    QMimeData clipping;
    clipping.setText(a);
    EXPECT_TRUE(draggedURLs(&clipping).isEmpty());
    EXPECT_TRUE(draggedURLs(nullptr).isEmpty());

    // Ferrily's own rows are never read back as drops: that would copy them off the phone.
    OfferData own({});
    EXPECT_TRUE(draggedURLs(&own).isEmpty());
}

class DropZoneTest : public ViewTest {
protected:
    // Sends an enter and then a leave event, and returns whether the enter was accepted. The
    // highlight is read between the two because the leave has to clear it. The helper also checks
    // that highlight and acceptance agree, so callers need to look only at the returned value.
    bool hoverAccepted(DropZone::Target& zone, QMimeData* data) {
        // The event merely borrows the data; the caller keeps ownership of it.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&zone, &enter);
        const bool accepted = enter.isAccepted();
        const bool lit = zone.highlighted();
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&zone, &leave);
        EXPECT_FALSE(zone.highlighted());
        EXPECT_EQ(lit, accepted);
        return accepted;
    }
};

// Changes one condition at a time: a config, a connected phone, local files, the active flag and
// an idle lane. A hover is accepted only when all of them hold.
TEST_F(DropZoneTest, HighlightsOnlyForLocalFilesWhileAPhoneIsIdle) {
    DropZone::Target zone;
    zone.resize(100, 30);
    std::unique_ptr<QMimeData> files(filesData({localFile(QStringLiteral("a.txt"))}));
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://example.org/"))});

    EXPECT_FALSE(hoverAccepted(zone, files.get())) << "no config yet";
    // The fields are the connection, the runs, an optional place to send to, the active flag and
    // the action for a click.
    zone.setConfig(
        DropZone{&model().connection(), &model().runs(), Place(Place::download), true, {}});
    EXPECT_FALSE(hoverAccepted(zone, files.get())) << "no phone";

    plugIn();
    EXPECT_TRUE(hoverAccepted(zone, files.get()));
    EXPECT_FALSE(hoverAccepted(zone, &link));

    zone.setConfig(
        DropZone{&model().connection(), &model().runs(), Place(Place::download), false, {}});
    EXPECT_FALSE(hoverAccepted(zone, files.get())) << "inactive";

    // Made active again, so the refusal below can come only from the running transfer.
    zone.setConfig(
        DropZone{&model().connection(), &model().runs(), Place(Place::download), true, {}});
    phone->addFile(QStringLiteral("held.txt"), "held");
    // Closed before the save is started, otherwise the small file could be through before the
    // hover is tried. The folder pushed next is the answer that the save panel will give.
    gate.close(lane());
    panels->folders.push_back(folder(QStringLiteral("Out")));
    model().runs().chooseSave(QList<Item>{*phone->find(QStringLiteral("held.txt"))});
    ASSERT_FALSE(model().runs().jobs().isEmpty());
    EXPECT_FALSE(hoverAccepted(zone, files.get())) << "a transfer runs";
    gate.open();
    settle();
}

TEST_F(DropZoneTest, DropSendsToTheShortcutAndClickCallsItsAction) {
    plugIn();
    show({});
    // Browsing starts at the root, so finding it in Music at the end shows that the drop also
    // opened the folder it sent to.
    ASSERT_EQ(model().browsing().components(), QStringList());
    int clicks = 0;
    DropZone::Target zone;
    zone.resize(100, 30);
    zone.setConfig(DropZone{&model().connection(), &model().runs(), Place(Place::music), true,
                            [&] { ++clicks; }});

    std::unique_ptr<QMimeData> files(filesData({localFile(QStringLiteral("song.mp3"), "tune")}));
    EXPECT_TRUE(dropOn(&zone, QPoint(5, 5), files.get()));
    settle();
    const std::optional<Item> music = phone->find(QStringLiteral("Music"));
    ASSERT_TRUE(music.has_value()) << "the shortcut's folder is made when missing";
    const std::optional<Item> song = phone->find(QStringLiteral("song.mp3"), music->id);
    ASSERT_TRUE(song.has_value());
    EXPECT_EQ(phone->bytes(song->id), QByteArray("tune"));
    EXPECT_EQ(model().browsing().components(), QStringList{QStringLiteral("Music")});

    // The count of exactly 1 also shows that the drop before it did not set off the click action.
    QTest::mouseClick(&zone, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(DropZoneTest, DropOnTheEmptyPaneSendsIntoTheShownFolder) {
    next->addFolder(QStringLiteral("Empty"));
    plugIn();
    show({QStringLiteral("Empty")});
    DropZone::Target zone;
    // Without a place the zone has no target of its own, and the drop goes to the folder that the
    // browser shows.
    zone.setConfig(DropZone{&model().connection(), &model().runs(), std::nullopt, true, {}});
    std::unique_ptr<QMimeData> files(filesData({localFile(QStringLiteral("n.txt"), "note")}));
    EXPECT_TRUE(dropOn(&zone, QPoint(1, 1), files.get()));
    settle();
    const Item empty = *phone->find(QStringLiteral("Empty"));
    EXPECT_TRUE(phone->find(QStringLiteral("n.txt"), empty.id).has_value());
    // The lookup without a parent id must find nothing: the file went into Empty and not to the
    // root as well.
    EXPECT_FALSE(phone->find(QStringLiteral("n.txt")).has_value());
}

} // namespace
} // namespace ferrily::test
