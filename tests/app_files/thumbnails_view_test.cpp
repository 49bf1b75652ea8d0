// Thumbnails, the icon view and the preview in the real file pane offscreen, with the real
// libmtp on the virtual phone.
#include "app/files/browser_table.h"
#include "app/files/files.h"
#include "app/files/icon_view.h"
#include "app/files/preview.h"
#include "app/files/thumbnail_images.h"
#include "model/model.h"
#include "model/settings.h"
#include "phone/mtp_phone.h"
#include "phone/plug_listener.h"
#include "phone/usb_bus.h"
#include "tests/rig/thumbnails.h"
#include "tests/rig/virtual_phone.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace ferrily;

namespace {

constexpr std::uint16_t getThumb = 0x100A;

// A real JPEG of one colour, small enough for the virtual phone to hand out as its thumbnail.
std::string jpeg(int shade, int width = 64, int height = 48) {
    QImage image(width, height, QImage::Format_RGB32);
    // The remainder keeps the red value within 0 to 255: photo 299 passes 299 × 7 = 2093, which
    // becomes 45.
    image.fill(QColor(shade % 256, 80, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes.toStdString();
}

// The start of a JPEG whose frame claims 60,000 × 60,000 pixels.
std::string hugeClaim() {
    const unsigned char bytes[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xEA,
                                   0x60, 0xEA, 0x60, 0x03, 0x01, 0x22, 0x00, 0x02,
                                   0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xD9};
    // The length is passed explicitly because the array holds zero bytes, at which a plain C
    // string would end.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Pads to four digits, so 7 gives IMG_0007.jpg and sorting by name agrees with sorting by number.
QString photoName(int i) {
    return QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
}

class ThumbnailsView : public ::testing::Test {
protected:
    // Settings and thumbnail cache both live in the test's temporary folder. A cache shared
    // between tests would answer some requests without the phone and spoil the counts of
    // thumbReads().
    ThumbnailsView()
        : settings(home.filePath(QStringLiteral("settings.ini")))
        , model(
              settings, USBBus::current(),
              [](const USBLink& link, bool recover) -> std::unique_ptr<Phone> {
                  return MTPPhone::openPhone(link, recover);
              },
              [](std::function<void()> changed) -> std::shared_ptr<void> {
                  return std::make_shared<PlugListener>(std::move(changed));
              }) {
        model.thumbnails().setCacheFolder(home.filePath(QStringLiteral("cache")));
    }

    // The window goes first because it works on the model. Members are destroyed in reverse order,
    // so the rig goes before the model; the connection must be stopped and its lane quiet by then,
    // or work still running would reach for a phone that is gone.
    ~ThumbnailsView() override {
        files.reset();
        model.connection().stop();
        test::settle(model.lane());
    }

    // A phone with photos in DCIM/Camera and a text file in Download, the pane on screen.
    void start(int photos, std::map<std::string, std::string> more = {}) {
        rig::PhoneOptions options;
        for (int i = 0; i < photos; ++i)
            options.files["DCIM/Camera/" + photoName(i).toStdString()] = jpeg(i * 7);
        options.files["Download/notes.txt"] = "notes";
        // Applied last, so an entry with the path of a standard photo replaces it.
        for (auto& [path, bytes] : more)
            options.files[path] = bytes;
        phone = &rig.plug(options);
        // The baseline is taken before the connection starts, so no read made for this test can
        // slip under it.
        thumbsBefore = static_cast<int>(rig.requests(getThumb));
        model.connection().start();
        ASSERT_TRUE(test::waitUntil(
            [&] { return model.connection().info() && !model.browsing().loading(); }, 30000));
        // The window is built once the first folder has loaded. Its fixed size bounds how many
        // rows fit, which the tests that count reads depend on.
        files = std::make_unique<Files>(model);
        files->resize(900, 600);
        files->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(files.get()));
    }

    // GetThumb requests this test made (the rig counts them per process).
    int thumbReads() const { return static_cast<int>(rig.requests(getThumb)) - thumbsBefore; }

    std::filesystem::path phoneDir() const { return phone->storage().parent_path(); }

    void openCamera() {
        // Waiting for loading to end is not enough, since the folder shown before is also a
        // finished load; the path has to be Camera as well.
        model.browsing().browse(std::nullopt, Place::camera, false, false);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return !model.browsing().loading() &&
                       model.browsing().components() ==
                           QStringList({QStringLiteral("DCIM"), QStringLiteral("Camera")});
            },
            20000));
    }

    PictureViews& views() { return *files->pictures(); }
    ThumbnailImages& images() { return views().images(); }

    // Waits until every row on screen shows its thumbnail, or times out.
    bool thumbnailsOnScreen(int timeoutMs = 15000) {
        return test::waitUntil(
            [&] {
                // No rows on screen counts as not ready. Otherwise the loop below would find
                // nothing missing and report success before the view had laid anything out.
                const QList<Item> shown = views().onScreen();
                if (shown.isEmpty())
                    return false;
                for (const Item& item : shown) {
                    // Items that cannot have a picture are passed over, so a text file on screen
                    // does not hold the wait up until it times out.
                    if (Thumbnails::pictured(item) && images().pixmap(item).isNull())
                        return false;
                }
                return true;
            },
            timeoutMs);
    }

    // Lets thumbnail work settle: nothing queued, the lane quiet, pending decodings taken in.
    void quiet() {
        // An empty queue alone would miss the read in flight, and an idle lane alone would miss
        // what is queued. The short wait then lets results reach the window's event loop before
        // the decodings are collected.
        test::waitUntil([&] { return model.thumbnails().queued() == 0 && model.lane().idle(); },
                        10000);
        QTest::qWait(150);
        images().settle();
        test::settle(model.lane());
    }

    // Null when no row has the name. The pointer is good only as long as the model keeps those
    // rows, so look the item up again after browsing elsewhere.
    const Item* row(const QString& name) {
        for (const Item& item : model.browsing().rows()) {
            if (item.name == name)
                return &item;
        }
        return nullptr;
    }

    // What the name cell draws for an item: its thumbnail or its type's icon.
    bool drawsThumbnail(const Item& item) {
        // Asks the list's model even when the icon view is showing.
        FileList& rows = files->table()->rows();
        for (int i = 0; i < rows.rowCount(); ++i) {
            if (rows.item(i)->id == item.id) {
                const QIcon drawn =
                    rows.data(rows.index(i, FileList::name), Qt::DecorationRole).value<QIcon>();
                // Three conditions: the icon is not the type's own, it is not empty, and its size
                // is that of the decoded thumbnail. An unrelated picture would pass the first two.
                return drawn.cacheKey() != FileList::icon(item).cacheKey() && !drawn.isNull() &&
                       drawn.availableSizes().value(0) == images().pixmap(item).size();
            }
        }
        // A missing row is reported as a failure, since a plain false would satisfy the tests that
        // expect no thumbnail.
        ADD_FAILURE() << "no row for " << item.name.toStdString();
        return false;
    }

    // Declared first, so it is destroyed last: the settings file and the cache lie inside it. The
    // settings in turn come before the model that is built on them.
    QTemporaryDir home;
    Settings settings;
    Model model;
    rig::VirtualRig rig;
    // Points at the phone the rig holds; null until start() has plugged it in.
    rig::VirtualPhone* phone = nullptr;
    int thumbsBefore = 0;
    std::unique_ptr<Files> files;
};

TEST_F(ThumbnailsView, OnlyTheRowsOnScreenAreAskedForAndScrollingBringsTheNext) {
    start(300);
    openCamera();
    ASSERT_TRUE(views().icons()) << "a camera folder opens as icons";
    ASSERT_TRUE(thumbnailsOnScreen());
    // Counting has to wait until nothing is on its way, or a late read would make the exact
    // comparison below fail now and then.
    quiet();
    const QList<Item> first = views().onScreen();
    ASSERT_FALSE(first.isEmpty());
    // With fewer than 150 of 300 photos showing, two screenfuls cannot cover the folder, which is
    // what gives the later limits their meaning.
    ASSERT_LT(first.size(), 150);
    EXPECT_EQ(thumbReads(), first.size()) << "one read per photo on screen, no more";
    for (const Item& item : first)
        EXPECT_TRUE(drawsThumbnail(item)) << item.name.toStdString();

    // Jumps straight to the end. The rows in between are passed over without being read, so the
    // total stays within the two screenfuls.
    QScrollBar* bar = files->pictures()->grid()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(thumbnailsOnScreen());
    quiet();
    const QList<Item> last = views().onScreen();
    EXPECT_EQ(last.last().name, photoName(0)) << "newest first: the oldest is last";
    EXPECT_LE(thumbReads(), first.size() + last.size());
    EXPECT_LT(thumbReads(), 300);

    // In the list the same thumbnails stand in for the icons, and the text file keeps its own.
    views().setIcons(false);
    // Back to the top, so that the rows checked are the first ones of the list.
    files->table()->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(thumbnailsOnScreen());
    const QList<Item> listed = views().onScreen();
    EXPECT_TRUE(drawsThumbnail(listed.first()));
}

TEST_F(ThumbnailsView, WhatWasStillWantedIsDroppedWhenTheFolderChanges) {
    start(120);
    // Set before the folder opens, so that every read takes 150 ms and most of the screenful is
    // still queued when the folder changes.
    rig::writeThumbKnobs(phoneDir(), {.none = false, .delayMicros = 150'000});
    openCamera();
    ASSERT_TRUE(test::waitUntil([&] { return thumbReads() >= 1; }, 10000));
    const int onScreen = static_cast<int>(views().onScreen().size());
    // At least six photos at 150 ms each would need 900 ms. With only one or two on screen, the
    // limit of two reads would hold even if nothing were dropped.
    ASSERT_GT(onScreen, 5);
    model.browsing().up();
    quiet();
    // Longer than two delayed reads, 300 ms, so a request that survived the change would have time
    // to show up in the count.
    QTest::qWait(400);
    EXPECT_LE(thumbReads(), 2) << "the read in flight, and none after it";
    EXPECT_EQ(model.thumbnails().queued(), 0);
}

TEST_F(ThumbnailsView, ASaveStartedWhileThumbnailsLoadStartsAtOnce) {
    start(120);
    // The folder exists and is set as the destination beforehand, so the save has somewhere to go
    // without asking.
    QDir().mkpath(home.filePath(QStringLiteral("Received")));
    model.preferences().setDestination(home.filePath(QStringLiteral("Received")));
    rig::writeThumbKnobs(phoneDir(), {.none = false, .delayMicros = 100'000});
    openCamera();
    // Two reads show that loading is well under way, with more of the screenful still to come.
    ASSERT_TRUE(test::waitUntil([&] { return thumbReads() >= 2; }, 10000));
    const Item* chosen = row(photoName(7));
    ASSERT_NE(chosen, nullptr);
    model.browsing().setSelected({chosen->id});
    // Taken just before the save. If 2 reads were counted here, at most 3 may be counted when it
    // is done; a save that queued behind the thumbnails would let many more through.
    const int before = thumbReads();
    model.runs().saveSelection();
    ASSERT_FALSE(model.runs().jobs().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return model.runs().jobs().isEmpty(); }, 20000));
    EXPECT_LE(thumbReads() - before, 1) << "only the read already on its way went first";
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("Received/")) + photoName(7)));
    EXPECT_FALSE(model.runs().problem()) << model.runs().notice().toStdString();
    // And the thumbnails go on afterwards.
    EXPECT_TRUE(thumbnailsOnScreen());
}

TEST_F(ThumbnailsView, ACameraFolderOpensAsIconsAndTheChoiceIsKeptPerFolder) {
    start(3);
    EXPECT_FALSE(views().icons()) << "Download opens as a list";
    openCamera();
    EXPECT_TRUE(views().icons());
    EXPECT_TRUE(views().iconsAction()->isChecked());
    EXPECT_TRUE(files->findChild<QToolButton*>(QStringLiteral("iconsButton"))->isChecked());

    // The toolbar button, as the user clicks it.
    files->findChild<QToolButton*>(QStringLiteral("iconsButton"))->click();
    EXPECT_FALSE(views().icons());
    EXPECT_TRUE(files->table()->isVisible());
    EXPECT_EQ(settings.iconView(QStringLiteral("DCIM/Camera")), false);

    // The root gets the opposite choice from Camera, so one setting shared by all folders could
    // not pass both this part and the return to Camera.
    model.browsing().browse(QList<Item>{Item::root}, std::nullopt, false, false);
    ASSERT_TRUE(test::waitUntil([&] { return !model.browsing().loading(); }, 10000));
    EXPECT_FALSE(views().icons());
    views().iconsAction()->trigger();
    EXPECT_TRUE(views().icons()) << "the menu's choice, for the root this time";
    EXPECT_EQ(settings.iconView(QString()), true);

    openCamera();
    EXPECT_FALSE(views().icons()) << "the user's choice for Camera outlasts the default";

    // A new window reads the choices back.
    files = std::make_unique<Files>(model);
    files->show();
    EXPECT_FALSE(views().icons());
}

TEST_F(ThumbnailsView, SpacePreviewsTheSelectedPhotoAndTheArrowsMoveOn) {
    start(3, {{"DCIM/Camera/big.jpg", jpeg(9, 1200, 900)}});
    openCamera();
    views().setIcons(false);
    const Item* chosen = row(photoName(1));
    ASSERT_NE(chosen, nullptr);
    model.browsing().setSelected({chosen->id});
    files->table()->setFocus();
    QTest::keyClick(files->table(), Qt::Key_Space);
    ASSERT_NE(views().preview(), nullptr);
    Preview& preview = *views().preview();
    EXPECT_EQ(preview.item().name, photoName(1));
    // Waits for the full picture, which arrives after the preview has opened.
    ASSERT_TRUE(test::waitUntil([&] { return preview.whole(); }, 10000));

    // Newest first by date; the photos share one, so by name: big.jpg, IMG_0000 … IMG_0002.
    const QList<Item>& order = model.browsing().visible();
    // In the order above, IMG_0001 is at 2. Right goes to IMG_0002 at 3, then two Lefts pass back
    // over 2 to IMG_0000 at 1.
    const qsizetype at = order.indexOf(*chosen);
    QTest::keyClick(&preview, Qt::Key_Right);
    EXPECT_EQ(preview.item().name, order.value(at + 1).name);
    ASSERT_TRUE(test::waitUntil([&] { return preview.whole(); }, 10000));
    QTest::keyClick(&preview, Qt::Key_Left);
    QTest::keyClick(&preview, Qt::Key_Left);
    EXPECT_EQ(preview.item().name, order.value(at - 1).name);
    ASSERT_TRUE(test::waitUntil([&] { return preview.whole(); }, 10000));

    // The guarded pointer turns null when the widget is destroyed, so this shows that Escape
    // deletes the preview and does not just hide it.
    const QPointer<Preview> open(&preview);
    QTest::keyClick(&preview, Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return open.isNull(); }, 5000));

    // The menu's Preview, from the icon view.
    views().setIcons(true);
    ASSERT_TRUE(views().previewAction()->isEnabled());
    views().previewAction()->trigger();
    ASSERT_NE(views().preview(), nullptr);
    // The selection has outlived the closed preview and the change of view: the same photo opens.
    EXPECT_EQ(views().preview()->item().id, chosen->id);
}

TEST_F(ThumbnailsView, BadThumbnailsKeepThePlainIconAndAreNotAskedAgain) {
    start(1, {{"DCIM/Camera/garbage.jpg", jpeg(1)},
              {"DCIM/Camera/huge.jpg", jpeg(2)},
              {"DCIM/Camera/cut.jpg", jpeg(3)},
              {"DCIM/Camera/toobig.jpg", jpeg(4)},
              {"DCIM/Camera/clip.mp4", "not a video"}});
    // Only the thumbnails are replaced, and before the folder opens, since they are read as soon
    // as it shows. They cover text after a JPEG's first bytes, an absurd size, a picture cut off
    // after 40 bytes, and data one byte over the limit.
    rig::writeThumb(phoneDir(), "DCIM/Camera/garbage.jpg", "\xFF\xD8 no picture at all");
    rig::writeThumb(phoneDir(), "DCIM/Camera/huge.jpg", hugeClaim());
    rig::writeThumb(phoneDir(), "DCIM/Camera/cut.jpg", jpeg(5).substr(0, 40));
    rig::writeThumb(phoneDir(), "DCIM/Camera/toobig.jpg", std::string(Phone::thumbMax + 1, 'x'));
    openCamera();
    quiet();
    // The one good photo still gets its picture, so the bad ones beside it did not stop the rest.
    ASSERT_TRUE(
        test::waitUntil([&] { return !images().pixmap(*row(photoName(0))).isNull(); }, 10000));
    for (const char* name : {"garbage.jpg", "huge.jpg", "cut.jpg", "toobig.jpg", "clip.mp4"}) {
        const Item* item = row(QLatin1String(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(images().pixmap(*item).isNull()) << name;
        // Being marked as missing is what sets these apart from thumbnails that have merely not
        // arrived yet.
        EXPECT_TRUE(model.thumbnails().missing(*item)) << name;
        EXPECT_FALSE(drawsThumbnail(*item)) << name;
    }
    const int asked = thumbReads();
    // One read for each of the five bad files and one for the good photo.
    EXPECT_EQ(asked, 6);
    // Shown again: nothing bad is asked for twice.
    views().setIcons(false);
    views().setIcons(true);
    quiet();
    EXPECT_EQ(thumbReads(), asked);
}

TEST_F(ThumbnailsView, APhoneWithoutThumbnailsKeepsTheIconsAndThePaneWorks) {
    start(5);
    rig::writeThumbKnobs(phoneDir(), {.none = true});
    openCamera();
    quiet();
    // Each photo is asked for once, and the refusals are not followed by another try.
    EXPECT_EQ(thumbReads(), 5);
    for (int i = 0; i < 5; ++i) {
        const Item* photo = row(photoName(i));
        ASSERT_NE(photo, nullptr);
        EXPECT_TRUE(model.thumbnails().missing(*photo));
        EXPECT_FALSE(drawsThumbnail(*photo));
    }
    // The phone still answers at once.
    model.browsing().up();
    ASSERT_TRUE(test::waitUntil([&] { return !model.browsing().loading(); }, 5000));
    EXPECT_EQ(model.browsing().components(), QStringList{QStringLiteral("DCIM")});
}

} // namespace
