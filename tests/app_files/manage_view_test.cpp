// The context menu, its keys and its dialogs on real widgets, with the in-memory phone.
#include "app/files/browser_table.h"
#include "app/files/file_menu.h"
#include "app/files/files.h"
#include "app/files/name_dialog.h"
#include "tests/app_files/view_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ferrily::test {
namespace {

// Drives the file pane through its context menu, shortcuts and dialogs, and checks the result in
// the widgets, the browsing model and the phone's own contents. The tests call plugIn() and then
// build(), and set a selection through the model or by opening the menu on a row. Items are
// followed by id, which stays the same when a name changes. holdTransfer() closes a gate on the
// lane to freeze a save midway; until the gate opens again, the tests use settleMain(), because
// settle() would wait for that lane.
class ManageViewTest : public PaneTest {
protected:
    ManageViewTest() {
        next->addFile(QStringLiteral("photo.jpg"), "jpeg");
        next->addFile(QStringLiteral("song.mp3"), "mp3");
        // Album holds one file so that deleting the folder removes more objects than were chosen.
        const quint32 album = next->addFolder(QStringLiteral("Album"));
        next->addFile(QStringLiteral("a.jpg"), "a", album);
    }
    void build() {
        pane = std::make_unique<Files>(model());
        pane->resize(940, 645);
        pane->show();
        pane->activateWindow();
        // Key presses and focus need an active window. A failed ASSERT leaves this helper but not
        // the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        settle();
    }
    FileMenu* menu() const { return pane->fileMenu(); }
    QPoint at(const QString& name) const { return rowCentre(rowOf(name)); }
    // The menu's items as shown: text, "-" for a separator, "(off)" after a disabled one.
    static QStringList shown(QMenu* opened) {
        QStringList texts;
        for (QAction* action : opened->actions()) {
            // actions() also returns hidden entries, so they are skipped to compare what the user
            // would see.
            if (!action->isVisible())
                continue;
            texts << (action->isSeparator()
                          ? QStringLiteral("-")
                          : action->text() +
                                (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
        }
        return texts;
    }
    // A key pressed in the table; the lane is left alone, as a held transfer keeps it busy.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        // The shortcut must start from the table, whatever had the focus before, such as a field
        // in a dialog just closed.
        table()->setFocus();
        QTest::keyClick(table(), key, modifiers);
        settleMain();
    }
    void holdTransfer() {
        // The gate closes before the save starts, or the transfer could finish before the test
        // looks. The target folder is also queued ahead of chooseSave(). The visible list must not
        // be empty, as first() needs an item.
        gate.close(lane());
        panels->folders.push_back(folder(QStringLiteral("Held")));
        model().runs().chooseSave(QList<Item>{model().browsing().visible().first()});
        ASSERT_TRUE(model().runs().busy());
        settleMain();
    }
};

TEST_F(ManageViewTest, TheMenuFitsWhatWasClickedAndGoesQuietDuringATransfer) {
    plugIn();
    build();
    const quint32 album = phone->find(QStringLiteral("Album"))->id;

    QMenu* onFile = menu()->menuAt(at(QStringLiteral("photo.jpg")));
    settle();
    EXPECT_EQ(model().browsing().selectedItems().size(), 1) << "the clicked row is selected alone";
    EXPECT_EQ(
        shown(onFile),
        (QStringList{QStringLiteral("Save to Received"), QStringLiteral("Save as…"),
                     QStringLiteral("Show in Folder (off)"), QStringLiteral("-"),
                     QStringLiteral("New Folder…"), QStringLiteral("Rename…"),
                     QStringLiteral("Delete…"), QStringLiteral("-"), QStringLiteral("Copy Name")}));
    onFile->close();

    QMenu* onFolder = menu()->menuAt(at(QStringLiteral("Album")));
    settle();
    // Album was not part of the selection, so the right click replaces photo.jpg with it instead
    // of adding it.
    EXPECT_EQ(model().browsing().selected(), QSet<quint32>{album});
    EXPECT_EQ(shown(onFolder).first(), QStringLiteral("Open"));
    onFolder->close();

    // A right click on a row of a selection keeps the selection.
    model().browsing().setSelected({album, phone->find(QStringLiteral("song.mp3"))->id});
    settle();
    QMenu* onTwo = menu()->menuAt(at(QStringLiteral("song.mp3")));
    EXPECT_EQ(model().browsing().selected().size(), 2);
    // With two items Open disappears, while Rename stays in place but disabled, and the copy entry
    // turns plural.
    EXPECT_FALSE(shown(onTwo).contains(QStringLiteral("Open")));
    EXPECT_TRUE(shown(onTwo).contains(QStringLiteral("Rename… (off)")));
    EXPECT_TRUE(shown(onTwo).contains(QStringLiteral("Copy Names")));
    onTwo->close();

    // Five pixels above the bottom of the viewport lies below the three rows, so the click hits no
    // item and clears the selection.
    QMenu* onNothing = menu()->menuAt(QPoint(20, table()->viewport()->height() - 5));
    settle();
    EXPECT_TRUE(model().browsing().selected().isEmpty());
    EXPECT_EQ(shown(onNothing), (QStringList{QStringLiteral("Show in Folder (off)"),
                                             QStringLiteral("-"), QStringLiteral("New Folder…")}));
    onNothing->close();

    holdTransfer();
    QMenu* busy = menu()->menuAt(at(QStringLiteral("photo.jpg")));
    settleMain();
    // The same nine entries as for a file at rest, in the same order: a transfer disables them
    // rather than removing them. Copy Name stays enabled.
    EXPECT_EQ(shown(busy),
              (QStringList{QStringLiteral("Save to Received (off)"),
                           QStringLiteral("Save as… (off)"), QStringLiteral("Show in Folder (off)"),
                           QStringLiteral("-"), QStringLiteral("New Folder… (off)"),
                           QStringLiteral("Rename… (off)"), QStringLiteral("Delete… (off)"),
                           QStringLiteral("-"), QStringLiteral("Copy Name")}));
    EXPECT_FALSE(pane->findChild<QToolButton*>(QStringLiteral("newFolder"))->isEnabled());
    busy->close();
    // The keys do nothing then either.
    key(Qt::Key_Delete);
    key(Qt::Key_F2);
    EXPECT_EQ(pane->findChild<QMessageBox*>(), nullptr);
    EXPECT_EQ(pane->findChild<NameDialog*>(), nullptr);
    // The gate must open before settle(), which would otherwise wait for a transfer that cannot go
    // on.
    gate.open();
    settle();
}

TEST_F(ManageViewTest, F2RenamesThroughADialogThatSaysWhyANameIsRefused) {
    plugIn();
    build();
    const quint32 photo = phone->find(QStringLiteral("photo.jpg"))->id;
    model().browsing().setSelected({photo});
    settle();
    key(Qt::Key_F2);
    auto* dialog = pane->findChild<NameDialog*>(QStringLiteral("renameDialog"));
    ASSERT_NE(dialog, nullptr);
    // With just "photo" selected, typing replaces the stem and leaves ".jpg" in place.
    EXPECT_EQ(dialog->field()->selectedText(), QStringLiteral("photo"))
        << "the extension stays out of the selection";

    // Differs from song.mp3 in case alone, so the clash is found without regard to case. The
    // sentence quotes the existing name's spelling, not the typed one.
    dialog->field()->setText(QStringLiteral("SONG.mp3"));
    // isVisibleTo() asks whether the label would show if the dialog did, so the answer doesn't
    // depend on the dialog's own state.
    EXPECT_TRUE(dialog->reason()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->reason()->text(),
              QStringLiteral("This folder already has “song.mp3”. Choose another name."));
    EXPECT_FALSE(dialog->action()->isEnabled());
    dialog->field()->clear();
    EXPECT_FALSE(dialog->action()->isEnabled());
    EXPECT_FALSE(dialog->reason()->isVisibleTo(dialog)) << "an empty field needs no sentence";

    dialog->field()->setText(QStringLiteral("beach.jpg"));
    ASSERT_TRUE(dialog->action()->isEnabled());
    QTest::mouseClick(dialog->action(), Qt::LeftButton);
    settle();
    // The same id under the new name shows a rename in place, not a copy and a delete. It also
    // lets the selection survive.
    EXPECT_EQ(phone->find(QStringLiteral("beach.jpg"))->id, photo);
    EXPECT_EQ(model().browsing().selected(), QSet<quint32>{photo});
    EXPECT_EQ(table()->rows().items()[rowOf(QStringLiteral("beach.jpg"))].id, photo);
}

TEST_F(ManageViewTest, ControlShiftNMakesTheProposedFolder) {
    phone = nullptr;
    // Takes the default name in advance, so the dialog has to propose the next free one, "New
    // folder (2)".
    next->addFolder(QStringLiteral("New folder"));
    plugIn();
    build();
    // Focus goes to the filter field on purpose: a shortcut tied to the table would not fire from
    // here.
    pane->findChild<QLineEdit*>(QStringLiteral("filter"))->setFocus();
    QTest::keyClick(pane->findChild<QLineEdit*>(QStringLiteral("filter")), Qt::Key_N,
                    Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    auto* dialog = pane->findChild<NameDialog*>(QStringLiteral("newFolderDialog"));
    ASSERT_NE(dialog, nullptr) << "the key works anywhere in the pane";
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("New folder (2)"));
    QTest::mouseClick(dialog->action(), Qt::LeftButton);
    settle();
    const std::optional<Item> made = phone->find(QStringLiteral("New folder (2)"));
    // Stops here when no folder was made, since the lines below dereference the optional.
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE(made->folder);
    EXPECT_EQ(model().browsing().selected(), QSet<quint32>{made->id});
}

TEST_F(ManageViewTest, DeleteAsksFirstNamingWhatGoes) {
    plugIn();
    build();
    const quint32 photo = phone->find(QStringLiteral("photo.jpg"))->id;
    const quint32 album = phone->find(QStringLiteral("Album"))->id;
    struct Case {
        const char* what;
        QSet<quint32> chosen;
        QString question;
        QString detail;
    };
    const QString noTrash = QStringLiteral("Your phone has no trash, so this can’t be undone.");
    // The detail text has three forms: no folder, one folder alone, and several items including a
    // folder. In each, the sentence about the missing trash comes last.
    const QList<Case> cases{
        {"one file", {photo}, QStringLiteral("Delete “photo.jpg” from your phone?"), noTrash},
        {"one folder",
         {album},
         QStringLiteral("Delete “Album” from your phone?"),
         QStringLiteral("Everything in it is deleted too. ") + noTrash},
        {"several",
         {photo, album},
         QStringLiteral("Delete 2 items from your phone?"),
         QStringLiteral("Folders are deleted with everything in them. ") + noTrash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model().browsing().setSelected(c.chosen);
        settle();
        key(Qt::Key_Delete);
        auto* box = pane->findChild<QMessageBox*>(QStringLiteral("deleteQuestion"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.question);
        EXPECT_EQ(box->informativeText(), c.detail);
        EXPECT_NE(box->defaultButton(),
                  box->findChild<QPushButton*>(QStringLiteral("confirmDelete")))
            << "Return must not delete";
        box->reject();
        // A box released with deleteLater() can remain a child for a while. Flushing the deferred
        // deletes keeps findChild() in the next round from returning the old box with the previous
        // question.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
    // Checked after the three rounds, so one removal in any of them fails here.
    EXPECT_TRUE(phone->removed().isEmpty()) << "a cancelled question deleted something";

    model().browsing().setSelected({photo, album});
    settle();
    key(Qt::Key_Delete);
    auto* box = pane->findChild<QMessageBox*>(QStringLiteral("deleteQuestion"));
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("confirmDelete")),
                      Qt::LeftButton);
    settle();
    // Two items were chosen but three objects go: photo.jpg, Album and a.jpg inside it. The notice
    // counts the two the user picked.
    EXPECT_EQ(phone->removed().size(), 3);
    EXPECT_EQ(model().runs().notice(), QStringLiteral("Deleted 2 items"));
    EXPECT_FALSE(phone->find(QStringLiteral("Album")).has_value());
}

TEST_F(ManageViewTest, CopyNamePutsTheNamesOnTheClipboard) {
    plugIn();
    build();
    model().browsing().setSelected({phone->find(QStringLiteral("photo.jpg"))->id,
                                    phone->find(QStringLiteral("song.mp3"))->id});
    settle();
    // Triggers the action without opening the menu. A disabled action ignores trigger(), so the
    // selection has to be settled first.
    menu()->copyNameAction()->trigger();
    // One name per line, with no line break after the last.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("photo.jpg\nsong.mp3"));
}

} // namespace
} // namespace ferrily::test
