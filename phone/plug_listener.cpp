#include "phone/plug_listener.h"

#include <QSocketNotifier>

#include <cstring>
#include <libudev.h>

namespace ferrily {

void PlugListener::UdevFree::operator()(udev* context) const {
    udev_unref(context);
}

void PlugListener::MonitorFree::operator()(udev_monitor* monitor) const {
    udev_monitor_unref(monitor);
}

PlugListener::PlugListener(std::function<void()> changed)
    : changed_(std::move(changed)) {
    udev_.reset(udev_new());
    if (!udev_)
        return;
    monitor_.reset(udev_monitor_new_from_netlink(udev_.get(), "udev"));
    if (!monitor_)
        return;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "usb", "usb_interface") <
            0 ||
        udev_monitor_enable_receiving(monitor_.get()) < 0) {
        monitor_.reset();
        return;
    }
    const int fd = udev_monitor_get_fd(monitor_.get());
    if (fd < 0) {
        monitor_.reset();
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { drain(); });
}

// Members go in reverse order: the notifier before the monitor whose descriptor it watches.
PlugListener::~PlugListener() = default;

void PlugListener::drain() {
    // Take every queued event, then tell once: a plug-in arrives as several interfaces at once.
    bool seen = false;
    while (udev_device* device = udev_monitor_receive_device(monitor_.get())) {
        const char* action = udev_device_get_action(device);
        if (action != nullptr &&
            (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0))
            seen = true;
        udev_device_unref(device);
    }
    if (seen && changed_)
        changed_();
}

} // namespace ferrily
