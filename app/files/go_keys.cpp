/*
 * Creates the folder-moving actions, connects each to a Browsing call and works out again which
 * may run whenever Browsing or Runs reports a change. The pane is the context of the connections,
 * so they end with it, but the handlers hold Browsing and Runs by plain pointer, so both must
 * outlive the pane. An event filter on the pane moves the focus to the table after each show.
 */
#include "app/files/go_keys.h"

#include "model/browsing.h"
#include "model/runs.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ferrily {

namespace {

QAction* key(QWidget& owner, const QString& name, const QList<QKeySequence>& keys,
             Qt::ShortcutContext context) {
    auto* action = new QAction(&owner);
    action->setObjectName(name);
    action->setShortcuts(keys);
    action->setShortcutContext(context);
    // Being a child of the widget is not enough: the shortcut takes effect only when the action is
    // added to it.
    owner.addAction(action);
    return action;
}

// Puts the focus in the table each time the pane shows, as a file manager starts in its files.
class FocusOnShow final : public QObject {
public:
    FocusOnShow(QWidget& pane, QWidget& table)
        : QObject(&pane)
        , table_(&table) {
        pane.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            // After the show, when the window hands out its first focus.
            QTimer::singleShot(0, this, [table = table_] {
                if (table)
                    table->setFocus(Qt::OtherFocusReason);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> table_;
};

} // namespace

GoKeys addGoKeys(QWidget& pane, QWidget& table, Browsing& browsing, Runs& runs) {
    GoKeys keys;
    keys.up = key(pane, QStringLiteral("goUp"), {QKeySequence(Qt::ALT | Qt::Key_Up)},
                  Qt::WidgetWithChildrenShortcut);
    // Backspace edits text in the filter, so only the table takes it.
    QAction* backspace = key(table, QStringLiteral("goUpBackspace"),
                             {QKeySequence(Qt::Key_Backspace)}, Qt::WidgetShortcut);
    keys.back = key(pane, QStringLiteral("goBack"),
                    {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Back)},
                    Qt::WidgetWithChildrenShortcut);
    keys.forward = key(pane, QStringLiteral("goForward"),
                       {QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::Key_Forward)},
                       Qt::WidgetWithChildrenShortcut);
    keys.refresh = key(pane, QStringLiteral("refreshKey"), {QKeySequence(Qt::Key_F5)},
                       Qt::WidgetWithChildrenShortcut);

    Browsing* shown = &browsing;
    QObject::connect(keys.up, &QAction::triggered, &pane, [shown] { shown->up(); });
    QObject::connect(backspace, &QAction::triggered, &pane, [shown] { shown->up(); });
    QObject::connect(keys.back, &QAction::triggered, &pane, [shown] { shown->back(); });
    QObject::connect(keys.forward, &QAction::triggered, &pane, [shown] { shown->forward(); });
    QObject::connect(keys.refresh, &QAction::triggered, &pane,
                     [shown] { shown->browse(std::nullopt, std::nullopt, false, false); });

    const Runs* copying = &runs;
    // Everything is captured by value because this runs long after addGoKeys() has returned; the
    // copied pointers refer to the same actions the caller gets.
    const auto update = [keys, backspace, shown, copying] {
        const bool idle = !copying->busy();
        const bool below = shown->path().size() > 1;
        keys.up->setEnabled(idle && below);
        backspace->setEnabled(idle && below);
        keys.back->setEnabled(idle && shown->canGoBack());
        keys.forward->setEnabled(idle && shown->canGoForward());
        keys.refresh->setEnabled(idle);
    };
    QObject::connect(&browsing, &Browsing::changed, &pane, update);
    QObject::connect(&runs, &Runs::changed, &pane, update);
    // No signal has arrived yet, so the first states are set by hand.
    update();

    // The pane owns the filter through its QObject parent.
    new FocusOnShow(pane, table);
    return keys;
}

} // namespace ferrily
