#pragma once

class QMenu;
class QWidget;

namespace ferrily {

class Model;

// The file pane's commands in the menu bar, placed as GNOME and KDE programs place them. The
// items that the pane already offers with a key (New Folder, Rename, Delete, Copy Name, Up,
// Back, Forward, Refresh) do what the pane's own action does and show its key; the pane keeps
// the key in the window, so that one key never has two owners there. Each item is enabled as its
// command is when its menu opens. window is where the pane's actions are found.
struct DesktopMenus {
    QMenu* file = nullptr;
    QMenu* edit = nullptr;
    QMenu* view = nullptr;
    QMenu* go = nullptr;
};

// Adds the pane's commands to the menus given, at their ends.
void addPaneCommands(const DesktopMenus& menus, Model& model, QWidget& window);

} // namespace ferrily
