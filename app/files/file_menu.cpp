/*
 * Gives the file table its commands as one set of actions, which serves both the context menu and
 * the keyboard shortcuts. The state of those actions is worked out afresh from connection,
 * selection, running transfers and preferences, at construction, before a menu is shown, and again
 * inside the commands that change the phone. Those commands then open a dialog or question without
 * blocking, and a deletion goes ahead only from the answer to it.
 */
#include "app/files/file_menu.h"

#include "app/files/browser_table.h"
#include "app/files/name_dialog.h"
#include "app/shell/redraw.h"
#include "model/browsing.h"
#include "model/connection.h"
#include "model/entries.h"
#include "model/preferences.h"
#include "model/runs.h"
#include "phone/words.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

namespace ferrily {

// The pane is the QObject parent and so owns this object. The other arguments are kept as
// references and must outlive it.
FileMenu::FileMenu(const Connection& connection, Browsing& browsing, Runs& runs, Entries& entries,
                   const Preferences& preferences, BrowserTable& table, QWidget& pane)
    : QObject(&pane)
    , connection_(connection)
    , browsing_(browsing)
    , runs_(runs)
    , entries_(entries)
    , preferences_(preferences)
    , table_(table)
    , pane_(pane) {
    open_ = action(tr("Open"), QStringLiteral("open"));
    connect(open_, &QAction::triggered, this, [this] {
        // The selection is read when the action fires, not when the menu was built, so the
        // conditions are checked again here.
        const QList<Item> chosen = browsing_.selectedItems();
        if (chosen.size() == 1 && chosen.first().folder && !runs_.busy())
            browsing_.enter(chosen.first());
    });
    // The text stays empty until refresh() fills in the destination folder.
    save_ = action(QString(), QStringLiteral("saveTo"));
    connect(save_, &QAction::triggered, this, [this] { runs_.saveSelection(); });
    saveAs_ = action(tr("Save as…"), QStringLiteral("saveAs"));
    connect(saveAs_, &QAction::triggered, this, [this] { runs_.chooseSave(); });
    show_ = action(words::showInFolder(), QStringLiteral("showLastSave"));
    connect(show_, &QAction::triggered, this, [this] {
        if (runs_.lastSave())
            QDesktopServices::openUrl(QUrl::fromLocalFile(*runs_.lastSave()));
    });

    newFolder_ = action(tr("New Folder…"), QStringLiteral("newFolder"));
    newFolder_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    newFolder_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut works only once its action is added to a widget, and its context is judged from
    // that widget: here the pane and its children.
    pane_.addAction(newFolder_);
    connect(newFolder_, &QAction::triggered, this, &FileMenu::newFolder);

    // Only in the table, so that F2 and Delete in the filter field edit its text.
    rename_ = action(tr("Rename…"), QStringLiteral("rename"));
    rename_->setShortcut(QKeySequence(Qt::Key_F2));
    rename_->setShortcutContext(Qt::WidgetShortcut);
    table_.addAction(rename_);
    connect(rename_, &QAction::triggered, this, &FileMenu::renameSelected);
    delete_ = action(tr("Delete…"), QStringLiteral("delete"));
    delete_->setShortcut(QKeySequence::Delete);
    delete_->setShortcutContext(Qt::WidgetShortcut);
    table_.addAction(delete_);
    connect(delete_, &QAction::triggered, this, &FileMenu::deleteSelected);

    copyName_ = action(tr("Copy Name"), QStringLiteral("copyName"));
    connect(copyName_, &QAction::triggered, this, &FileMenu::copyNames);

    table_.setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is in viewport coordinates, hence the mapping through the viewport. popup()
    // returns at once, so the menu has to free itself.
    connect(&table_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { menuAt(pos)->popup(table_.viewport()->mapToGlobal(pos)); });
    new Redraw(this, [this] { refresh(); }, {&connection_, &browsing_, &runs_, &preferences_});
    refresh();
}

QAction* FileMenu::action(const QString& text, const QString& name) {
    auto* made = new QAction(text, this);
    made->setObjectName(name);
    return made;
}

void FileMenu::refresh() {
    const bool idle = !runs_.busy();
    // Changes to the phone's files need a connected phone and a browsing position that is not
    // still being placed.
    const bool here = connection_.info().has_value() && !browsing_.placing();
    const QList<Item> chosen = browsing_.selectedItems();
    const bool some = !chosen.isEmpty();
    const bool one = chosen.size() == 1;

    // Hidden rather than greyed out for a file or several rows. Testing the count first keeps
    // first() off an empty list.
    open_->setVisible(one && chosen.first().folder);
    open_->setEnabled(idle);
    // A destination of /home/me/Music gives "Save to Music".
    save_->setText(tr("Save to %1").arg(QDir(preferences_.destination()).dirName()));
    save_->setEnabled(idle && some);
    saveAs_->setEnabled(idle && some);
    show_->setEnabled(runs_.lastSave().has_value());
    newFolder_->setEnabled(idle && here);
    rename_->setEnabled(idle && here && one);
    delete_->setEnabled(idle && here && some);
    copyName_->setText(chosen.size() > 1 ? tr("Copy Names") : tr("Copy Name"));
    copyName_->setEnabled(some);
}

QMenu* FileMenu::menuAt(const QPoint& pos) {
    const QModelIndex index = table_.indexAt(pos);
    QItemSelectionModel* selection = table_.selectionModel();
    // A click on a row that is already selected falls through both branches and keeps the
    // selection, so with five rows selected, Delete from the menu still covers all five.
    if (!index.isValid())
        selection->clearSelection();
    else if (!selection->isRowSelected(index.row(), QModelIndex()))
        selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The selection may just have changed, so the actions are brought up to date before the menu
    // shows them.
    refresh();

    auto* menu = new QMenu(&table_);
    menu->setObjectName(QStringLiteral("fileMenu"));
    // Closing deletes only the menu; the actions are children of this object and are reused by the
    // next one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (index.isValid()) {
        menu->addAction(open_);
        menu->addAction(save_);
        menu->addAction(saveAs_);
    }
    menu->addAction(show_);
    menu->addSeparator();
    menu->addAction(newFolder_);
    if (index.isValid()) {
        menu->addAction(rename_);
        menu->addAction(delete_);
        menu->addSeparator();
        menu->addAction(copyName_);
    }
    return menu;
}

void FileMenu::newFolder() {
    // This can be called directly as well as through the action, so the enabled state is renewed
    // before it is relied on.
    refresh();
    if (!newFolder_->isEnabled())
        return;
    auto* dialog = new NameDialog(connection_, browsing_, entries_, std::nullopt, &pane_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void FileMenu::renameSelected() {
    refresh();
    const QList<Item> chosen = browsing_.selectedItems();
    if (!rename_->isEnabled() || chosen.size() != 1)
        return;
    // Passing the chosen item makes this a rename, where newFolder() passes nullopt.
    auto* dialog = new NameDialog(connection_, browsing_, entries_, chosen.first(), &pane_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void FileMenu::deleteSelected() {
    refresh();
    const QList<Item> chosen = browsing_.selectedItems();
    if (!delete_->isEnabled() || chosen.isEmpty())
        return;
    const qsizetype folders =
        std::count_if(chosen.cbegin(), chosen.cend(), [](const Item& item) { return item.folder; });
    // One item is named, several are counted: three items with one folder among them ask about "3
    // items" and get the folder warning below. %Ln also picks the plural form.
    const QString question =
        chosen.size() == 1 ? tr("Delete “%1” from your phone?").arg(chosen.first().name)
                           : tr("Delete %Ln items from your phone?", nullptr, int(chosen.size()));
    QString detail = tr("Your phone has no trash, so this can’t be undone.");
    // With a single item chosen, a folder count above zero means that item is itself the folder.
    if (folders > 0 && chosen.size() == 1)
        detail = tr("Everything in it is deleted too. Your phone has no trash, so this can’t be "
                    "undone.");
    else if (folders > 0)
        detail = tr("Folders are deleted with everything in them. Your phone has no trash, so this "
                    "can’t be undone.");

    auto* box = new QMessageBox(QMessageBox::Warning, tr("Delete from Phone"), question,
                                QMessageBox::NoButton, &pane_);
    box->setObjectName(QStringLiteral("deleteQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(detail);
    QPushButton* confirm = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmDelete"));
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    // Enter and Escape both land on Cancel, so deleting takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Session and folder are noted as the question opens, because open() does not block and either
    // may change before the answer. constLast() needs a path that is not empty.
    const QUuid session = connection_.session();
    const quint32 folder = browsing_.path().constLast().id;
    connect(box, &QMessageBox::buttonClicked, this,
            [this, confirm, chosen, session, folder](QAbstractButton* clicked) {
                // Asked about one phone and folder; an answer for another does nothing.
                if (clicked != confirm || connection_.session() != session ||
                    browsing_.path().constLast().id != folder)
                    return;
                // Removes the items captured when the question was asked, whatever is selected by
                // now.
                entries_.remove(chosen);
            });
    box->open();
}

void FileMenu::copyNames() {
    QStringList names;
    for (const Item& item : browsing_.selectedItems())
        names.append(item.name);
    // With nothing selected the clipboard keeps its content. Several names go one per line,
    // without a trailing newline.
    if (!names.isEmpty())
        QGuiApplication::clipboard()->setText(names.join(u'\n'));
}

} // namespace ferrily
