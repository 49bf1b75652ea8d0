#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace ferrily {

// Keeps one running copy per user: a later launch asks the first to come forward and leaves.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // key names the local socket (a path, or a name in the temporary folder); by default the
    // application id and the user, in the user's runtime folder.
    explicit SingleInstance(QString key = defaultKey(), QObject* parent = nullptr);

    // True when this process is now the one instance and listens for later launches. False when
    // a running instance answered; it has been asked to bring its window forward.
    bool claim();

    static QString defaultKey();
    const QString& key() const { return key_; }

signals:
    // A later launch asked this instance to bring its window forward.
    void forward();

private:
    bool askRunning();
    void accept();

    QString key_;
    QLocalServer server_;
};

} // namespace ferrily
