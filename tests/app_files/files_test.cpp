/*
 * Drives the Files pane, and the whole window around it, with simulated clicks and keys, and
 * checks what the widgets and the model show afterwards. The usual order is to fill next, call
 * plugIn(), after which the same contents are reached through phone, then build the pane or
 * window, act, settle and look. States that exist only during work are held still by closing the
 * gate on the lane; settleMain() then takes the place of settle(), as the lane cannot finish.
 * Widgets are found by their object names, so renaming one in the app breaks the tests that ask
 * for it.
 */
#include "app/files/breadcrumb.h"
#include "app/files/browser_table.h"
#include "app/files/files.h"
#include "app/looks/elided_label.h"
#include "app/panels/status_bar.h"
#include "app/shell/content.h"
#include "phone/bundle.h"
#include "tests/app_files/view_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace ferrily::test {
namespace {

// Helpers for the tests of the pane on its own. They read the fixture's pane and table, so build()
// has to come before them.
class FilesTest : public PaneTest {
protected:
    // Looks below the pane for a widget with this type and object name. A missing one is reported
    // by name, but EXPECT does not stop the test, and the null pointer is returned all the same.
    template <typename T> T* get(const char* name) const {
        T* found = pane->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QString count() const { return pane->breadcrumb()->count()->text(); }
    QString title() const { return get<ElidedLabel>("title")->text(); }
    // The click goes to the viewport, because that is the child of a table view that receives its
    // mouse events. The row has to be scrolled into view for its centre to be hit.
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, modifiers, rowCentre(row));
        settle();
    }
    // Starts a save that the closed gate keeps on the lane; the lane stays busy until open.
    void holdTransfer() {
        // The gate closes first, or the save could be over before anything is checked. The folder
        // pushed next is the answer to the save panel. The first visible row is what gets saved,
        // so the folder shown must not be empty.
        gate.close(lane());
        panels->folders.push_back(folder(QStringLiteral("Held")));
        model().runs().chooseSave(QList<Item>{model().browsing().visible().first()});
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_FALSE(model().runs().jobs().isEmpty());
        // Handles the main thread's pending work only; the lane is held and has nothing to finish
        // until the gate opens.
        settleMain();
    }
};

TEST_F(FilesTest, GoUpIsDisabledAtTheRootOnly) {
    const quint32 dcim = next->addFolder(QStringLiteral("DCIM"));
    next->addFolder(QStringLiteral("Camera"), dcim);
    plugIn();
    build();
    auto* up = get<QToolButton>("up");
    EXPECT_FALSE(up->isEnabled());
    EXPECT_EQ(title(), QStringLiteral("Internal storage"));

    show({QStringLiteral("DCIM"), QStringLiteral("Camera")});
    EXPECT_TRUE(up->isEnabled());
    EXPECT_EQ(title(), QStringLiteral("Camera"));
    QTest::mouseClick(up, Qt::LeftButton);
    settle();
    EXPECT_EQ(model().browsing().components(), QStringList{QStringLiteral("DCIM")});
    EXPECT_TRUE(up->isEnabled());
    QTest::mouseClick(up, Qt::LeftButton);
    settle();
    // At the root the path still has one entry, the root item itself, while components() lists
    // only the names below it and is empty.
    EXPECT_EQ(model().browsing().path().size(), 1);
    EXPECT_FALSE(up->isEnabled());
}

// The brightest grey level a widget draws.
int brightest(QWidget* widget) {
    // Draws the widget into an image in its present state, so enabled and disabled can be compared
    // by their pixels. An image without pixels gives 0.
    const QImage image = widget->grab().toImage();
    int top = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            top = std::max(top, qGray(image.pixel(x, y)));
    return top;
}

TEST_F(FilesTest, DisabledToolButtonsLookDisabled) {
    // The bundled drawings, as on a desktop without an icon theme.
    Bundle::setResources(QStringLiteral(FERRILY_TEST_RESOURCES));
    // The inner call runs first: it makes DCIM and passes the folder's id on as the parent of the
    // file.
    next->addFile(QStringLiteral("a.jpg"), "x", next->addFolder(QStringLiteral("DCIM")));
    plugIn();
    build();
    // Set back as soon as the pane is built. The setting is static, and a failing assertion
    // further down would otherwise carry it into other tests.
    Bundle::setResources(QString());
    auto* up = get<QToolButton>("up");
    auto* refresh = get<QToolButton>("refresh");
    ASSERT_FALSE(up->isEnabled());
    // Measured now, while the pane is at the root and the button is disabled. The same button is
    // measured again after entering DCIM, so only its state differs.
    const int disabledUp = brightest(up);
    show({QStringLiteral("DCIM")});
    ASSERT_TRUE(up->isEnabled());
    // Grey levels run from 0 to 255, and the margin of 60 asks for a difference that can be seen,
    // not one caused by smoothing. The measure counts on drawings that are lighter than their
    // background.
    EXPECT_LT(disabledUp + 60, brightest(up));

    const int enabledRefresh = brightest(refresh);
    holdTransfer();
    ASSERT_FALSE(refresh->isEnabled());
    EXPECT_LT(brightest(refresh) + 60, enabledRefresh);
    gate.open();
    settle();
}

TEST_F(FilesTest, BreadcrumbWalksThePathFromTheRoot) {
    const quint32 dcim = next->addFolder(QStringLiteral("DCIM"));
    next->addFolder(QStringLiteral("Camera"), dcim);
    plugIn();
    build();
    show({QStringLiteral("DCIM"), QStringLiteral("Camera")});
    QList<QToolButton*> crumbs = pane->breadcrumb()->buttons();
    // The root and two folders make three buttons, so index 1 is DCIM. Clicking it cuts the path
    // behind it.
    ASSERT_EQ(crumbs.size(), 3);
    EXPECT_EQ(crumbs[0]->text(), QStringLiteral("Internal storage"));
    EXPECT_EQ(crumbs[2]->text(), QStringLiteral("Camera"));
    QTest::mouseClick(crumbs[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(model().browsing().components(), QStringList{QStringLiteral("DCIM")});
    // The buttons are asked for again, as the list taken before the click belongs to the longer
    // path.
    EXPECT_EQ(pane->breadcrumb()->buttons().size(), 2);
}

TEST_F(FilesTest, ADeepPathDropsItsOldestFoldersBehindAnEllipsis) {
    quint32 parent = rootId;
    QStringList names;
    // Ten levels with long names need far more room than the 620 pixels set below, so some of the
    // path has to be hidden.
    for (int level = 1; level <= 10; ++level) {
        names << QStringLiteral("Folder level %1 with a long name").arg(level);
        parent = next->addFolder(names.last(), parent);
    }
    plugIn();
    build();
    // Taken at the root, as the measure for the deep path: if the breadcrumb asked for room for
    // all its names, the window could no longer be made as narrow as before.
    const int shallow = pane->minimumSizeHint().width();
    show(names);
    pane->resize(620, 645);
    settle();

    Breadcrumb* crumbs = pane->breadcrumb();
    EXPECT_EQ(pane->minimumSizeHint().width(), shallow) << "the path must not widen the window";
    EXPECT_LE(crumbs->sizeHint().width(), pane->width());
    const QList<QToolButton*> buttons = crumbs->buttons();
    // Ten folders and the root. Hidden buttons are counted too, so the list always reflects the
    // whole path and visibility has to be checked for each button.
    ASSERT_EQ(buttons.size(), 11);
    EXPECT_FALSE(buttons.last()->isHidden()) << "the shown folder stays";
    EXPECT_TRUE(buttons.first()->isHidden());
    EXPECT_FALSE(crumbs->more()->isHidden());
    int right = 0;
    for (QToolButton* button : buttons)
        if (!button->isHidden()) {
            // Finds the right edge of the last visible button. Positions are relative to the
            // parent widget, which is why the sum is compared with the parent's width.
            right = std::max(right, button->geometry().right());
            EXPECT_FALSE(button->text().startsWith(QChar(0x2026))) << "elided in the middle only";
        }
    EXPECT_LE(right, buttons.last()->parentWidget()->width());

    // The hidden folders are one click away, oldest first.
    const QList<QAction*> hidden = crumbs->more()->menu()->actions();
    ASSERT_FALSE(hidden.isEmpty());
    EXPECT_EQ(hidden.first()->text(), QStringLiteral("Internal storage"));
    // Entry 0 is the root, so entry 1 is the outermost of the ten folders. Opening it leaves a
    // path of one name.
    hidden.at(1)->trigger();
    settle();
    EXPECT_EQ(model().browsing().components(), QStringList{names.first()});
    EXPECT_TRUE(crumbs->more()->isHidden()) << "a short path shows whole";
}

TEST_F(FilesTest, DuringATransferOnlyTheFilterStaysUsable) {
    const quint32 album = next->addFolder(QStringLiteral("Album"));
    next->addFile(QStringLiteral("one.jpg"), "1", album);
    next->addFile(QStringLiteral("two.jpg"), "2", album);
    plugIn();
    build();
    show({QStringLiteral("Album")});
    // Save and Save as need a selection. Without this click they would already be disabled, and
    // the check during the transfer would prove nothing.
    click(rowOf(QStringLiteral("one.jpg")));
    ASSERT_EQ(model().browsing().selected().size(), 1);

    auto* up = get<QToolButton>("up");
    auto* refresh = get<QToolButton>("refresh");
    auto* send = get<QPushButton>("send");
    auto* save = get<QPushButton>("save");
    auto* saveAs = get<QPushButton>("saveAs");
    auto* filter = get<QLineEdit>("filter");
    // All five are enabled before the transfer starts, so the same loop afterwards shows that the
    // transfer disabled them. The casts give the list one element type, as the buttons are of two
    // classes.
    for (QWidget* control :
         {static_cast<QWidget*>(up), static_cast<QWidget*>(refresh), static_cast<QWidget*>(send),
          static_cast<QWidget*>(save), static_cast<QWidget*>(saveAs)})
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();

    holdTransfer();
    for (QWidget* control :
         {static_cast<QWidget*>(up), static_cast<QWidget*>(refresh), static_cast<QWidget*>(send),
          static_cast<QWidget*>(save), static_cast<QWidget*>(saveAs)})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    for (QToolButton* crumb : pane->breadcrumb()->buttons())
        EXPECT_FALSE(crumb->isEnabled());

    EXPECT_TRUE(filter->isEnabled());
    filter->setFocus();
    // Typed in capitals on purpose: the filter ignores case, so TWO still finds two.jpg and leaves
    // 1 item.
    QTest::keyClicks(filter, QStringLiteral("TWO"));
    // The lane is still held, so only the main thread is settled. The filter has to work without
    // the phone's help.
    settleMain();
    EXPECT_EQ(model().browsing().filter(), QStringLiteral("TWO"));
    EXPECT_TRUE(model().browsing().selected().isEmpty())
        << "typing in the filter clears the selection";
    EXPECT_EQ(count(), QStringLiteral("1 item"));

    gate.open();
    settle();
    EXPECT_TRUE(up->isEnabled());
    EXPECT_TRUE(refresh->isEnabled());
}

TEST_F(FilesTest, CountReadsThenCountsTheBatchesThenTheTotal) {
    const quint32 big = next->addFolder(QStringLiteral("Big"));
    for (int index = 0; index < 50; ++index)
        next->addFile(QStringLiteral("file %1.txt").arg(index), "x", big);
    plugIn();
    build();

    // Closed before browsing starts, so the listing cannot begin and the state before the first
    // row can be checked: no numbers yet, just the reading text and the spinner.
    gate.close(lane());
    model().browsing().browse(QList<Item>{Item::root, *phone->find(QStringLiteral("Big"))},
                              std::nullopt, false, false);
    settleMain();
    EXPECT_EQ(count(), QStringLiteral("Reading\u2026"));
    EXPECT_EQ(get<QLabel>("emptyTitle")->text(), QStringLiteral("Reading files\u2026"));
    EXPECT_FALSE(pane->breadcrumb()->spinner()->isHidden());

    // The hold has to be in place before the gate opens. The other way round, the listing could
    // run through to 50 before the count in between was seen.
    phone->holdList();
    gate.open();
    // Waits for the exact text, because the listing is still held halfway and there is no finished
    // state to settle into. 24 of the 50 rows have arrived by then.
    EXPECT_TRUE(waitUntil([&] { return count() == QStringLiteral("24 of 50"); }))
        << count().toStdString();
    EXPECT_EQ(table()->rows().rowCount(), 24) << "the rows fill in while the folder is read";
    EXPECT_TRUE(get<QWidget>("empty")->isHidden());

    phone->release();
    settle();
    EXPECT_EQ(count(), QStringLiteral("50 items"));
    EXPECT_TRUE(pane->breadcrumb()->spinner()->isHidden());
    EXPECT_EQ(table()->rows().rowCount(), 50);
}

TEST_F(FilesTest, CountsOneItemInTheSingularAndAnEmptyFolderInvitesDrops) {
    const quint32 one = next->addFolder(QStringLiteral("One"));
    next->addFile(QStringLiteral("only.txt"), "x", one);
    next->addFolder(QStringLiteral("None"));
    plugIn();
    build();

    show({QStringLiteral("One")});
    EXPECT_EQ(count(), QStringLiteral("1 item"));
    EXPECT_TRUE(get<QWidget>("empty")->isHidden());
    // The empty message and the drop area are two widgets, and both must be hidden as soon as
    // there is a row to show.
    EXPECT_TRUE(get<QWidget>("emptyDrop")->isHidden());

    show({QStringLiteral("None")});
    EXPECT_EQ(count(), QStringLiteral("0 items"));
    EXPECT_FALSE(get<QWidget>("empty")->isHidden());
    EXPECT_EQ(get<QLabel>("emptyTitle")->text(), QStringLiteral("Drop files here"));
    EXPECT_EQ(get<QLabel>("emptyDetail")->text(),
              QStringLiteral("Drag files or folders from your file manager."));
    EXPECT_FALSE(get<QWidget>("emptyDrop")->isHidden());
}

TEST_F(FilesTest, PhoneNamesShowLiterallyInTheBreadcrumbAndTooltips) {
    const quint32 folder = next->addFolder(QStringLiteral("R&D"));
    next->addFile(QStringLiteral("<b>bold</b>.txt"), "x", folder);
    plugIn();
    build();
    show({QStringLiteral("R&D")});

    // Looked up by its tooltip, because the button's text holds a doubled ampersand and does not
    // equal the folder's name.
    QToolButton* crumb = nullptr;
    for (QToolButton* button : pane->breadcrumb()->findChildren<QToolButton*>())
        if (shownTip(button->toolTip()) == QStringLiteral("R&D"))
            crumb = button;
    ASSERT_NE(crumb, nullptr);
    // Qt takes a single ampersand in a button text as the mark of a shortcut letter, so the name
    // R&D would lose its ampersand and claim a key. Doubling it draws one. The title is checked to
    // hold the name undoubled.
    EXPECT_EQ(crumb->text(), QStringLiteral("R&&D")) << "drawn as R&D, no Alt+D";
    EXPECT_TRUE(QKeySequence::mnemonic(crumb->text()).isEmpty());
    EXPECT_EQ(title(), QStringLiteral("R&D"));

    const QString tip =
        table()->rows().data(table()->rows().index(0, 0), Qt::ToolTipRole).toString();
    // Qt shows a tooltip that looks like markup as rich text, which would turn this name into bold
    // letters and swallow its tags. The reader has to see the name as it is on the phone.
    EXPECT_EQ(shownTip(tip), QStringLiteral("<b>bold</b>.txt"));
}

TEST_F(FilesTest, ColumnHeadersSortAnEmptyFolder) {
    next->addFolder(QStringLiteral("None"));
    plugIn();
    build();
    show({QStringLiteral("None")});
    // Makes sure the drop area is showing, since the point of the test is that the headers can
    // still be clicked along with it.
    ASSERT_FALSE(get<QWidget>("emptyDrop")->isHidden());
    QHeaderView* header = table()->horizontalHeader();
    // Ten pixels in from the section's left edge, clear of the border where a press would resize
    // the column instead of sorting by it.
    const int x = header->sectionViewportPosition(FileList::size) + 10;
    const Order before = model().browsing().order();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(x, header->height() / 2));
    settle();
    // Checked against the order from before the click, so the test cannot pass merely because the
    // list was already sorted by size.
    EXPECT_NE(model().browsing().order(), before);
    EXPECT_EQ(model().browsing().order(), Order::size);
}

TEST_F(FilesTest, KeysMoveThroughTheRowsAndTheFilter) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        next->addFile(QString::fromLatin1(name), "x");
    plugIn();
    build();
    show({});
    // A widget gets the keyboard focus only in an active window, so the window is activated before
    // the table asks for it.
    pane->window()->activateWindow();
    table()->setFocus();
    settle();

    struct Case {
        const char* name;
        Qt::Key key;
        QString selected;
    };
    // End comes before Home, so both keys have to move: first to c.txt, then from there back to
    // a.txt.
    const Case cases[] = {
        {"End goes to the last row", Qt::Key_End, QStringLiteral("c.txt")},
        {"Home goes to the first row", Qt::Key_Home, QStringLiteral("a.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(table(), c.key);
        settle();
        ASSERT_EQ(model().browsing().selectedItems().size(), 1);
        EXPECT_EQ(model().browsing().selectedItems().first().name, c.selected);
    }

    // Tab leaves the table instead of walking its cells.
    QTest::keyClick(table(), Qt::Key_Tab);
    EXPECT_FALSE(table()->hasFocus());

    auto* filter = get<QLineEdit>("filter");
    // Tab has just moved the focus away, so it is put back before Control-F is tried from the
    // table.
    table()->setFocus();
    QTest::keyClick(table(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(filter->hasFocus());
    QTest::keyClicks(filter, QStringLiteral("b."));
    settle();
    EXPECT_EQ(model().browsing().filter(), QStringLiteral("b."));
    QTest::keyClick(filter, Qt::Key_Escape);
    settle();
    // Escape has to clear both the model's filter and the text in the field; otherwise the field
    // would show a filter that is no longer applied.
    EXPECT_TRUE(model().browsing().filter().isEmpty());
    EXPECT_TRUE(filter->text().isEmpty());
}

// The keys of the desktops' file managers: focus starts in the table, Alt+Up and Backspace go
// up, Alt+Left and Alt+Right go back and forward, F5 reads the folder again.
TEST_F(FilesTest, TheDesktopsKeysGoUpBackForwardAndRefresh) {
    // Not a camera folder, which opens in the icon view and puts the focus in its grid.
    const quint32 dcim = next->addFolder(QStringLiteral("DCIM"));
    next->addFolder(QStringLiteral("Trips"), dcim);
    plugIn();
    build();
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    show({QStringLiteral("DCIM"), QStringLiteral("Trips")});
    settle();
    EXPECT_TRUE(table()->hasFocus()) << "focus starts in the file table";

    // Sends the key to whichever widget has the focus, as a keyboard would, and returns the shown
    // folder as names joined by slashes. At the root that is an empty string.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        settle();
        return model().browsing().components().join(u'/');
    };
    struct Step {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString shown;
    };
    // The steps form a chain, each starting where the one before it ended. Backspace at the root
    // must not add to the history: the first Alt+Left then leads straight to DCIM and the second
    // to DCIM/Trips, after which Alt+Right retraces the same way to the root.
    const Step steps[] = {
        {"Alt+Up", Qt::Key_Up, Qt::AltModifier, QStringLiteral("DCIM")},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, QString()},
        {"Backspace at the root", Qt::Key_Backspace, Qt::NoModifier, QString()},
        {"Alt+Left", Qt::Key_Left, Qt::AltModifier, QStringLiteral("DCIM")},
        {"Alt+Left again", Qt::Key_Left, Qt::AltModifier, QStringLiteral("DCIM/Trips")},
        {"Alt+Right", Qt::Key_Right, Qt::AltModifier, QStringLiteral("DCIM")},
        {"Alt+Right again", Qt::Key_Right, Qt::AltModifier, QString()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(press(step.key, step.modifiers), step.shown);
    }

    // The phone counts its listings, so a real reading can be told from a mere repaint of the
    // rows.
    const int lists = phone->lists();
    press(Qt::Key_F5, Qt::NoModifier);
    EXPECT_EQ(phone->lists(), lists + 1) << "F5 reads the folder again";

    // In the filter, Backspace edits the text; Escape clears it and goes back to the table.
    show({QStringLiteral("DCIM")});
    auto* filter = get<QLineEdit>("filter");
    filter->setFocus();
    QTest::keyClicks(filter, QStringLiteral("Cam"));
    QTest::keyClick(filter, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(model().browsing().filter(), QStringLiteral("Ca"));
    // Had the Backspace reached the pane as well, it would have gone up and the root would be
    // shown now.
    EXPECT_EQ(model().browsing().components(), QStringList{QStringLiteral("DCIM")});
    QTest::keyClick(filter, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(model().browsing().filter().isEmpty());
    EXPECT_TRUE(table()->hasFocus());
}

TEST_F(FilesTest, FilterCountsOnlyMatchesAndSaysWhenNothingMatches) {
    next->addFile(QStringLiteral("apple.txt"), "a");
    next->addFile(QStringLiteral("banana.txt"), "b");
    next->addFile(QStringLiteral("cherry.txt"), "c");
    plugIn();
    build();
    auto* filter = get<QLineEdit>("filter");
    auto* clear = get<QToolButton>("clearFilter");
    EXPECT_TRUE(clear->isHidden());
    EXPECT_EQ(count(), QStringLiteral("3 items"));

    // Only banana.txt contains these two letters; the match may lie anywhere in the name, not just
    // at its start.
    QTest::keyClicks(filter, QStringLiteral("an"));
    settle();
    EXPECT_EQ(count(), QStringLiteral("1 item"));
    EXPECT_EQ(table()->rows().items().first().name, QStringLiteral("banana.txt"));
    EXPECT_FALSE(clear->isHidden());

    // The keys are added to the text already in the field, so the filter is now anzz and matches
    // nothing.
    QTest::keyClicks(filter, QStringLiteral("zz"));
    settle();
    EXPECT_EQ(count(), QStringLiteral("0 items"));
    // The same empty message as for an empty folder, with another text: the folder does have
    // files, so the hint about dropping some into it is hidden.
    EXPECT_EQ(get<QLabel>("emptyTitle")->text(), QStringLiteral("No matching files"));
    EXPECT_TRUE(get<QLabel>("emptyDetail")->isHidden());

    QTest::mouseClick(clear, Qt::LeftButton);
    settle();
    EXPECT_EQ(model().browsing().filter(), QString());
    EXPECT_EQ(filter->text(), QString());
    EXPECT_EQ(count(), QStringLiteral("3 items"));
}

TEST_F(FilesTest, WhileAShortcutOpensTheTitleIsItsNameAndSendWaits) {
    next->addFolder(QStringLiteral("Music"));
    plugIn();
    build();
    // Held before the shortcut is opened, so the folder behind it has not been looked up yet while
    // the checks run. The title must therefore come from the shortcut itself and not from the
    // phone.
    gate.close(lane());
    model().browsing().browse(std::nullopt, Place(Place::pickup), false, false);
    settleMain();
    EXPECT_EQ(title(), QStringLiteral("Shared files"));
    EXPECT_FALSE(get<QPushButton>("send")->isEnabled());
    EXPECT_TRUE(get<QWidget>("emptyDrop")->isHidden()) << "no drops into a folder not yet found";
    gate.open();
    settle();
    EXPECT_TRUE(get<QPushButton>("send")->isEnabled());
}

TEST_F(FilesTest, BottomBarFollowsTheSelection) {
    next->addFile(QStringLiteral("a.txt"), "a");
    next->addFile(QStringLiteral("b.txt"), "b");
    plugIn();
    build();
    auto* companion = get<QPushButton>("companion");
    auto* saveAs = get<QPushButton>("saveAs");
    auto* save = get<QPushButton>("save");
    // With nothing selected, the app button takes the place of Save as, and Save stays visible but
    // disabled. A selection swaps the two and enables Save.
    EXPECT_FALSE(companion->isHidden());
    EXPECT_EQ(companion->text(), QStringLiteral("Android app\u2026"));
    EXPECT_TRUE(saveAs->isHidden());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(shownTip(save->toolTip()),
              QStringLiteral("Save selected files in ") +
                  QDir::toNativeSeparators(model().preferences().destination()));

    click(0);
    // Control adds to the selection. A plain second click would replace the first row and leave 1
    // selected.
    click(1, Qt::ControlModifier);
    EXPECT_TRUE(companion->isHidden());
    EXPECT_FALSE(saveAs->isHidden());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(get<QLabel>("selectedCount")->text(), QStringLiteral("2 selected"));

    // The companion button is hidden during a selection, so the selection is cleared before the
    // button can be clicked.
    model().browsing().setSelected({});
    settle();
    QTest::mouseClick(companion, Qt::LeftButton);
    EXPECT_TRUE(model().preferences().options());
}

// Two files are on the phone and one is selected. The check that a.txt is absent shows that Save
// takes the selection and not the whole folder.
TEST_F(FilesTest, SaveToMacSavesTheSelectionIntoTheReceivingFolder) {
    next->addFile(QStringLiteral("a.txt"), "alpha");
    next->addFile(QStringLiteral("b.txt"), "beta");
    plugIn();
    build();
    click(rowOf(QStringLiteral("b.txt")));
    QTest::mouseClick(get<QPushButton>("save"), Qt::LeftButton);
    settle();
    EXPECT_EQ(readFile(QDir(model().preferences().destination()).filePath(QStringLiteral("b.txt"))),
              QByteArray("beta"));
    EXPECT_FALSE(QFileInfo::exists(
        QDir(model().preferences().destination()).filePath(QStringLiteral("a.txt"))));
}

TEST_F(FilesTest, ControlKeysPressTheButtonsWhileTheyAreEnabled) {
    next->addFile(QStringLiteral("a.txt"), "alpha");
    plugIn();
    build();
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    // A shortcut presses its button as a click does, released a moment later.
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(table(), key, Qt::ControlModifier);
        // Waits until the simulated press has been released and the button's action has run. The
        // settling after it then covers the work which that action started.
        QTest::qWait(200);
        settle();
    };
    const QString saved =
        QDir(model().preferences().destination()).filePath(QStringLiteral("a.txt"));

    click(0);
    press(Qt::Key_S);
    EXPECT_EQ(readFile(saved), QByteArray("alpha"));

    const int lists = phone->lists();
    press(Qt::Key_R);
    EXPECT_EQ(phone->lists(), lists + 1) << "Control-R reads the folder again";

    press(Qt::Key_O);
    // This is the first panel asked for: the save with Control-S went straight to the receiving
    // folder without a question.
    ASSERT_EQ(panels->asked.size(), 1);
    EXPECT_EQ(panels->asked.last().prompt, QStringLiteral("Copy to Internal storage"));

    holdTransfer();
    // Sent directly and not through press(), which ends in settle(), because the lane is held at
    // this point.
    QTest::keyClick(table(), Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(table(), Qt::Key_O, Qt::ControlModifier);
    QTest::qWait(200);
    settleMain();
    // One panel comes from Control-O above and one from the save in holdTransfer(). A third would
    // mean that Control-O also worked during the transfer.
    EXPECT_EQ(panels->asked.size(), 2) << "only the held save asked";
    gate.open();
    settle();
    EXPECT_EQ(phone->lists(), lists + 1) << "Control-R during the save read nothing";
}

// For tests that need the status bar or the complete window. The window contains its own Files
// pane, reached through window->files().
class WindowTest : public FilesTest {
protected:
    void buildWindow() {
        window = std::make_unique<Content>(model(), nullptr);
        window->resize(940, 645);
        window->show();
        settle();
        // Lets go of the fixture's separate pane, since the window has one of its own. Helpers
        // that read pane, such as get(), count() and title(), cannot be used after this.
        pane.reset();
    }
    std::unique_ptr<Content> window;
};

// Reconnect is offered where a new connection can help, not for what the phone or a name refused.
TEST_F(WindowTest, ReconnectIsOfferedOnlyWhereReconnectingCanHelp) {
    next->addFile(QStringLiteral("photo.jpg"), "jpeg");
    next->addFile(QStringLiteral("bad.txt"), "bad");
    next->inject({.call = TestPhone::Call::receive,
                  .name = QStringLiteral("bad.txt"),
                  .sentence = QStringLiteral("The phone stopped answering.")});
    // The sentence stands for the phone's own refusal of a rename of this file, and no connection
    // is lost by it.
    next->failRename.insert(QStringLiteral("photo.jpg"),
                            QStringLiteral("Your phone refused to rename “photo.jpg”. Try another "
                                           "name, or rename it on the phone."));
    plugIn();
    buildWindow();
    StatusBar* status = window->statusBar();
    // Looks the item up at the moment of use, so that each case works with what the phone holds by
    // then.
    const auto item = [&](const QString& name) { return *phone->find(name); };
    struct Case {
        const char* what;
        std::function<void()> act;
        bool offered;
    };
    // The first three are refusals that a new connection would not change. BAD.TXT counts as in
    // use because bad.txt exists, so names are compared without regard to case. Only the last one,
    // a phone that stopped answering, is a fault of the connection.
    const QList<Case> cases{
        {"the phone refused a rename",
         [&] { model().entries().rename(item(QStringLiteral("photo.jpg")), QStringLiteral("b")); },
         false},
        {"a name the phone refuses", [&] { model().entries().makeFolder(QStringLiteral("a:b?")); },
         false},
        {"a name in use", [&] { model().entries().makeFolder(QStringLiteral("BAD.TXT")); }, false},
        {"the phone stopped answering",
         [&] {
             panels->folders.push_back(folder(QStringLiteral("Saved")));
             model().runs().chooseSave(QList<Item>{item(QStringLiteral("bad.txt"))});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model().runs().setNotice(QString());
        c.act();
        settle();
        // Asserted before looking at the button. Otherwise a hidden button could also mean that
        // the action had not failed at all.
        ASSERT_TRUE(model().runs().problem()) << model().runs().notice().toStdString();
        EXPECT_EQ(status->reconnectButton()->isVisible(), c.offered)
            << model().runs().notice().toStdString();
    }
}

// What a screen reader hears of the window, walked through Qt's accessibility tree (the tree
// AT-SPI is fed from): every control has a name, and no description carries markup.
TEST_F(WindowTest, EveryControlHasANameAndNoDescriptionCarriesMarkup) {
    next->addFile(QStringLiteral("photo.jpg"), "jpeg");
    next->addFolder(QStringLiteral("Album"));
    plugIn();
    buildWindow();
    model().browsing().setFilter(QStringLiteral("o")); // the clear button shows
    settle();

    // Only roles that a user operates or reads as a unit need a name. Plain containers may go
    // without one.
    const QSet<QAccessible::Role> controls{
        QAccessible::PushButton, QAccessible::CheckBox,     QAccessible::RadioButton,
        QAccessible::ComboBox,   QAccessible::EditableText, QAccessible::Table,
        QAccessible::ButtonMenu, QAccessible::Slider,       QAccessible::SpinBox,
        QAccessible::List,       QAccessible::Tree};
    QStringList unnamed;
    QStringList marked;
    int walked = 0;
    // A std::function, because the lambda calls itself for the children and so has to capture its
    // own name by reference. The second argument collects the way down from the window, which
    // makes a failure message point at the widget.
    std::function<void(QAccessibleInterface*, const QString&)> walk =
        [&](QAccessibleInterface* node, const QString& where) {
            // An invisible node ends the walk for everything below it, so hidden controls are not
            // checked. That is why the filter is set first, to bring out the clear button.
            if (!node || !node->isValid() || node->state().invisible)
                return;
            ++walked;
            QObject* object = node->object();
            // Each step is written as class name and object name. A node without an object behind
            // it is given by its role number.
            const QString at = where + u'/' +
                               (object ? QString::fromLatin1(object->metaObject()->className()) +
                                             u'#' + object->objectName()
                                       : QString::number(node->role()));
            if (controls.contains(node->role()) &&
                node->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << at;
            const QString description = node->text(QAccessible::Description);
            // Any opening angle bracket counts as markup here, so a description that used one as
            // plain text would be reported too.
            if (description.contains(QStringLiteral("<qt>")) || description.contains(u'<'))
                marked << at + QStringLiteral(": ") + description;
            // Cells are many and named by their text; their table is what is checked here.
            if (node->role() == QAccessible::Table)
                return;
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i), at);
        };
    walk(QAccessible::queryAccessibleInterface(window.get()), QString());
    // Guards against a walk that ends at once, for example on a null interface. Both lists would
    // then be empty and the test would pass without checking anything.
    EXPECT_GT(walked, 20) << "the tree was not walked";
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();
    EXPECT_TRUE(marked.isEmpty()) << marked.join(u'\n').toStdString();

    // The folder title is named by its text; the Name column by its name, the arrow read as the
    // sort; a row says whether it is a file or a folder.
    Files* files = window->files();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(
                  files->findChild<ElidedLabel*>(QStringLiteral("title")))
                  ->text(QAccessible::Name),
              QStringLiteral("Internal storage"));
    const QAbstractItemModel* rows = files->table()->model();
    // The visible title holds the arrow, which a screen reader would read out as a character. The
    // accessible text leaves it out, and the sort is put into words in the description.
    EXPECT_EQ(rows->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name  \u2191"));
    EXPECT_EQ(rows->headerData(0, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
              QStringLiteral("Name"));
    EXPECT_EQ(rows->headerData(0, Qt::Horizontal, Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Sorted ascending"));
    // Album does not match the filter, so it is cleared to have both a folder and a file among the
    // rows.
    model().browsing().setFilter(QString());
    settle();
    QStringList kinds;
    for (int row = 0; row < rows->rowCount(); ++row)
        kinds << rows->index(row, 0).data().toString() + u' ' +
                     rows->index(row, 0).data(Qt::AccessibleDescriptionRole).toString();
    EXPECT_EQ(kinds,
              (QStringList{QStringLiteral("Album Folder"), QStringLiteral("photo.jpg File")}));
}

// Each outcome offers its own next step, and the second replaces the first: after the failure the
// button for showing the folder must be gone again, although an earlier save had succeeded.
TEST_F(WindowTest, NoticeOffersShowInFolderAfterASaveAndReconnectAfterAFailure) {
    next->addFile(QStringLiteral("good.txt"), "good");
    next->addFile(QStringLiteral("bad.txt"), "bad");
    next->inject({.call = TestPhone::Call::receive,
                  .name = QStringLiteral("bad.txt"),
                  .sentence = QStringLiteral("The phone stopped answering.")});
    plugIn();
    buildWindow();
    Files* files = window->files();
    StatusBar* status = window->statusBar();
    auto* save = files->findChild<QPushButton*>(QStringLiteral("save"));
    // Finds the row by name in the window's own table and clicks its centre. This takes the place
    // of FilesTest::click(), which works on the separate pane that buildWindow() has let go.
    const auto pick = [&](const QString& name) {
        const QList<Item>& items = files->table()->rows().items();
        for (int row = 0; row < items.size(); ++row)
            if (items[row].name == name)
                QTest::mouseClick(
                    files->table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    files->table()->visualRect(files->table()->rows().index(row, 0)).center());
        settle();
    };

    pick(QStringLiteral("good.txt"));
    QTest::mouseClick(save, Qt::LeftButton);
    settle();
    // A plain success is required first, as a failed save would explain a missing button just as
    // well. The notice is printed to tell the reason.
    ASSERT_FALSE(model().runs().problem()) << model().runs().notice().toStdString();
    EXPECT_TRUE(status->showButton()->isVisible());
    EXPECT_FALSE(status->reconnectButton()->isVisible());

    pick(QStringLiteral("bad.txt"));
    QTest::mouseClick(save, Qt::LeftButton);
    settle();
    ASSERT_TRUE(model().runs().problem());
    EXPECT_TRUE(status->reconnectButton()->isVisible());
    EXPECT_FALSE(status->showButton()->isVisible());
}

} // namespace
} // namespace ferrily::test
