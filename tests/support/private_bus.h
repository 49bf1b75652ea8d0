#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace ferrily::test {

// A D-Bus daemon of the test's own, standing in for the system bus.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool ready() const { return ready_; }
    // Names of two connections to it: one serves, one calls.
    QString server() const { return server_; }
    QString client() const { return client_; }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString server_;
    QString client_;
    bool ready_ = false;
};

// logind's Inhibit call: each lock is a pipe whose far end the caller holds.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogind(const PrivateBus& bus);
    ~FakeLogind() override;

    bool registered() const { return registered_; }
    // True while some caller still holds a lock's descriptor open.
    bool holding() const;

    QList<QStringList> calls;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);

private:
    std::vector<int> ends_;
    bool registered_ = false;
};

} // namespace ferrily::test
