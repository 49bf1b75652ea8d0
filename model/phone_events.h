#pragma once

#include "phone/device_info.h"
#include "phone/item.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <optional>

class QTimer;

namespace ferrily {

class Model;

// The phone's own word about its changes: heard on the lane whenever it is idle, applied to the
// shown folder's rows, the storage figures and the inbox check. Where a phone says nothing, the
// inbox is checked on every tick as before; where it does, only when it speaks of the inbox, while
// a share is under way, and every safetyNet seconds in case a word was lost. Main thread only.
class PhoneEvents : public QObject {
    Q_OBJECT
public:
    // How often the lane is offered a look at the phone's events, in milliseconds, and how long
    // one look may hold the lane.
    static constexpr int lookEvery = 250;
    static constexpr int lookFor = 20;
    // Seconds between inbox checks where the phone tells of changes and nothing is under way.
    static constexpr double safetyNet = 30.0;

    explicit PhoneEvents(Model& model);

    // Starts and stops the looks; the connection loop's own start and stop call them.
    void start();
    void stop();
    // One look, when a phone that tells changes is open and the lane has nothing else to do.
    void look();

    // Whether the open phone tells its changes, as far as is known yet.
    bool tells() const;
    // Whether the timer's automatic inbox check should run now.
    bool scanDue() const;
    // An inbox check started (first: a new connection's); it ended, pending when it saw a share
    // or request not yet done, fresh when it found a share the check before had not seen. A fresh
    // share the phone said nothing of puts the inbox back on the timer for the connection.
    void scanStarted(bool first);
    void scanned(bool pending, bool fresh);

private:
    struct Heard {
        bool tells = false;
        // Added or changed objects of the shown folder, read afresh.
        QList<Item> shown;
        QSet<quint32> removed;
        bool inbox = false;
        std::optional<DeviceInfo> info;
    };
    void heard(const QUuid& session, quint32 folder, const Heard& heard);
    // The state of a new connection, when the session changed.
    void follow();

    Model& m_;
    QTimer* timer_ = nullptr;
    QUuid session_;
    std::optional<bool> tells_;
    bool looking_ = false;
    // An event spoke of the inbox since the last check started.
    bool owed_ = false;
    bool pending_ = false;
    std::optional<double> lastScan_;
    // The running check was owed to the phone's word, the new connection or a share under way.
    bool expected_ = false;
    // False once the phone kept quiet about a share.
    bool trusted_ = true;
};

} // namespace ferrily
