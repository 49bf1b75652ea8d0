#pragma once

#include <QMainWindow>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace ferrily {

class AppDelegate;
class Model;

// The main window; closing it only hides it, or asks to quit where there is no tray to come back
// from.
class Window : public QMainWindow {
    Q_OBJECT

public:
    Window(AppDelegate& delegate, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AppDelegate& delegate_;
};

// The program's shell: the window, the main menu, the tray icon with its menu, and the rule for
// quitting.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // content makes the window's root view; tests give a lighter one.
    using Content = std::function<QWidget*(Model& model, QWidget* parent)>;

    explicit AppDelegate(Model& model, Content content = {}, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Builds the window and menus, starts the model and brings the window forward.
    void launch();

    void showWindow();
    void settings();
    void reconnect();
    void toggleSound();
    void helpPage();
    void quit();
    // A quit no one can be asked about (a signal): it waits for the running copies to end.
    void quitWhenDone();

    // Whether the window is in front of the user: shown, not minimized and active.
    bool attended() const;

    // Refreshes the tray menu as it opens.
    void menuWillOpen();
    // The window closed; false when it must stay open.
    bool windowWillClose();
    // A request to quit: refused with an alert while a copy runs; otherwise the model stops and
    // the program ends once the lane has run everything queued before. True when accepted.
    bool shouldTerminate();

    Window* window() const { return window_; }
    QSystemTrayIcon* item() const { return item_; }
    QMenu* statusMenu() const { return statusMenu_; }
    QAction* stateText() const { return stateText_; }
    QAction* chimeItem() const { return chimeItem_; }
    QAction* reconnectItem() const { return reconnectItem_; }
    bool terminating() const { return terminating_; }

    // Shows the "copy in progress" alert; tests answer it themselves.
    std::function<void(QWidget* window)> alert;
    // Ends the event loop once the termination is answered.
    std::function<void()> exit;
    // Whether the desktop shows tray icons; tests choose.
    std::function<bool()> hasTray;

    static const QString windowKey;

signals:
    // The lane has run everything queued before the accepted termination.
    void terminated();

private:
    void configureMenus();
    void bringForward();
    void saveGeometry();

    Model& m;
    Content content_;
    Window* window_ = nullptr;
    QSystemTrayIcon* item_ = nullptr;
    QMenu* statusMenu_ = nullptr;
    QAction* stateText_ = nullptr;
    QAction* chimeItem_ = nullptr;
    QAction* reconnectItem_ = nullptr;
    bool terminating_ = false;
    QMetaObject::Connection owedQuit_;
};

} // namespace ferrily
