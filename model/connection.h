#pragma once

#include "model/part.h"
#include "phone/device_info.h"
#include "phone/usb_link.h"

#include <QCoreApplication>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace ferrily {

class Model;
class Phone;
class Task;
class USBBus;

// The connection loop: finds the one phone on the bus, opens it on the lane and says where the
// connection stands. Its session names the connection every result is checked against.
class Connection : public Part {
    Q_DECLARE_TR_FUNCTIONS(ferrily::Model)
public:
    // Opens the phone of a link on the lane; throws TransferError or InterfaceBusy.
    using Opener = std::function<std::unique_ptr<Phone>(const USBLink& link, bool recover)>;
    // Starts hearing USB devices come and go; hearing stops when the token is dropped.
    using Listen = std::function<std::shared_ptr<void>(std::function<void()> changed)>;

    // Where the connection stands; status() is its text, hint() what to do about it.
    enum class Stage { waiting, multiple, noFiles, connecting, connected, access, denied };

    Connection(Model& model, const USBBus& bus, Opener opener, Listen listen);

    // Published fields.
    const std::optional<DeviceInfo>& info() const { return info_; }
    Stage stage() const { return stage_; }
    const QString& status() const { return status_; }
    const QString& hint() const { return hint_; }

    // Internal fields, readable for the shell and tests.
    const QUuid& session() const { return session_; }
    bool pending() const { return pending_; }
    bool connectedOnce() const { return connectedOnce_; }
    bool recovered() const { return recovered_; }
    const std::optional<USBLink>& link() const { return link_; }

    // Called right after the first successful connection to a new link; set by the shell.
    std::function<void()> onReady = [] {};

    // The connection loop.
    void start();
    // Stops the timer, the listener and all phone work, and releases the phone; then runs on the
    // main thread once the lane has done so.
    void stop(std::function<void()> then = nullptr);
    void reconnect();
    void poll();

private:
    // A run brings the phone's figures back with its outcome.
    friend class Runs;
    // The phone says when a storage came or went.
    friend class PhoneEvents;

    void setInfo(const std::optional<DeviceInfo>& info);
    void setStatus(Stage stage, const QString& hint);
    static QString statusText(Stage stage);
    static QString waitingHint();

    // The loop's steps.
    void resetLink(const std::optional<USBLink>& found);
    void noPhone(int found);
    void connectPhone(const USBLink& found, bool advertised);
    void withoutFiles(const USBLink& found);
    void opened(const Task& task, int product, int vendor, const DeviceInfo& info);
    void failed(const Task& task, int product, int vendor, const QString& text, bool camera,
                bool denied);
    std::optional<USBLink> single(int product, int vendor) const;

    Model& m_;
    std::optional<DeviceInfo> info_;
    Stage stage_ = Stage::waiting;
    QString status_;
    QString hint_;
    QUuid session_ = QUuid::createUuid();
    std::optional<USBLink> link_;
    bool pending_ = false;
    // Uptime of the earliest next connection attempt.
    double next_ = -1.0e300;
    QTimer* timer_ = nullptr;
    std::shared_ptr<void> listener_;
    bool connectedOnce_ = false;
    bool recovered_ = false;

    const USBBus& bus_;
    Opener opener_;
    Listen listen_;
};

} // namespace ferrily
