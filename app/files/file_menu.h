#pragma once

#include <QObject>
#include <QPoint>

class QAction;
class QMenu;
class QWidget;

namespace ferrily {

class BrowserTable;
class Browsing;
class Connection;
class Entries;
class Preferences;
class Runs;

// The file table's context menu and the commands that manage the phone's files: a new folder
// (Ctrl+Shift+N anywhere in the pane), rename (F2) and delete (Delete) in the table, each asking
// first. Items that would touch the phone are disabled while a transfer runs, as the pane's
// buttons are.
class FileMenu : public QObject {
    Q_OBJECT
public:
    FileMenu(const Connection& connection, Browsing& browsing, Runs& runs, Entries& entries,
             const Preferences& preferences, BrowserTable& table, QWidget& pane);

    // The menu for a right click at pos in the table's viewport, made the way file managers do:
    // a click on an unselected row selects that row alone, a click on no row clears the
    // selection. It deletes itself when closed.
    QMenu* menuAt(const QPoint& pos);

    void newFolder();
    void renameSelected();
    void deleteSelected();
    void copyNames();

    QAction* openAction() const { return open_; }
    QAction* saveAction() const { return save_; }
    QAction* saveAsAction() const { return saveAs_; }
    QAction* showAction() const { return show_; }
    QAction* newFolderAction() const { return newFolder_; }
    QAction* renameAction() const { return rename_; }
    QAction* deleteAction() const { return delete_; }
    QAction* copyNameAction() const { return copyName_; }

private:
    void refresh();
    QAction* action(const QString& text, const QString& name);
    const Connection& connection_;
    Browsing& browsing_;
    Runs& runs_;
    Entries& entries_;
    const Preferences& preferences_;
    BrowserTable& table_;
    QWidget& pane_;
    QAction* open_ = nullptr;
    QAction* save_ = nullptr;
    QAction* saveAs_ = nullptr;
    QAction* show_ = nullptr;
    QAction* newFolder_ = nullptr;
    QAction* rename_ = nullptr;
    QAction* delete_ = nullptr;
    QAction* copyName_ = nullptr;
};

} // namespace ferrily
