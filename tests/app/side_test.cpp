/*
 * Tests the side panel with its shortcut rows, phone name, status dot and free space line against
 * a fake phone. A test shapes the phone waiting in next, plugs it in, builds the panel and settles
 * before it reads the widgets. The panel works on the same connection, browsing, runs and
 * preferences as the model, so a click or drop is judged by what the model or the phone shows
 * afterwards, and a change of folder by which rows become current.
 */
#include "app/looks/palette.h"
#include "app/panels/side.h"
#include "tests/app_files/view_fixture.h"
#include "transfer/byte_count.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace ferrily::test {
namespace {

class SideTest : public ViewTest {
protected:
    // Left to the tests instead of SetUp(), so that each can decide whether a phone is already
    // there when the panel is made.
    void build() {
        side = std::make_unique<Side>(model().connection(), model().browsing(), model().runs(),
                                      model().preferences());
        side->resize(226, 800);
        side->show();
        settle();
    }
    PlaceRow* row(Place::Case place) const { return side->row(Place(place)); }
    // Returns a list so that two rows marked at once, or none, fail the comparison instead of
    // being overlooked.
    QStringList currentRows() const {
        QStringList current;
        for (PlaceRow* row : side->rows())
            if (row->current())
                current << row->place().rawValue();
        return current;
    }
    // A missing label fails the test but gives an empty string, because ASSERT_NE cannot be used
    // in a function that returns a value.
    QString text(const char* name) const {
        auto* label = side->findChild<QLabel*>(QLatin1String(name));
        EXPECT_NE(label, nullptr) << name;
        return label ? label->text() : QString();
    }
    QWidget* freeSpace() const { return side->findChild<QWidget*>(QStringLiteral("freeSpace")); }
    // Searches the style sheet for the colour written with its alpha: QColor(255, 159, 10) is
    // looked for as "#ffff9f0a", so the short form "#ff9f0a" would not match.
    bool dotIs(const QColor& colour) const {
        return side->findChild<QWidget*>(QStringLiteral("phoneDot"))
            ->styleSheet()
            .contains(colour.name(QColor::HexArgb));
    }

    // Has no parent widget and belongs to the fixture. As a member of the derived class it goes
    // before the base fixture's members.
    std::unique_ptr<Side> side;
};

TEST_F(SideTest, WithoutAPhoneEveryRowWaits) {
    build();
    ASSERT_EQ(side->rows().size(), 8);
    EXPECT_TRUE(currentRows().isEmpty());
    for (PlaceRow* place : side->rows()) {
        EXPECT_FALSE(place->connected());
        EXPECT_EQ(place->toolTip(), QStringLiteral("Connect your phone first"));
        EXPECT_EQ(place->zone()->toolTip(), place->toolTip());
    }
    EXPECT_EQ(text("phoneName"), QStringLiteral("Android phone"));
    EXPECT_EQ(text("phoneStatus"), QStringLiteral("Waiting for USB"));
    EXPECT_TRUE(dotIs(QColor(255, 159, 10))) << "orange while no phone is connected";
    EXPECT_TRUE(freeSpace()->isHidden());

    // A click without a phone must start nothing: no place is being opened and the path still
    // holds the root alone.
    QTest::mouseClick(row(Place::music)->zone(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(model().browsing().placing().has_value());
    EXPECT_EQ(model().browsing().path().size(), 1);
}

TEST_F(SideTest, TheShownFolderMarksItsShortcut) {
    next->addFolder(QStringLiteral("Download"));
    // The returned id serves as the parent, which puts Camera and Other inside DCIM instead of at
    // the root.
    const quint32 dcim = next->addFolder(QStringLiteral("DCIM"));
    next->addFolder(QStringLiteral("Camera"), dcim);
    next->addFolder(QStringLiteral("Other"), dcim);
    plugIn();
    build();
    ASSERT_EQ(model().browsing().components(), QStringList{QStringLiteral("Download")});
    EXPECT_EQ(currentRows(), QStringList{QStringLiteral("Downloads")});
    EXPECT_TRUE(row(Place::all)->connected());
    EXPECT_EQ(text("phoneName"), QStringLiteral("Pixel"));
    EXPECT_TRUE(dotIs(mint()));

    show({});
    EXPECT_EQ(currentRows(), QStringList{QStringLiteral("Internal storage")});
    show({QStringLiteral("DCIM"), QStringLiteral("Camera")});
    EXPECT_EQ(currentRows(), QStringList{QStringLiteral("Camera")});
    // A folder without a shortcut marks no row at all, not even one for a folder near it.
    show({QStringLiteral("DCIM"), QStringLiteral("Other")});
    EXPECT_TRUE(currentRows().isEmpty());
}

TEST_F(SideTest, AShortcutBeingOpenedIsCurrentBeforeItsFolderIsFound) {
    next->addFolder(QStringLiteral("Download"));
    plugIn();
    build();
    // Holding the lane stretches the moment between the click and the finding of the folder. Until
    // the gate opens only settleMain() may be used.
    gate.close(lane());
    QTest::mouseClick(row(Place::pickup)->zone(), Qt::LeftButton);
    settleMain();
    ASSERT_EQ(model().browsing().placing(), std::optional<Place>(Place::pickup));
    EXPECT_EQ(currentRows(), QStringList{QStringLiteral("Shared files")});
    gate.open();
    settle();
    // No inbox on this phone: the root is shown with the guidance.
    EXPECT_EQ(currentRows(), QStringList{QStringLiteral("Internal storage")});
    EXPECT_TRUE(model().runs().problem());
}

// The test adds none of these folders to the phone, so the tips have to come from the places
// themselves.
TEST_F(SideTest, TooltipsNameTheFolder) {
    plugIn();
    build();
    struct Case {
        Place::Case place;
        QString tip;
    };
    const Case cases[] = {
        {Place::all, QStringLiteral("Open or drop files into /")},
        {Place::download, QStringLiteral("Open or drop files into /Download")},
        {Place::camera, QStringLiteral("Open or drop files into /DCIM/Camera")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Place(c.place).rawValue().toStdString());
        EXPECT_EQ(row(c.place)->toolTip(), c.tip);
        EXPECT_EQ(row(c.place)->zone()->toolTip(), c.tip);
    }
}

TEST_F(SideTest, ClickingARowOpensItsShortcut) {
    const quint32 music = next->addFolder(QStringLiteral("Music"));
    next->addFile(QStringLiteral("song.mp3"), "x", music);
    plugIn();
    build();
    // The mouse goes to the row's zone, the inner widget that also takes drops; the row's own
    // click() is tried further down.
    QTest::mouseClick(row(Place::music)->zone(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model().browsing().components(), QStringList{QStringLiteral("Music")});
    EXPECT_EQ(currentRows(), QStringList{QStringLiteral("Music")});

    // The keyboard and assistive tools press the row itself.
    row(Place::all)->click();
    settle();
    EXPECT_EQ(model().browsing().path().size(), 1);
}

TEST_F(SideTest, DroppingOnARowSendsToItsFolder) {
    plugIn();
    build();
    std::unique_ptr<QMimeData> files(filesData({localFile(QStringLiteral("clip.mp4"), "film")}));
    EXPECT_TRUE(dropOn(row(Place::video)->zone(), QPoint(10, 10), files.get()));
    settle();
    // The test never adds Movies, so it must be there once the drop is done. The file is then
    // sought under that folder's id, and a copy that landed in the root would fail.
    const std::optional<Item> movies = phone->find(QStringLiteral("Movies"));
    ASSERT_TRUE(movies.has_value());
    EXPECT_TRUE(phone->find(QStringLiteral("clip.mp4"), movies->id).has_value());
    EXPECT_EQ(currentRows(), QStringList{QStringLiteral("Movies")});
}

TEST_F(SideTest, FreeSpaceShowsOnlySensibleFigures) {
    struct Case {
        const char* name;
        quint64 free;
        quint64 capacity;
        QString text;
    };
    // Zero free space is a sensible figure if the capacity is known, so "full" still shows a text.
    // Without a capacity, or with 9 GB free of 8 GB, the text is empty and the line hidden.
    const Case cases[] = {
        {"usual", 2'000'000'000, 8'000'000'000, QStringLiteral("2 GB free of 8 GB")},
        {"full", 0, 8'000'000'000, byteCount(0) + QStringLiteral(" free of 8 GB")},
        {"no capacity", 0, 0, QString()},
        {"more free than capacity", 9'000'000'000, 8'000'000'000, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old panel goes first, then the bus is emptied and polled, so that the connection
        // notices the phone leaving before the one with this case's figures arrives.
        side.reset();
        bus.attach({});
        model().connection().poll();
        settle();
        next = std::make_unique<TestPhone>(DeviceInfo{QStringLiteral("Pixel"), c.free, c.capacity});
        plugIn();
        build();
        EXPECT_EQ(Side::freeText(model().connection()), c.text);
        EXPECT_EQ(freeSpace()->isHidden(), c.text.isEmpty());
        if (!c.text.isEmpty()) {
            EXPECT_EQ(text("freeText"), c.text);
        }
    }
}

} // namespace
} // namespace ferrily::test
