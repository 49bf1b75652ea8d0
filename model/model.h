#pragma once

#include "model/browsing.h"
#include "model/connection.h"
#include "model/entries.h"
#include "model/importing.h"
#include "model/phone_events.h"
#include "model/preferences.h"
#include "model/receiving.h"
#include "model/runs.h"
#include "model/thumbnails.h"
#include "phone/lane.h"

#include <QObject>

#include <memory>

namespace ferrily {

class Panels;
class Settings;
class USBBus;

// The application's single state, in parts that each view takes as it needs them: the
// connection, the folder shown, the runs, the shown folder's entries, phone shares, the photo
// import and the user's preferences. Main thread only; phone work goes to the lane and comes back
// through the event loop, applied only while the connection it belongs to is current.
class Model : public QObject {
    Q_OBJECT
public:
    using Opener = Connection::Opener;
    using Listen = Connection::Listen;

    // The real pieces: the standard settings, the process's bus, MTPPhone::openPhone and a
    // PlugListener.
    explicit Model(QObject* parent = nullptr);
    // Tests give their own settings file, bus (not owned), opener and listener.
    Model(Settings& settings, const USBBus& bus, Opener opener, Listen listen,
          QObject* parent = nullptr);
    ~Model() override;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    Lane& lane() { return lane_; }
    Settings& settings() const { return settings_; }

    Connection& connection() { return connection_; }
    const Connection& connection() const { return connection_; }
    Browsing& browsing() { return browsing_; }
    const Browsing& browsing() const { return browsing_; }
    Runs& runs() { return runs_; }
    const Runs& runs() const { return runs_; }
    Entries& entries() { return entries_; }
    Receiving& receiving() { return receiving_; }
    const Receiving& receiving() const { return receiving_; }
    Importing& importing() { return importing_; }
    const Importing& importing() const { return importing_; }
    Preferences& preferences() { return preferences_; }
    const Preferences& preferences() const { return preferences_; }
    Thumbnails& thumbnails() { return thumbnails_; }
    PhoneEvents& phoneEvents() { return phoneEvents_; }
    const PhoneEvents& phoneEvents() const { return phoneEvents_; }

    // The open panels the runs ask through (not owned by the caller once set).
    void setPanels(std::unique_ptr<Panels> panels);
    Panels* panels() const { return panels_.get(); }

signals:
    // Any part changed.
    void changed();

private:
    Settings& settings_;
    std::unique_ptr<Panels> panels_;
    Preferences preferences_;
    Connection connection_;
    Browsing browsing_;
    Runs runs_;
    Entries entries_;
    Receiving receiving_;
    Thumbnails thumbnails_{*this};
    Importing importing_;
    PhoneEvents phoneEvents_;
    // Made last, destroyed first: lane work queued by the parts finishes while they still stand.
    Lane lane_;
};

} // namespace ferrily
