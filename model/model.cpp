#include "model/model.h"

#include "model/panels.h"
#include "model/settings.h"
#include "model/settings_receipts.h"
#include "phone/bundle.h"
#include "phone/job.h"
#include "phone/mtp_phone.h"
#include "phone/plug_listener.h"
#include "phone/usb_bus.h"
#include "shares/inbox.h"

#include <QStandardPaths>
#include <QTimer>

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

Model::Model(Settings& settings, const USBBus& bus, Opener opener, Listen listen, QObject* parent)
    : QObject(parent)
    , autoReceive_(!settings.paused())
    , destination_(settings.receiveFolder().value_or(downloads()))
    , settings_(settings)
    , bus_(bus)
    , opener_(std::move(opener))
    , listen_(std::move(listen)) {
    status_ = statusText(stage_);
    hint_ = waitingHint();
}

Model::~Model() {
    stop();
    // The lane's destructor runs the release queued by stop() before it joins.
}

QString Model::downloads() {
    static const QString folder = [] {
        const QString found = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        return found.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::HomeLocation)
                               : found;
    }();
    return folder;
}

std::shared_ptr<Inbox> Model::freshInbox() const {
    return std::make_shared<Inbox>(Bundle::inboxFolder(), SettingsReceipts::over(settings_));
}

void Model::setPanels(std::unique_ptr<Panels> panels) {
    panels_ = std::move(panels);
}

void Model::setSelected(const QSet<quint32>& ids) {
    selected_ = ids;
    emit changed();
}

void Model::setFilter(const QString& text) {
    filter_ = text;
    invalidate();
    emit changed();
}

void Model::setOrder(Order order) {
    order_ = order;
    invalidate();
    emit changed();
}

void Model::setAscending(bool ascending) {
    ascending_ = ascending;
    invalidate();
    emit changed();
}

void Model::setOptions(bool shown) {
    options_ = shown;
    emit changed();
}

void Model::setNotice(const QString& text) {
    notice_ = text;
    emit changed();
}

void Model::setProblem(bool problem) {
    problem_ = problem;
    emit changed();
}

void Model::setManualRequest(bool requested) {
    manualRequest_ = requested;
    emit changed();
}

void Model::setAutoReceive(bool on) {
    autoReceive_ = on;
    emit changed();
    settings_.setPaused(!on);
    if (on)
        setFailedInbox(false);
}

void Model::setDestination(const QString& folder) {
    destination_ = folder;
    emit changed();
    settings_.setReceiveFolder(folder);
    setFailedInbox(false);
}

void Model::setInfo(const std::optional<DeviceInfo>& info) {
    info_ = info;
    emit changed();
}

void Model::setStatus(Stage stage, const QString& hint) {
    stage_ = stage;
    status_ = statusText(stage);
    hint_ = hint;
    emit changed();
}

void Model::setPath(const QList<Item>& path) {
    path_ = path;
    emit changed();
}

void Model::setRows(const QList<Item>& rows) {
    rows_ = rows;
    invalidate();
    emit changed();
}

void Model::setLoading(bool loading) {
    loading_ = loading;
    emit changed();
}

void Model::setCount(std::optional<int> count) {
    count_ = count;
    emit changed();
}

void Model::setTransfer(const QString& text) {
    transfer_ = text;
    emit changed();
}

void Model::setFraction(std::optional<double> fraction) {
    fraction_ = fraction;
    emit changed();
}

void Model::setFailedInbox(bool failed) {
    failedInbox_ = failed;
    emit changed();
}

void Model::setLastSave(const std::optional<QString>& folder, const QStringList& items) {
    lastSave_ = folder;
    lastItems_ = folder ? items : QStringList();
    emit changed();
}

void Model::setPlacing(const std::optional<Place>& place) {
    placing_ = place;
    emit changed();
}

void Model::setPhoneBuild(std::optional<int> build) {
    phoneBuild_ = build;
    emit changed();
}

void Model::setInstallerCopied(bool copied) {
    installerCopied_ = copied;
    emit changed();
}

} // namespace ferrily
