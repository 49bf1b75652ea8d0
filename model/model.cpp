/*
 * Builds the application's state out of its parts and joins their change signals into one. The
 * short constructor supplies the real settings, bus, phone opener and plug listener to the full
 * one, which gives each part a reference to the model. Destruction stops the connection first,
 * while the parts and the lane still stand.
 */
#include "model/model.h"

#include "model/panels.h"
#include "model/settings.h"
#include "phone/mtp_phone.h"
#include "phone/plug_listener.h"
#include "phone/usb_bus.h"

namespace ferrily {

Model::Model(QObject* parent)
    : Model(
          Settings::standard(), USBBus::current(),
          [](const USBLink& link, bool recover) -> std::unique_ptr<Phone> {
              return MTPPhone::openPhone(link, recover);
          },
          [](std::function<void()> changed) -> std::shared_ptr<void> {
              return std::make_shared<PlugListener>(std::move(changed));
          },
          parent) {}

// Members are built in the order the header declares them. settings_ has to precede the parts,
// since Preferences and Receiving read it in their constructors; lane_ comes last, so no part's
// constructor may use the lane.
Model::Model(Settings& settings, const USBBus& bus, Opener opener, Listen listen, QObject* parent)
    : QObject(parent)
    , settings_(settings)
    , preferences_(*this)
    , connection_(*this, bus, std::move(opener), std::move(listen))
    , browsing_(*this)
    , runs_(*this)
    , entries_(*this)
    , receiving_(*this)
    , importing_(*this)
    , phoneEvents_(*this) {
    // PhoneEvents is not a Part and has no changed() to relay; when it alters the shown rows it
    // emits the one of browsing.
    for (Part* part : std::initializer_list<Part*>{&preferences_, &connection_, &browsing_, &runs_,
                                                   &receiving_, &importing_})
        connect(part, &Part::changed, this, &Model::changed);
}

Model::~Model() {
    connection_.stop();
    // The lane's destructor runs the release queued by stop() before it joins.
}

void Model::setPanels(std::unique_ptr<Panels> panels) {
    panels_ = std::move(panels);
}

} // namespace ferrily
