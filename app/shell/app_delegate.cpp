/*
 * Builds the main window, its menus and the tray icon, and decides when the program may end.
 * launch() starts the connection and then sets up the window; menu and tray actions afterwards
 * call back into the delegate or the model. Quit requests meet in shouldTerminate(), which refuses
 * while a copy runs and otherwise stops the connection before exit is called. Closing the window
 * takes that path too when there is no tray. The window's geometry is kept in the settings file
 * between launches.
 */
#include "app/shell/app_delegate.h"

#include "app/files/files.h"
#include "app/files/icon_view.h"
#include "app/files/preview.h"
#include "app/looks/brand.h"
#include "app/looks/palette.h"
#include "app/panels/import_dialog.h"
#include "app/services/file_manager.h"
#include "app/shell/content.h"
#include "app/shell/desktop_menus.h"
#include "app/shell/placement.h"
#include "model/model.h"
#include "model/settings.h"
#include "phone/bundle.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTextEdit>

namespace ferrily {

const QString AppDelegate::windowKey = QStringLiteral("Ferrily Window");

namespace {

const QColor& windowColour() {
    static const QColor colour = QColor::fromRgbF(0.035f, 0.09f, 0.16f);
    return colour;
}

// The default for the alert hook. exec() runs its own event loop and returns once the box is
// dismissed; the answer is not read, since the one button only acknowledges the warning.
void runAlert(QWidget* window) {
    const QString title = QCoreApplication::translate("AppDelegate", "A copy is still in progress");
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, window);
    box.setInformativeText(QCoreApplication::translate(
        "AppDelegate",
        "Wait for the transfer to finish to avoid an incomplete copy. To stop it, click Stop in "
        "the window."));
    box.addButton(QCoreApplication::translate("AppDelegate", "Keep copying"),
                  QMessageBox::AcceptRole);
    // A message box sizes itself by its text alone; leave the title bar room for the title.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // An empty spacer in a new row across the full width forces a minimum width: a title 200
        // pixels wide gives 200 * 3 / 2 + 120 = 420.
        const int room = QFontMetrics(QApplication::font()).horizontalAdvance(box.windowTitle());
        grid->addItem(
            new QSpacerItem(room * 3 / 2 + 120, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

// Edit commands go to whichever text field or list has the focus, as the platform's first
// responder would.
template <typename Edit, typename View>
QAction* editAction(QMenu* menu, const QString& title, const QKeySequence& key, Edit onEdit,
                    View onView) {
    QAction* action = menu->addAction(title);
    action->setShortcut(key);
    QObject::connect(action, &QAction::triggered, menu, [onEdit, onView] {
        QWidget* focus = QApplication::focusWidget();
        // qobject_cast gives null for a null pointer, so the command does nothing when no widget
        // has the focus. onEdit is a generic lambda because it is called with two unrelated field
        // types.
        if (auto* line = qobject_cast<QLineEdit*>(focus))
            onEdit(line);
        else if (auto* text = qobject_cast<QTextEdit*>(focus))
            onEdit(text);
        else if (auto* view = qobject_cast<QAbstractItemView*>(focus))
            onView(view);
    });
    return action;
}

} // namespace

Window::Window(AppDelegate& delegate, QWidget* parent)
    : QMainWindow(parent)
    , delegate_(delegate) {
    setWindowTitle(tr("Ferrily"));
    // A close hides the window rather than destroying it; the delegate goes on using it and
    // deletes it itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // No minimum of its own: its layout adds the menu bar on top of the content's 842 x 594.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, windowColour());
    setPalette(background);
}

// Ignoring the event keeps the window open, which happens when the close would mean quitting while
// a copy runs.
void Window::closeEvent(QCloseEvent* event) {
    if (delegate_.windowWillClose())
        event->accept();
    else
        event->ignore();
}

// Sets the defaults of the three hooks through which the delegate warns the user, leaves the event
// loop and asks whether a tray exists. The window is not made until launch(), so the methods that
// may run earlier check window_ for null.
AppDelegate::AppDelegate(Model& model, Content content, QObject* parent)
    : QObject(parent)
    , alert(runAlert)
    , exit([] { QCoreApplication::quit(); })
    , hasTray([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
    , m(model)
    , content_(std::move(content)) {}

// The window has no parent, so it must be deleted here. The tray menu goes with it as its child,
// while the tray icon is a child of the delegate.
AppDelegate::~AppDelegate() {
    delete window_;
}

void AppDelegate::launch() {
    // The phone opens on its lane while the window is built; what it finds arrives through the
    // event loop, once the window is there.
    QPointer<AppDelegate> self(this);
    // The guard turns the callback into a no-op once the delegate is destroyed. With quietWindow()
    // set, a phone that becomes ready leaves the window where it is.
    m.connection().onReady = [self] {
        if (self && !self->m.settings().quietWindow())
            self->bringForward();
    };
    m.connection().start();
    window_ = new Window(*this);
    if (content_)
        window_->setCentralWidget(content_(m, window_));
    // Comes after the central widget is set, because the View menu looks for its actions there,
    // and before the resize, because the menu bar's height depends on its menus. A bar 25 pixels
    // high gives a window of 940 x 670.
    configureMenus();

    // The content area is 940 × 645; the menu bar sits above it, inside the window here.
    window_->resize(940, 645 + window_->menuBar()->sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    // Read after the default size and position are set, so a stored geometry replaces them and a
    // first launch keeps the centred default.
    const QSettings store(m.settings().file(), QSettings::IniFormat);
    const QByteArray geometry = store.value(windowKey).toByteArray();
    if (!geometry.isEmpty())
        window_->restoreGeometry(geometry);

    bringForward();
    // Once shown, with its frame and its final size.
    placeOnScreen(*window_);
}

void AppDelegate::configureMenus() {
    QMenuBar* bar = window_->menuBar();

    // The shape of GNOME's and KDE's programs: File, Edit, View, Go, Help.
    QMenu* file = bar->addMenu(tr("&File"));
    QMenu* edit = bar->addMenu(tr("&Edit"));
    QMenu* view = bar->addMenu(tr("&View"));
    QMenu* go = bar->addMenu(tr("&Go"));
    // Called before the entries below are added, so whatever it puts into these menus at this
    // point stands above them.
    addPaneCommands({file, edit, view, go}, m, *window_);

    QAction* import = file->addAction(tr("Import from Phone…"));
    import->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(import, &QAction::triggered, this, [this] { ImportDialog::offer(m, window_); });
    file->addSeparator();
    QAction* close = file->addAction(tr("Close Window"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    // Goes through closeEvent() like the title bar's button, so the same rules about the tray and
    // a running copy apply.
    connect(close, &QAction::triggered, window_, &QWidget::close);
    // No key: Ctrl+H shows hidden files in the desktops' file managers.
    QAction* hide = file->addAction(tr("Hide Ferrily"));
    // Without a tray nothing could bring a hidden window back: minimise it instead.
    connect(hide, &QAction::triggered, window_, [this] {
        if (hasTray())
            window_->hide();
        else
            window_->showMinimized();
    });
    QAction* quitAction = file->addAction(tr("Quit Ferrily"));
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quitAction, &QAction::triggered, this, &AppDelegate::quit);

    edit->addSeparator();
    // Lists get an empty handler for Undo, Cut, Copy and Paste, so those do nothing while a list
    // has the focus; Select All below works on both.
    editAction(
        edit, tr("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), [](auto* field) { field->undo(); },
        [](QAbstractItemView*) {});
    editAction(
        edit, tr("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), [](auto* field) { field->cut(); },
        [](QAbstractItemView*) {});
    editAction(
        edit, tr("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [](auto* field) { field->copy(); },
        [](QAbstractItemView*) {});
    editAction(
        edit, tr("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), [](auto* field) { field->paste(); },
        [](QAbstractItemView*) {});
    editAction(
        edit, tr("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A),
        [](auto* field) { field->selectAll(); },
        [](QAbstractItemView* view) { view->selectAll(); });
    edit->addSeparator();
    QAction* preferences = edit->addAction(tr("Preferences…"));
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(preferences, &QAction::triggered, this, &AppDelegate::settings);

    // The central widget comes from the content function and may be absent, of another type or
    // without a files pane; the picture entries are then left out.
    if (auto* content = qobject_cast<ferrily::Content*>(window_->centralWidget());
        content && content->files()) {
        view->addSeparator();
        view->addAction(content->files()->pictures()->iconsAction());
        view->addAction(content->files()->pictures()->previewAction());
    }
    view->addSeparator();
    QAction* show = view->addAction(tr("Show Ferrily"));
    show->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    connect(show, &QAction::triggered, this, &AppDelegate::showWindow);
    QAction* minimize = view->addAction(tr("Minimize"));
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(minimize, &QAction::triggered, window_, &QWidget::showMinimized);

    QMenu* help = bar->addMenu(tr("&Help"));
    connect(help->addAction(tr("Quick Start")), &QAction::triggered, this, &AppDelegate::helpPage);
    connect(help->addAction(tr("About Ferrily")), &QAction::triggered, this, [this] {
        QMessageBox::about(
            window_, tr("About Ferrily"),
            tr("Ferrily %1\nAndroid USB transfer\n\nFree software under the GNU General Public "
               "License, version 3 or later.")
                .arg(QCoreApplication::applicationVersion()));
    });

    statusMenu_ = new QMenu(window_);
    statusMenu_->setObjectName(QStringLiteral("trayMenu"));
    // Disabled because it is a line of text, not a command; menuWillOpen() replaces the wording
    // before the menu shows.
    stateText_ = statusMenu_->addAction(tr("Waiting for USB"));
    stateText_->setEnabled(false);
    connect(statusMenu_->addAction(tr("Show Ferrily")), &QAction::triggered, this,
            &AppDelegate::showWindow);
    reconnectItem_ = statusMenu_->addAction(tr("Reconnect"));
    connect(reconnectItem_, &QAction::triggered, this, &AppDelegate::reconnect);
    statusMenu_->addSeparator();
    chimeItem_ = statusMenu_->addAction(tr("Play Sounds"));
    chimeItem_->setCheckable(true);
    chimeItem_->setChecked(!m.settings().mute());
    // Connected to triggered, which setChecked() does not emit. Correcting the tick in
    // menuWillOpen() therefore cannot flip the setting.
    connect(chimeItem_, &QAction::triggered, this, &AppDelegate::toggleSound);
    connect(statusMenu_->addAction(tr("Preferences…")), &QAction::triggered, this,
            &AppDelegate::settings);
    connect(statusMenu_->addAction(tr("Quick Start")), &QAction::triggered, this,
            &AppDelegate::helpPage);
    statusMenu_->addSeparator();
    QAction* quitItem = statusMenu_->addAction(tr("Quit Ferrily"));
    quitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quitItem, &QAction::triggered, this, &AppDelegate::quit);
    connect(statusMenu_, &QMenu::aboutToShow, this, &AppDelegate::menuWillOpen);

    item_ = new QSystemTrayIcon(this);
    item_->setIcon(
        QIcon(Brand::drop().scaled(QSize(34, 34), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    item_->setToolTip(tr("Ferrily • Android USB transfer"));
    item_->setContextMenu(statusMenu_);
    connect(item_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Trigger is a plain click; other reasons, such as the request for the context
                // menu, do not raise the window.
                if (reason == QSystemTrayIcon::Trigger)
                    showWindow();
            });
    // The icon object is made in either case, but without a tray it stays hidden.
    if (hasTray())
        item_->show();
}

// Does nothing before launch() has built the window. A minimised window needs showNormal() to come
// back, while show() leaves a maximised one maximised; raising and activating then put it in front
// and ask for the focus.
void AppDelegate::bringForward() {
    if (window_ == nullptr)
        return;
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->activateWindow();
}

void AppDelegate::showWindow() {
    bringForward();
}

void AppDelegate::settings() {
    bringForward();
    m.preferences().setOptions(true);
}

void AppDelegate::reconnect() {
    bringForward();
    m.connection().reconnect();
}

void AppDelegate::toggleSound() {
    // Flips the stored value rather than copying the tick. The tick is its inverse: sounds on
    // means mute is false.
    m.settings().setMute(!m.settings().mute());
}

// Without a resource folder or the text file the command has no effect; if the file exists but
// cannot be opened, launch() puts a notice on the runs.
void AppDelegate::helpPage() {
    const QString resources = Bundle::resources();
    if (resources.isEmpty())
        return;
    const QString file = resources + QStringLiteral("/Quick Start.txt");
    if (QFileInfo::exists(file))
        FileManager::launch(m.runs(), file);
}

// A window that is visible but behind another program's is not active, so it counts as unattended.
bool AppDelegate::attended() const {
    return window_ != nullptr && window_->isVisible() && !window_->isMinimized() &&
           window_->isActiveWindow();
}

void AppDelegate::quit() {
    shouldTerminate();
}

void AppDelegate::quitWhenDone() {
    // No alert: it would wait for a click, and a signal cannot be told no.
    if (!m.runs().busy()) {
        shouldTerminate();
        return;
    }
    // A copy may outlast several requests to quit; the first has already left a connection
    // waiting, and further ones add nothing.
    if (owedQuit_)
        return;
    // Queued, so the check runs from the event loop and not in the middle of the model's own
    // change. Each change looks again at whether a run is busy, and the first that finds none
    // drops the connection and quits.
    owedQuit_ = connect(
        &m, &Model::changed, this,
        [this] {
            if (m.runs().busy())
                return;
            disconnect(owedQuit_);
            shouldTerminate();
        },
        Qt::QueuedConnection);
}

// Brings the tray menu up to date each time it opens, so the entries need not follow the model in
// between. Reconnect is disabled during a run.
void AppDelegate::menuWillOpen() {
    if (const std::optional<DeviceInfo>& info = m.connection().info())
        stateText_->setText(tr("%1 · USB connected").arg(info->name));
    else
        stateText_->setText(m.connection().status());
    chimeItem_->setChecked(!m.settings().mute());
    reconnectItem_->setEnabled(!m.runs().busy());
}

// Returns whether the window may close. The geometry is saved first, whichever way the decision
// goes. With a tray the close is allowed even during a copy, since the connection is not stopped.
bool AppDelegate::windowWillClose() {
    saveGeometry();
    if (hasTray())
        return true;
    // With no tray nothing could bring the window back, so closing it means quitting.
    return shouldTerminate();
}

// Returns false when a running copy forbids quitting, and true once shutdown has begun. True does
// not mean the program has ended: exit() is called later, from the callback of stop(). With no
// tray, closing the window during a copy shows the alert, returns false here and so leaves the
// window open.
bool AppDelegate::shouldTerminate() {
    if (m.runs().busy()) {
        bringForward();
        alert(window_);
        return false;
    }
    // A second request while the connection is stopping is agreed to without calling stop() again.
    if (terminating_)
        return true;
    terminating_ = true;
    saveGeometry();
    QPointer<AppDelegate> self(this);
    m.connection().stop([self] {
        if (!self)
            return;
        // Emitted before exit(), so directly connected receivers run before the event loop is told
        // to end.
        emit self->terminated();
        self->exit();
    });
    return true;
}

void AppDelegate::saveGeometry() {
    if (window_ == nullptr)
        return;
    // Written to the model's own settings file under windowKey, the same place launch() reads it
    // from.
    QSettings store(m.settings().file(), QSettings::IniFormat);
    store.setValue(windowKey, window_->saveGeometry());
}

} // namespace ferrily
