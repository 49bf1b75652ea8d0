#pragma once

#include "tests/support/private_bus.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace ferrily::test {

// The freedesktop notification service, recording what it was asked to show.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString app;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    explicit FakeNotifications(const PrivateBus& bus);
    bool registered() const { return registered_; }

    // What the service sends when the user clicks the notification or one of its buttons.
    void invoke(uint id, const QString& key);
    void close(uint id);

    QList<Shown> shown;

public Q_SLOTS:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout);

private:
    QString connection_;
    bool registered_ = false;
};

// The file manager's interface, recording which locations it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FakeFileManager(const PrivateBus& bus);
    bool registered() const { return registered_; }

    // Each call as its name and its locations.
    QList<QStringList> calls;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startup);
    void ShowFolders(const QStringList& uris, const QString& startup);

private:
    bool registered_ = false;
};

} // namespace ferrily::test
