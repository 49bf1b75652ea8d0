#pragma once

class QAction;
class QWidget;

namespace ferrily {

class Browsing;
class Runs;

// The keys that move between folders in the file managers of Linux desktops, on the file pane:
// Alt+Up, and Backspace in the table, go up; Alt+Left and Alt+Right go back and forward through
// the folders visited; F5 reads the folder again. Each is enabled when its step can be taken.
// Keyboard focus starts in the table whenever the pane is shown.
struct GoKeys {
    QAction* up = nullptr;
    QAction* back = nullptr;
    QAction* forward = nullptr;
    QAction* refresh = nullptr;
};

GoKeys addGoKeys(QWidget& pane, QWidget& table, Browsing& browsing, Runs& runs);

} // namespace ferrily
