/*
 * Watches the USB bus and keeps at most one phone open. The bus listener and a timer both lead to
 * poll(), which compares the single phone found with link_, resets everything on a difference, and
 * then tries to open the phone. Opening runs in the lane and comes back through opened() or
 * failed(); pending_ holds off further polls until then. Each new link gets a fresh session_, by
 * which late results of a former link are recognised and dropped.
 */
#include "model/connection.h"

#include "model/drop_sounds.h"
#include "model/model.h"
#include "model/settings.h"
#include "phone/access_denied.h"
#include "phone/clock.h"
#include "phone/file_error.h"
#include "phone/interface_busy.h"
#include "phone/job.h"
#include "phone/task.h"
#include "phone/usb_bus.h"
#include "transfer/temp_file.h"

#include <QPointer>
#include <QTimer>

namespace ferrily {

namespace {

// Added to the uptime of a failure to give the earliest next attempt: a failure at 100 sets next_
// to 102.5, and polls before that leave the phone alone.
constexpr double retryWait = 2.5;
// In milliseconds, so the bus is checked every second and a half even if the listener reports
// nothing.
constexpr int pollInterval = 1500;

bool googleFiles(const USBLink& link) {
    return link.vendor == USBLink::googleVendor && USBLink::googleFiles(link.product);
}

} // namespace

Connection::Connection(Model& model, const USBBus& bus, Opener opener, Listen listen)
    : m_(model)
    , status_(statusText(stage_))
    , hint_(waitingHint())
    , bus_(bus)
    , opener_(std::move(opener))
    , listen_(std::move(listen)) {}

// Two stages share the text "USB connected"; the hint set beside it tells them apart.
QString Connection::statusText(Stage stage) {
    switch (stage) {
    case Stage::waiting:
        return tr("Waiting for USB");
    case Stage::multiple:
        return tr("Multiple phones");
    case Stage::noFiles:
    case Stage::connected:
        return tr("USB connected");
    case Stage::connecting:
        return tr("Connecting…");
    case Stage::access:
        return tr("Waiting for access");
    case Stage::denied:
        return tr("No USB permission");
    }
    return {};
}

QString Connection::waitingHint() {
    return tr("Connect your unlocked phone with a USB-C data cable.");
}

void Connection::start() {
    // The listener's callback may come after this object is gone, so it goes through a guarded
    // pointer.
    QPointer<Connection> self(this);
    listener_ = listen_([self] {
        if (!self.isNull())
            self->poll();
    });
    timer_ = new QTimer(this);
    timer_->setInterval(pollInterval);
    // A coarse timer may fire up to 5 % late, within the loop's tolerance.
    timer_->setTimerType(Qt::CoarseTimer);
    connect(timer_, &QTimer::timeout, this, [this] {
        poll();
        m_.receiving().checkInbox();
    });
    timer_->start();
    m_.phoneEvents().start();
    // What a killed run left in the receiving folder; later folders are swept when first used.
    if (const std::optional<QString> folder = m_.settings().receiveFolder())
        sweepLeftovers(*folder);
    // The timer first fires after a full interval, so a phone already plugged in is looked for at
    // once.
    poll();
}

// The listener and timer go first so that no poll starts new work, then running jobs are
// cancelled. The phone is released in the lane, where it is used, and only after that does then
// run on the main side.
void Connection::stop(std::function<void()> then) {
    listener_.reset();
    delete timer_;
    timer_ = nullptr;
    m_.phoneEvents().stop();
    if (const std::shared_ptr<Job>& scan = m_.receiving().scan())
        scan->cancel();
    if (const std::shared_ptr<Job>& listing = m_.browsing().listing())
        listing->cancel();
    m_.runs().stopRuns();
    Lane* lane = &m_.lane();
    lane->post([this, lane, then = std::move(then)] {
        lane->phone.reset();
        if (then)
            toMain(this, then);
    });
}

void Connection::reconnect() {
    if (m_.runs().busy() || pending_)
        return;
    // With link_ empty the next poll takes the same phone for a new one, so resetLink() runs in
    // full and recovery may be tried again.
    link_.reset();
    next_ = -1.0e300;
    poll();
}

void Connection::poll() {
    // A phone can leave the bus and return while it is being opened. Polling then would take that
    // for a removed cable, so the comparison waits for opened() or failed().
    if (pending_)
        return;
    const QList<USBLink> links = bus_.detect();
    std::optional<USBLink> found;
    // Several phones count as no usable phone. If a second is plugged in beside an open one, found
    // is empty, the link is reset, and noPhone(2) asks for just one.
    if (links.size() == 1)
        found = links.first();

    if (!found && !link_) {
        noPhone(int(links.size()));
        return;
    }
    // True when the phone has gone, is new or differs. resetLink() stores found in link_, so the
    // same state does not cause another reset at the next poll.
    if (!(found && link_ && *found == *link_))
        resetLink(found);
    if (!found) {
        noPhone(int(links.size()));
        return;
    }
    if (found->advertised)
        connectPhone(*found, true);
    else
        withoutFiles(*found);
}

// Drops all that belonged to the former link. The order matters: copying is read before the runs
// are stopped, the new notice is written after that, and the signals go out once all parts hold
// their new state.
void Connection::resetLink(const std::optional<USBLink>& found) {
    Runs& runs = m_.runs();
    const bool copying = runs.busy();
    link_ = found;
    m_.receiving().forget();
    m_.importing().forget();
    recovered_ = false;
    connectedOnce_ = false;
    // Work still under way carries the former id, so its results no longer match.
    session_ = QUuid::createUuid();
    next_ = -1.0e300;
    pending_ = false;
    m_.browsing().forget();
    runs.stopRuns();
    info_.reset();
    runs.problem_ = copying;
    runs.refusal_ = false;
    runs.notice_ = copying ? tr("Cable disconnected during a copy. Check for incomplete files on "
                                "your phone.")
                           : QString();
    emit m_.receiving().changed();
    emit m_.browsing().changed();
    emit runs.changed();
    emit changed();
    Lane* lane = &m_.lane();
    lane->post([lane] { lane->phone.reset(); });
}

void Connection::noPhone(int found) {
    const bool several = found >= 2;
    const Stage target = several ? Stage::multiple : Stage::waiting;
    // This is reached at each poll without a phone, so an unchanged stage is left alone to avoid
    // signalling over and over.
    if (stage_ != target)
        setStatus(target, several ? tr("Leave just one phone connected.") : waitingHint());
    connectedOnce_ = false;
}

void Connection::withoutFiles(const USBLink& found) {
    // These Google phones offer file transfer without any interface saying so.
    if (googleFiles(found)) {
        connectPhone(found, false);
        return;
    }
    // "USB connected" of an open phone is stale here: only the same guidance is left alone.
    if (stage_ != Stage::noFiles)
        setStatus(Stage::noFiles, tr("Unlock your phone and select File transfer / Android Auto "
                                     "under USB preferences."));
}

// Called at each poll while a suitable phone is plugged in, and returns at once if it is open,
// being opened, or still within the wait after a failure.
void Connection::connectPhone(const USBLink& found, bool advertised) {
    if (info_ || pending_)
        return;
    if (Clock::current().uptime() < next_)
        return;
    // Recovery was spent on this link; wait until the camera service (here the desktop's own MTP
    // service) lets go.
    if (recovered_ && bus_.cameraOwner(found))
        return;
    pending_ = true;
    setStatus(Stage::connecting, tr("Keep the phone unlocked while Ferrily opens its storage."));
    // Recovery is offered until a failure through the camera service has used it up for this link,
    // unless the settings turn it off.
    const bool recover = recovered_ ? false : !m_.settings().disableRecovery();

    const Task task(session_);
    const USBLink target{found.registry, found.product, found.vendor, advertised};
    Lane* lane = &m_.lane();
    lane->post([this, lane, task, target, recover, opener = opener_] {
        try {
            std::unique_ptr<Phone> phone = opener(target, recover);
            // The device info is read before the lane receives the phone. If that throws, the
            // phone is released with the local pointer and the lane is left unchanged.
            const DeviceInfo info = phone->info();
            lane->phone = std::move(phone);
            lane->session = task.session();
            toMain(this, [this, task, target, info] {
                // The two special errors are caught ahead of the general handler, so that failed()
                // learns whether the camera service or a missing permission was the cause.
                opened(task, target.product, target.vendor, info);
            });
        } catch (const InterfaceBusy& error) {
            const QString text = describe(error);
            const bool camera = error.camera();
            toMain(this, [this, task, target, text, camera] {
                failed(task, target.product, target.vendor, text, camera, false);
            });
        } catch (const AccessDenied& error) {
            const QString text = describe(error);
            toMain(this, [this, task, target, text] {
                failed(task, target.product, target.vendor, text, false, true);
            });
        } catch (const std::exception& error) {
            const QString text = describe(error);
            toMain(this, [this, task, target, text] {
                failed(task, target.product, target.vendor, text, false, false);
            });
        }
    });
}

// Matches by product and vendor and leaves the registry id out, since a reset changes it. Two
// phones, even of the same model, give nothing.
std::optional<USBLink> Connection::single(int product, int vendor) const {
    const QList<USBLink> links = bus_.detect();
    if (links.size() == 1 && links.first().product == product && links.first().vendor == vendor)
        return links.first();
    return std::nullopt;
}

void Connection::opened(const Task& task, int product, int vendor, const DeviceInfo& info) {
    if (!task.belongs(session_))
        return;
    // Cleared before the bus is looked at again, because poll() returns at once while it is set.
    pending_ = false;
    const std::optional<USBLink> again = single(product, vendor);
    if (!again) {
        // The bus changed while the phone was being opened.
        poll();
        return;
    }
    // A reset gives the device a new registry id; taking it avoids a spurious link change.
    link_ = again;
    info_ = info;
    stage_ = Stage::connected;
    status_ = statusText(stage_);
    // Both marks are set before browsing starts, so the steps that run when the listing ends find
    // them.
    m_.receiving().firstCheck_ = true;
    m_.importing().owed_ = true;
    emit changed();
    m_.browsing().browse(std::nullopt, Place::download, true, false);
    // Runs now only where the listing could not start; otherwise when it ends.
    m_.receiving().checkOwed();
    // The sound and onReady() come once per link; opening the same link again skips them until a
    // reset or an absent phone clears the mark.
    if (!connectedOnce_) {
        connectedOnce_ = true;
        DropSounds::play(DropSounds::Event::connection);
        onReady();
    }
}

void Connection::failed(const Task& task, int product, int vendor, const QString& text, bool camera,
                        bool denied) {
    if (!task.belongs(session_))
        return;
    pending_ = false;
    // Taking the new registry id keeps the next poll from seeing a new link, which would clear
    // recovered_ and the wait set below.
    if (const std::optional<USBLink> again = single(product, vendor))
        link_ = again;
    if (camera)
        recovered_ = true;
    setStatus(denied ? Stage::denied : Stage::access, text);
    next_ = Clock::current().uptime() + retryWait;
}

// Clearing the info lets the next poll open the phone again, as connectPhone() returns early while
// info_ is set.
void Connection::setInfo(const std::optional<DeviceInfo>& info) {
    info_ = info;
    emit changed();
}

void Connection::setStatus(Stage stage, const QString& hint) {
    stage_ = stage;
    status_ = statusText(stage);
    hint_ = hint;
    emit changed();
}

} // namespace ferrily
