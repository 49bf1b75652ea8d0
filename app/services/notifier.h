#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace ferrily {

// One desktop notification: its text and what choosing it does.
struct Note {
    QString summary;
    QString body;
    // Freedesktop category hint, e.g. "transfer.complete".
    QString category;
    // Clicking the notification itself.
    std::function<void()> chosen;
    // An extra button; none when the label is empty.
    QString actionLabel;
    std::function<void()> action;
};

// Where notifications go: the desktop gives the real one, tests their own.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify(Note note) = 0;

protected:
    Notifier() = default;
    Notifier(const Notifier&) = default;
    Notifier& operator=(const Notifier&) = default;
};

// The freedesktop notification service on the session bus. Where there is none, notifications
// are dropped without a word. Main thread only.
class DesktopNotifier : public QObject, public Notifier {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);
    ~DesktopNotifier() override;

    void notify(Note note) override;

    // Tests point it at a bus connection of their own (by its Qt connection name); an empty name
    // returns to the session bus. Takes effect for notifiers made afterwards.
    static void useBus(const QString& connectionName);

private Q_SLOTS:
    void invoked(uint id, const QString& key);
    void closed(uint id, uint reason);

private:
    struct Pending {
        std::function<void()> chosen;
        std::function<void()> action;
    };

    QString bus_;
    // Notifications still on screen, by the service's id.
    std::map<uint, Pending> shown_;
};

} // namespace ferrily
