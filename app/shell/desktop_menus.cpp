/*
 * Fills the menus it is handed with entries that either trigger an action found by object name
 * under the window or call the model directly. Both kinds work out their enabled state when their
 * menu is about to show, and test the same condition again when triggered, since it may have
 * changed in between. No state is kept between openings, so nothing here has to follow the model's
 * signals. The handlers hold a plain pointer to the model, which must therefore outlive the menus.
 * A null menu is skipped with its entries.
 */
#include "app/shell/desktop_menus.h"

#include "model/browsing.h"
#include "model/connection.h"
#include "model/model.h"
#include "model/runs.h"
#include "phone/place.h"
#include "phone/words.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ferrily {

namespace {

// An item that shows key without owning it in the window: only the open menu takes it, and
// the pane's action of that key does the work elsewhere.
QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& key) {
    QAction* item = menu->addAction(title);
    item->setShortcut(key);
    // With Qt's default window context, a relayed key would be ambiguous with the pane's own
    // action, and an ambiguous key triggers neither.
    item->setShortcutContext(Qt::WidgetShortcut);
    return item;
}

// An item that triggers the pane's action named name, enabled as that action is.
void relay(QMenu* menu, const QString& title, const QKeySequence& key, QWidget& window,
           const QString& name) {
    QAction* item = addItem(menu, title, key);
    // The prefix keeps findChild from returning this item when the menu hangs under the same
    // window: for "delete" the item is named "menu_delete".
    item->setObjectName(QStringLiteral("menu_") + name);
    QPointer<QWidget> owner(&window);
    // Looked up at each use, so the pane may create its action after the menu is built. Once the
    // window is destroyed the guarded pointer is null and so is the result.
    const auto target = [owner, name]() -> QAction* {
        return owner ? owner->findChild<QAction*>(name) : nullptr;
    };
    QObject::connect(item, &QAction::triggered, menu, [target] {
        if (QAction* action = target(); action && action->isEnabled())
            action->trigger();
    });
    // An action that isn't found leaves the item greyed out rather than failing.
    QObject::connect(menu, &QMenu::aboutToShow, item, [item, target] {
        QAction* action = target();
        item->setEnabled(action && action->isEnabled());
    });
}

// An item that calls the model, enabled while can answers yes.
QAction* command(QMenu* menu, const QString& title, const QKeySequence& key,
                 std::function<void()> act, std::function<bool()> can) {
    QAction* item = addItem(menu, title, key);
    QObject::connect(item, &QAction::triggered, menu, [act, can] {
        if (can())
            act();
    });
    // Until the menu first opens the item has QAction's default enabled state, which is why the
    // handler above asks can for itself.
    QObject::connect(menu, &QMenu::aboutToShow, item, [item, can] { item->setEnabled(can()); });
    return item;
}

} // namespace

void addPaneCommands(const DesktopMenus& menus, Model& model, QWidget& window) {
    Model* m = &model;
    const auto connected = [m] { return m->connection().info().has_value(); };
    // The conditions build on each other: idle is connected with no run busy, and chosen below
    // adds a selection that isn't empty.
    const auto idle = [m, connected] { return connected() && !m->runs().busy(); };

    if (QMenu* file = menus.file) {
        command(
            file, QCoreApplication::translate("DesktopMenus", "Send to phone…"),
            QKeySequence(Qt::CTRL | Qt::Key_O), [m] { m->runs().chooseSend(); },
            [m, idle] { return idle() && !m->browsing().placing(); });
        const auto chosen = [m, idle] { return idle() && !m->browsing().selected().isEmpty(); };
        command(
            file, words::saveToComputer(), QKeySequence(Qt::CTRL | Qt::Key_S),
            [m] { m->runs().saveSelection(); }, chosen);
        command(
            file, QCoreApplication::translate("DesktopMenus", "Save as…"), {},
            [m] { m->runs().chooseSave(); }, chosen);
        file->addSeparator();
        relay(file, QCoreApplication::translate("DesktopMenus", "New Folder…"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), window, QStringLiteral("newFolder"));
    }
    if (QMenu* edit = menus.edit) {
        relay(edit, QCoreApplication::translate("DesktopMenus", "Rename…"),
              QKeySequence(Qt::Key_F2), window, QStringLiteral("rename"));
        relay(edit, QCoreApplication::translate("DesktopMenus", "Delete…"),
              QKeySequence(QKeySequence::Delete), window, QStringLiteral("delete"));
        relay(edit, QCoreApplication::translate("DesktopMenus", "Copy Name"), {}, window,
              QStringLiteral("copyName"));
    }
    if (QMenu* view = menus.view) {
        relay(view, QCoreApplication::translate("DesktopMenus", "Refresh"),
              QKeySequence(Qt::Key_F5), window, QStringLiteral("refreshKey"));
        view->addSeparator();
        auto* sorts = new QActionGroup(view);
        // QT_TRANSLATE_NOOP only marks the titles for extraction; the loop translates them, and
        // must use the same "DesktopMenus" context.
        const struct {
            const char* title;
            Order order;
        } orders[] = {{QT_TRANSLATE_NOOP("DesktopMenus", "Sort by Name"), Order::name},
                      {QT_TRANSLATE_NOOP("DesktopMenus", "Sort by Modified"), Order::date},
                      {QT_TRANSLATE_NOOP("DesktopMenus", "Sort by Size"), Order::size}};
        for (const auto& entry : orders) {
            QAction* item = command(
                view, QCoreApplication::translate("DesktopMenus", entry.title), {},
                [m, order = entry.order] {
                    // As a click on the column's header: the first sort of a column has its
                    // usual direction.
                    if (m->browsing().order() != order)
                        m->browsing().setAscending(order == Order::name);
                    // Set last, because the comparison above needs the old order. Going from name
                    // to size sets ascending to false first; choosing size again skips that step.
                    m->browsing().setOrder(order);
                },
                [connected] { return connected(); });
            item->setCheckable(true);
            sorts->addAction(item);
            // A click changes the tick by itself and the order can also change outside this menu,
            // so the tick is taken from the model at each opening.
            QObject::connect(view, &QMenu::aboutToShow, item, [item, m, order = entry.order] {
                item->setChecked(m->browsing().order() == order);
            });
        }
    }
    if (QMenu* go = menus.go) {
        relay(go, QCoreApplication::translate("DesktopMenus", "Up"),
              QKeySequence(Qt::ALT | Qt::Key_Up), window, QStringLiteral("goUp"));
        relay(go, QCoreApplication::translate("DesktopMenus", "Back"),
              QKeySequence(Qt::ALT | Qt::Key_Left), window, QStringLiteral("goBack"));
        relay(go, QCoreApplication::translate("DesktopMenus", "Forward"),
              QKeySequence(Qt::ALT | Qt::Key_Right), window, QStringLiteral("goForward"));
        go->addSeparator();
        // Going to a place needs idle, so it is refused during a run, while sorting needs only a
        // connection. The handler keeps its own copy of place.
        for (const Place& place : Place::allCases()) {
            command(
                go, place.title(), {},
                [m, place] { m->browsing().browse(std::nullopt, place, false, false); }, idle);
        }
    }
}

} // namespace ferrily
