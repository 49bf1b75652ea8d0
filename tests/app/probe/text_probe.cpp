// Loaded into the real program as a Qt generic plugin (QT_QPA_GENERIC_PLUGINS), it walks the
// screens a user sees and writes every text on them, one JSON object a line, to the file named by
// FERRILY_PROBE_OUT. The walk: the offline guide, then (once FERRILY_PROBE_PLUGGED exists) the
// camera folder with a file selected, the notice after saving it, the preferences, the menus and
// the tray menu. With FERRILY_PROBE_SHOTS naming a folder it also saves pictures of the windows.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGenericPlugin>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

// Drives the walk from the application's event loop, without blocking it. A timer polls the
// current step until its condition holds, then the step's action runs once after a pause and the
// next step takes over. A step that never becomes ready holds the walk there, and the last "step"
// line in the output shows how far it came.
class Walk : public QObject {
public:
    Walk() {
        out_.setFileName(qEnvironmentVariable("FERRILY_PROBE_OUT"));
        // Unbuffered, so each line reaches the file as it is written and can be read while the
        // program still runs. Without an output file the program is ended at once.
        if (!out_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            qFatal("text probe: cannot write %s", qPrintable(out_.fileName()));
        const QString plugged = qEnvironmentVariable("FERRILY_PROBE_PLUGGED");
        // The order matters: each step leaves the screen that the next one waits for. Some
        // conditions also act, as the clicks do, and then have nothing left to do afterwards.
        steps_ = {
            {"offline", [] { return shown("ferrily::Offline"); },
             [this] { dump(QStringLiteral("offline")); }},
            {"camera",
             [plugged] {
                 // The checks run left to right, so the folder is clicked only once the marker
                 // file exists and the files view is up. A click that finds no usable button
                 // returns false and is tried again on the next tick.
                 return QFile::exists(plugged) && shown("ferrily::Files") &&
                        click("place.DCIM/Camera");
             },
             [] {}},
            {"browsed", [] { return selectFirst(); }, [this] { dump(QStringLiteral("browsed")); }},
            {"save", [] { return click("save"); }, [] {}},
            {"notice", [] { return shown("notice"); }, [this] { dump(QStringLiteral("notice")); }},
            {"open preferences", [] { return click("preferences"); }, [] {}},
            {"preferences", [] { return visibleDialog() != nullptr; },
             [this] {
                 // The texts are read before the click on "done", while the dialog is still up.
                 dump(QStringLiteral("preferences"));
                 click("done");
             }},
            {"menus", [] { return true; }, [this] { dumpMenus(); }},
        };
        timer_.setInterval(150);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start();
    }

private:
    // ready is asked again on every free tick until it returns true, so it must change nothing
    // when it returns false. then runs once, after the pause.
    struct Step {
        const char* name;
        std::function<bool()> ready;
        std::function<void()> then;
    };

    // Does nothing while a step's action is pending or after the last step; the timer itself keeps
    // running.
    void tick() {
        if (waiting_ || at_ >= steps_.size() || !steps_[at_].ready())
            return;
        // The views redraw from the model on a later turn of the loop; read them after that.
        waiting_ = true;
        // With ticks 150 ms apart, others fall within these 400 ms; waiting_ keeps them from
        // repeating the step's click. The index moves on only after the action, so the last step
        // writes its own line and then "done".
        QTimer::singleShot(400, this, [this] {
            const Step& step = steps_[at_];
            step.then();
            write({{"step", QString::fromLatin1(step.name)}});
            waiting_ = false;
            if (++at_ == steps_.size())
                write({{"step", QStringLiteral("done")}});
        });
    }

    // Compact JSON escapes line breaks inside a text, so one object stays on one line.
    void write(const QJsonObject& line) {
        out_.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }

    // Empty values are dropped here, so callers pass on whatever they read. The source is written
    // as class and object name: a QPushButton named "save" gives "QPushButton#save".
    void text(const QString& screen, const QObject* from, const QString& kind,
              const QString& value) {
        if (value.isEmpty())
            return;
        write({{"screen", screen},
               {"from", QString::fromLatin1(from->metaObject()->className()) + QLatin1Char('#') +
                            from->objectName()},
               {"kind", kind},
               {"text", value}});
    }

    // Matches the object name or the exact class name with its namespace, as in
    // "ferrily::Offline"; a subclass does not match its base's name. The first match wins and the
    // list has no set order, so a name looked up here should belong to one widget.
    static QWidget* named(const char* name) {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == QLatin1String(name) ||
                QLatin1String(widget->metaObject()->className()) == QLatin1String(name))
                return widget;
        return nullptr;
    }

    // A widget counts as visible only if its parents are too, so a page hidden behind another is
    // not shown.
    static bool shown(const char* name) {
        const QWidget* widget = named(name);
        return widget != nullptr && widget->isVisible();
    }

    // False means that nothing was clicked, which lets a step use this as its condition and try
    // again.
    static bool click(const char* name) {
        auto* button = qobject_cast<QAbstractButton*>(named(name));
        if (button == nullptr || !button->isVisible() || !button->isEnabled())
            return false;
        button->click();
        return true;
    }

    static QDialog* visibleDialog() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }

    // An empty table returns false, so the step waits until the folder's rows have arrived. Any
    // earlier selection is replaced by the whole first row.
    static bool selectFirst() {
        auto* table = qobject_cast<QAbstractItemView*>(named("fileTable"));
        if (table == nullptr || table->model() == nullptr || table->model()->rowCount() == 0)
            return false;
        table->selectionModel()->select(table->model()->index(0, 0),
                                        QItemSelectionModel::ClearAndSelect |
                                            QItemSelectionModel::Rows);
        return true;
    }

    // Every text of the visible widgets: their own, their tooltips and accessible names, the
    // items of pickers and the table's header and cells.
    void dump(const QString& screen) {
        shoot(screen);
        for (QWidget* widget : QApplication::allWidgets()) {
            if (!widget->isVisible())
                continue;
            // Reading by property name serves every widget class in one loop. A class without the
            // property yields an invalid value, which turns into an empty string and is dropped by
            // text().
            for (const char* property : {"text", "placeholderText", "toolTip", "statusTip",
                                         "whatsThis", "accessibleName", "accessibleDescription"})
                text(screen, widget, QString::fromLatin1(property),
                     widget->property(property).toString());
            if (widget->isWindow())
                text(screen, widget, QStringLiteral("windowTitle"), widget->windowTitle());
            // Takes all the choices, not just the current one, though the list is closed.
            if (auto* picker = qobject_cast<QComboBox*>(widget))
                for (int i = 0; i < picker->count(); ++i)
                    text(screen, widget, QStringLiteral("item"), picker->itemText(i));
            if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model())
                cells(screen, view);
        }
    }

    // With FERRILY_PROBE_SHOTS set, each screen's windows are saved there as pictures, to be
    // looked at by hand.
    static void shoot(const QString& screen) {
        const QString folder = qEnvironmentVariable("FERRILY_PROBE_SHOTS");
        if (folder.isEmpty())
            return;
        int n = 0;
        // The number counts the windows saved for this screen: two windows on "offline" give
        // offline-0.png and offline-1.png. Menus are left out and take no number.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && qobject_cast<QMenu*>(window) == nullptr)
                window->grab().save(
                    QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(screen).arg(n++)));
    }

    // Reads from the model rather than the painted view, so rows scrolled out of sight are
    // included.
    void cells(const QString& screen, const QAbstractItemView* view) {
        const QAbstractItemModel* model = view->model();
        for (int column = 0; column < model->columnCount(); ++column)
            text(screen, view, QStringLiteral("header"),
                 model->headerData(column, Qt::Horizontal).toString());
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                // The first column is the phone's own file name.
                text(screen, view,
                     column == 0 ? QStringLiteral("fileName") : QStringLiteral("cell"),
                     index.data(Qt::DisplayRole).toString());
                text(screen, view, QStringLiteral("cellToolTip"),
                     index.data(Qt::ToolTipRole).toString());
                text(screen, view, QStringLiteral("cellAccessibleText"),
                     index.data(Qt::AccessibleTextRole).toString());
            }
    }

    // Goes down into submenus, writing each one's entry in its parent and then its own title and
    // actions.
    void actions(const QString& screen, const QMenu* menu) {
        text(screen, menu, QStringLiteral("title"), menu->title());
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            text(screen, action, QStringLiteral("text"), action->text());
            // Qt falls back to the action's text when no tooltip is set, without the mnemonic
            // mark: "&Quit" gives "Quit". Such a line does not mean that a tooltip was written.
            text(screen, action, QStringLiteral("toolTip"), action->toolTip());
            text(screen, action, QStringLiteral("shortcut"),
                 action->shortcut().toString(QKeySequence::NativeText));
            if (action->menu())
                actions(screen, action->menu());
        }
    }

    // The menu bar's menus, the table's context actions, and the tray menu as it opens.
    void dumpMenus() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<QMainWindow*>(widget);
            if (window == nullptr)
                continue;
            for (const QAction* action : window->menuBar()->actions())
                if (action->menu())
                    actions(QStringLiteral("menus"), action->menu());
            // Finds actions that hang on the window or its widgets, such as context actions. Those
            // owned by a menu are skipped, but an action owned by the window and also placed in a
            // menu is written twice.
            for (const QAction* action :
                 window->findChildren<QAction*>(QString(), Qt::FindChildrenRecursively)) {
                if (!action->isSeparator() && action->parent() != nullptr &&
                    qobject_cast<QMenu*>(action->parent()) == nullptr)
                    text(QStringLiteral("menus"), action, QStringLiteral("text"), action->text());
            }
            if (auto* tray = window->findChild<QMenu*>(QStringLiteral("trayMenu"))) {
                // popup() returns at once, unlike exec(), and announces the opening first, so
                // entries filled in at that moment are there to be read.
                tray->popup(QPoint(0, 0));
                actions(QStringLiteral("tray"), tray);
                tray->hide();
            }
        }
    }

    QFile out_;
    QTimer timer_;
    std::vector<Step> steps_;
    // Index of the current step; it equals the number of steps once the walk is over.
    std::size_t at_ = 0;
    bool waiting_ = false;
};

// Qt creates the walk while the application object is being set up, before the program's windows
// exist, which is why each step has to wait for its widgets. The key and specification are
// ignored.
class Probe : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "text_probe.json")

public:
    // The application deletes what this makes when it ends.
    QObject* create(const QString&, const QString&) override { return new Walk; }
};

} // namespace

#include "text_probe.moc"
