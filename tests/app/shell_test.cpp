/*
 * Drives the application shell over a model with a fake phone: launching, menus, hiding, alerts
 * and quitting. The fixture replaces the shell's tray check, exit and alert with lambdas over its
 * own fields, so a quit shows up as a count and an alert needs no answer. Phone work runs on the
 * model's lane, which a gate can hold to freeze a copy halfway. While it is held the tests let
 * only main-thread events through with settleMain(); they call settle(lane) once the gate is open,
 * and then check what the shell did.
 */
#include "app/shell/app_delegate.h"
#include "app/shell/content.h"
#include "model/model.h"
#include "model/settings.h"
#include "phone/job.h"
#include "tests/model/fakes.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace ferrily::test {
namespace {

// Work that holds the lane until the test lets it go.
class Gate {
public:
    // Called on the lane's thread. It reports its arrival and sleeps, giving up the mutex while it
    // waits so that open() and waitEntered() can get in. Once the gate is open it returns at once,
    // because the condition is tested before the first sleep.
    void hold() {
        std::unique_lock guard(lock_);
        entered_ = true;
        wake_.notify_all();
        wake_.wait(guard, [this] { return open_; });
    }
    // Opens the gate for good, as nothing sets open_ back to false. Calling it twice is harmless,
    // which matters because the fixture's destructor calls it again after finishCopy().
    void open() {
        std::lock_guard guard(lock_);
        open_ = true;
        wake_.notify_all();
    }
    // Blocks the test until the work has really begun to hold the lane. entered_ is never reset,
    // so this can wait for the first hold() only.
    void waitEntered() {
        std::unique_lock guard(lock_);
        wake_.wait(guard, [this] { return entered_; });
    }

private:
    std::mutex lock_;
    // Shared by two kinds of waiters with different conditions, hence notify_all: a single wake-up
    // could go to the one whose condition is still false.
    std::condition_variable wake_;
    bool open_ = false;
    bool entered_ = false;
};

// The order of the members matters: shell is built from *rig.model, so rig must come first, and
// destruction in reverse order ends the shell before its model.
class Shell : public ::testing::Test {
protected:
    Shell() {
        // Reads the field at each call, so a test can set tray to false before launch() and the
        // shell sees it.
        shell.hasTray = [this] { return tray; };
        shell.exit = [this] { ++exits; };
        shell.alert = [this](QWidget* window) {
            ++alerts;
            // Taken at the moment of the alert. Looking at the window afterwards could not tell
            // whether it came forward before the alert or after it.
            alertWindowShown = window != nullptr && window->isVisible();
        };
    }

    // A test that stops at a failed assertion may leave work waiting at the gate. Without this
    // that work would hold the lane forever.
    ~Shell() override { gate.open(); }

    Model& model() { return *rig.model; }

    // Starts a transfer run whose work waits at the gate.
    void startCopy() {
        // The copier goes unused and no bytes move: the run counts as a copy under way just
        // because its work has not returned. It needs the session of a connected phone, so tests
        // call rig.connect() first.
        model().runs().run(model().connection().session(), QStringLiteral("Sending 1 item"),
                           std::nullopt, {}, [this](Copier&) -> std::optional<QList<Item>> {
                               gate.hold();
                               return std::nullopt;
                           });
        // Not settle(lane): the lane is held by the gate until finishCopy() opens it.
        settleMain();
        ASSERT_FALSE(model().runs().jobs().isEmpty());
    }

    // The gate stays open afterwards, so a second startCopy() in the same test would run straight
    // through instead of waiting.
    void finishCopy() {
        gate.open();
        settle(model().lane());
        ASSERT_TRUE(model().runs().jobs().isEmpty());
    }

    Rig rig;
    AppDelegate shell{*rig.model};
    Gate gate;
    bool tray = true;
    int exits = 0;
    int alerts = 0;
    bool alertWindowShown = false;
};

TEST_F(Shell, WindowHasTheDesignedSizesAndTitle) {
    shell.launch();
    Window* window = shell.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ferrily"));
    // The height is the content's 645 plus whatever the style gives the menu bar: with a bar of 24
    // pixels the window is 669 high.
    EXPECT_EQ(window->size(), QSize(940, 645 + window->menuBar()->sizeHint().height()));
    // The window adds the menu bar on top of its content's minimum (Content's own 842 x 594).
    auto* content = new QWidget;
    // A plain widget with the same minimum takes the content's place, so that the window's own
    // share of the minimum can be measured exactly.
    content->setMinimumSize(842, 594);
    window->setCentralWidget(content);
    content->show();
    // Layout requests are posted events. Delivering them here makes the window learn the new
    // minimum before the resize, which is then held at 842 x 594 plus the menu bar instead of 100
    // x 100.
    QCoreApplication::sendPostedEvents(window, QEvent::LayoutRequest);
    window->resize(100, 100);
    EXPECT_EQ(content->size(), QSize(842, 594));
    EXPECT_EQ(window->size(), QSize(842, 594 + window->menuBar()->sizeHint().height()));
    EXPECT_TRUE(window->isVisible());
    // The model was started: the listener is installed.
    EXPECT_TRUE(static_cast<bool>(rig.plugged));
}

TEST_F(Shell, GeometryIsKeptAcrossLaunches) {
    shell.launch();
    shell.window()->resize(1010, 700);
    ASSERT_TRUE(shell.shouldTerminate());
    settle(model().lane());
    // The geometry has to be in the settings file by the time the quit is through, since the next
    // launch has nothing else to go by.
    EXPECT_FALSE(QSettings(rig.settings.file(), QSettings::IniFormat)
                     .value(AppDelegate::windowKey)
                     .toByteArray()
                     .isEmpty());

    // A second delegate over the same model and settings plays the next launch.
    AppDelegate again(model());
    again.hasTray = [] { return false; };
    again.launch();
    EXPECT_EQ(again.window()->size(), QSize(1010, 700));
}

// A window stored where no screen is now (another monitor, another resolution) comes back
// with its title bar on this one.
TEST_F(Shell, AWindowStoredOffScreenIsPlacedBackOnIt) {
    shell.launch();
    const QRect room = shell.window()->screen()->availableGeometry();
    for (const QPoint& away : {QPoint(5000, 4000), QPoint(-3000, -2000)}) {
        SCOPED_TRACE(away.x());
        shell.window()->move(away);
        // Written straight to the settings rather than by quitting, because the same shell is
        // needed again for the second position.
        QSettings(rig.settings.file(), QSettings::IniFormat)
            .setValue(AppDelegate::windowKey, shell.window()->saveGeometry());

        AppDelegate again(model());
        again.hasTray = [] { return false; };
        again.launch();
        const QRect frame = again.window()->frameGeometry();
        EXPECT_TRUE(room.contains(frame.topLeft())) << frame.x() << "," << frame.y();
        // The far edges are checked only when the frame fits the screen. A larger window must
        // stick out somewhere, and then the top left corner, with the title bar, is what has to
        // stay in view.
        if (frame.width() <= room.width()) {
            EXPECT_LE(frame.right(), room.right());
        }
        if (frame.height() <= room.height()) {
            EXPECT_LE(frame.bottom(), room.bottom());
        }
    }
}

// The menu bar has the shape of GNOME's and KDE's programs, every command of the design in it,
// and no key with two owners (Qt would then run neither).
TEST_F(Shell, TheMenuBarHasTheDesktopsShapeAndEachKeyOneOwner) {
    // Launched with the real Content, unlike the fixture's shell, so that the pane's own actions
    // and their keys take part in the search for double owners.
    AppDelegate full(model(), [](Model& m, QWidget* parent) { return new Content(m, parent); });
    full.hasTray = [] { return false; };
    rig.connect([](TestPhone& p) {
        const Item dcim = p.add(rootId, QStringLiteral("DCIM"), true);
        p.add(dcim.id, QStringLiteral("Camera"), true);
    });
    full.launch();
    settle(model().lane());
    settleMain();
    QMenuBar* bar = full.window()->menuBar();
    QStringList titles;
    QStringList items;
    for (QAction* top : bar->actions()) {
        titles << top->text();
        // Goes one level deep: a submenu would give its title here but not its entries.
        for (QAction* item : top->menu()->actions())
            if (!item->isSeparator())
                items << item->text();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"),
                                   QStringLiteral("&View"), QStringLiteral("&Go"),
                                   QStringLiteral("&Help")}));
    for (const char* command : {"Send to phone…",
                                "Save to computer",
                                "Save as…",
                                "New Folder…",
                                "Close Window",
                                "Hide Ferrily",
                                "Quit Ferrily",
                                "Rename…",
                                "Delete…",
                                "Copy Name",
                                "Undo",
                                "Cut",
                                "Copy",
                                "Paste",
                                "Select All",
                                "Preferences…",
                                "Refresh",
                                "Sort by Name",
                                "Sort by Modified",
                                "Sort by Size",
                                "Show Ferrily",
                                "Minimize",
                                "Up",
                                "Back",
                                "Forward",
                                "Internal storage",
                                "Downloads",
                                "Quick Start",
                                "About Ferrily"})
        EXPECT_TRUE(items.contains(QString::fromUtf8(command))) << command;

    // Keeps the text of the action that first took each key, so that a clash can name both sides.
    QHash<QKeySequence, QString> owners;
    for (QAction* action : full.window()->findChildren<QAction*>()) {
        // The tray's menu is a window of its own, and the menu bar's items that show the pane's
        // keys take them only while their menu is open.
        if (action->parent() && action->parent()->objectName() == QStringLiteral("trayMenu"))
            continue;
        // Both conditions are needed: an action in a menu with a wider shortcut context does
        // compete for its key and must be counted.
        if (qobject_cast<QMenu*>(action->parent()) &&
            action->shortcutContext() == Qt::WidgetShortcut)
            continue;
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_FALSE(owners.contains(key))
                << key.toString().toStdString() << ": " << owners.value(key).toStdString()
                << " and " << action->text().toStdString();
            owners.insert(key, action->text());
        }
    }

    // Go ▸ Up does what the pane's Alt+Up does, and is enabled as it is.
    model().browsing().browse(QList<Item>{Item::root}, std::nullopt, false, false);
    settle(model().lane());
    QMenu* go = bar->actions().at(3)->menu();
    QAction* up = go->findChild<QAction*>(QStringLiteral("menu_goUp"));
    ASSERT_NE(up, nullptr);
    // The menu is not popped up. Emitting the signal that precedes its opening is enough to bring
    // the state of its items up to date, so it is repeated after each change of folder.
    emit go->aboutToShow();
    EXPECT_FALSE(up->isEnabled()) << "at the root";
    // One level below the root, where Up has somewhere to go. Triggering it must lead back to the
    // root, whose list of components is empty.
    model().browsing().enter(model().browsing().rows().constFirst());
    settle(model().lane());
    settleMain();
    emit go->aboutToShow();
    ASSERT_TRUE(up->isEnabled());
    up->trigger();
    settle(model().lane());
    EXPECT_TRUE(model().browsing().components().isEmpty());
}

// menuWillOpen() comes before each look at the items after a change, standing in for the user
// opening the menu. The item for sounds is the reverse of the setting: mute true shows it
// unchecked.
TEST_F(Shell, StatusMenuShowsTheConnectionMuteAndReconnectState) {
    shell.launch();
    shell.menuWillOpen();
    EXPECT_EQ(shell.stateText()->text(), QStringLiteral("Waiting for USB"));
    EXPECT_FALSE(shell.stateText()->isEnabled());
    EXPECT_TRUE(shell.chimeItem()->isChecked());
    EXPECT_TRUE(shell.reconnectItem()->isEnabled());

    rig.connect();
    ASSERT_TRUE(model().connection().info().has_value());
    rig.settings.setMute(true);
    shell.menuWillOpen();
    EXPECT_EQ(shell.stateText()->text(), QStringLiteral("Pixel 8 \u00B7 USB connected"));
    EXPECT_FALSE(shell.chimeItem()->isChecked());

    // Choosing "Play Sounds" while muted turns the sounds back on.
    shell.chimeItem()->trigger();
    EXPECT_FALSE(rig.settings.mute());
    shell.menuWillOpen();
    EXPECT_TRUE(shell.chimeItem()->isChecked());

    startCopy();
    shell.menuWillOpen();
    EXPECT_FALSE(shell.reconnectItem()->isEnabled());
    finishCopy();
    shell.menuWillOpen();
    EXPECT_TRUE(shell.reconnectItem()->isEnabled());
}

TEST_F(Shell, StatusMenuHasTheDesignedItems) {
    shell.launch();
    QStringList titles;
    // Separators become "-" so that one comparison covers names, order and grouping.
    for (const QAction* action : shell.statusMenu()->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Waiting for USB"), QStringLiteral("Show Ferrily"),
                           QStringLiteral("Reconnect"), QStringLiteral("-"),
                           QStringLiteral("Play Sounds"), QStringLiteral("Preferences\u2026"),
                           QStringLiteral("Quick Start"), QStringLiteral("-"),
                           QStringLiteral("Quit Ferrily")}));
    EXPECT_EQ(shell.item()->toolTip(), QStringLiteral("Ferrily \u2022 Android USB transfer"));
}

TEST_F(Shell, PreferencesFromTheMenuShowsTheWindowAndTheSheet) {
    shell.launch();
    shell.window()->hide();
    shell.settings();
    EXPECT_TRUE(shell.window()->isVisible());
    EXPECT_TRUE(model().preferences().options());
}

TEST_F(Shell, QuitDuringACopyIsRefusedWithTheAlert) {
    shell.launch();
    rig.connect();
    startCopy();
    // Hidden on purpose: only then does a visible window at the time of the alert prove that the
    // shell brought it back.
    shell.window()->hide();

    EXPECT_FALSE(shell.shouldTerminate());
    EXPECT_EQ(alerts, 1);
    EXPECT_TRUE(alertWindowShown); // brought forward before the alert
    // Gives a merely postponed exit the chance to run, so that a count of zero means the quit was
    // truly refused.
    settleMain();
    EXPECT_EQ(exits, 0);
    // Nothing was stopped: the copy still runs and the loop still listens.
    EXPECT_FALSE(model().runs().jobs().constFirst()->stopped());
    EXPECT_TRUE(static_cast<bool>(rig.plugged));

    finishCopy();
    // True means that the quit has begun, not that it is over: the exit is counted once the lane
    // has settled.
    EXPECT_TRUE(shell.shouldTerminate());
    settle(model().lane());
    EXPECT_EQ(exits, 1);
}

TEST_F(Shell, QuitEndsOnlyAfterTheLaneRanWhatStopQueued) {
    shell.launch();
    std::atomic<bool> released = false;
    // The flag is atomic because the release happens on the lane while the test reads it from the
    // main thread.
    rig.connect([&released](TestPhone& phone) { phone.gone = &released; });
    ASSERT_TRUE(model().connection().info().has_value());

    // Something already on the lane delays the release that stop() queues behind it.
    model().lane().post([this] { gate.hold(); });
    // From here on the lane is certainly occupied, so the release cannot have run before the
    // checks below.
    gate.waitEntered();
    bool releasedAtExit = false;
    // Reads the flag inside the exit itself. Reading it after settling would also pass if the
    // program had left before the phone was released.
    shell.exit = [&] {
        ++exits;
        releasedAtExit = released.load();
    };

    EXPECT_TRUE(shell.shouldTerminate());
    EXPECT_FALSE(static_cast<bool>(rig.plugged)); // stop() dropped the listener at once
    settleMain();
    EXPECT_EQ(exits, 0);

    gate.open();
    settle(model().lane());
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(releasedAtExit);

    // A second request while the first is answered does not stop twice or quit twice.
    EXPECT_TRUE(shell.shouldTerminate());
    settle(model().lane());
    EXPECT_EQ(exits, 1);
}

TEST_F(Shell, ClosingTheWindowWithATrayOnlyHidesIt) {
    shell.launch();
    EXPECT_TRUE(shell.window()->close());
    EXPECT_FALSE(shell.window()->isVisible());
    // A quit would end on the lane, so it is settled before the count is trusted to stay at zero.
    settle(model().lane());
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(static_cast<bool>(rig.plugged));
    shell.showWindow();
    EXPECT_TRUE(shell.window()->isVisible());
}

TEST_F(Shell, ClosingTheWindowWithoutATrayQuitsThroughTheSameRule) {
    // Set before launch(), so the shell never sees a tray in this test.
    tray = false;
    shell.launch();
    rig.connect();
    startCopy();
    // close() returns false when the window refuses the close event, which is how the running copy
    // keeps the window open.
    EXPECT_FALSE(shell.window()->close());
    EXPECT_TRUE(shell.window()->isVisible());
    EXPECT_EQ(alerts, 1);

    finishCopy();
    EXPECT_TRUE(shell.window()->close());
    settle(model().lane());
    EXPECT_EQ(exits, 1);
}

TEST_F(Shell, HideMinimisesWhenNoTrayCouldBringTheWindowBack) {
    struct Case {
        const char* name;
        bool tray;
        bool visible;
        bool minimised;
    };
    // Qt still counts a minimised window as visible, so the case without a tray expects both flags
    // true. With a tray the window is hidden and not minimised.
    const Case cases[] = {
        {"with a tray", true, false, false},
        {"without a tray", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tray = c.tray;
        shell.launch();
        shell.showWindow();
        // Looked up afresh in each round, as launch() runs again for each case on the same shell.
        QAction* hide = nullptr;
        for (QAction* action : shell.window()->findChildren<QAction*>())
            if (action->text() == QStringLiteral("Hide Ferrily"))
                hide = action;
        ASSERT_NE(hide, nullptr);
        // Ctrl+H shows hidden files in the desktops' file managers; nothing here takes it.
        for (QAction* action : shell.window()->findChildren<QAction*>())
            EXPECT_FALSE(action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_H)))
                << action->text().toStdString();
        hide->trigger();
        settleMain();
        EXPECT_EQ(shell.window()->isVisible(), c.visible);
        EXPECT_EQ(shell.window()->isMinimized(), c.minimised);
        EXPECT_EQ(exits, 0);
        // Brings the window back, so that the state one case leaves does not pass for the result
        // of the next.
        shell.window()->showNormal();
    }
}

TEST_F(Shell, QuietWindowKeepsAClosedWindowClosedOnConnection) {
    shell.launch();
    // Set before the phone is connected, because the connection is the moment when the shell
    // decides whether to show the window.
    rig.settings.setQuietWindow(true);
    shell.window()->hide();
    rig.connect();
    ASSERT_TRUE(model().connection().info().has_value());
    EXPECT_FALSE(shell.window()->isVisible());
}

// The counterpart of the quiet window test: the same steps without that setting must end with the
// window shown.
TEST_F(Shell, FirstConnectionBringsAClosedWindowForward) {
    shell.launch();
    shell.window()->hide();
    rig.connect();
    ASSERT_TRUE(model().connection().info().has_value());
    EXPECT_TRUE(shell.window()->isVisible());
}

} // namespace
} // namespace ferrily::test
