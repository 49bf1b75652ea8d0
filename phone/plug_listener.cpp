#include "phone/plug_listener.h"

#include <QSocketNotifier>

#include <cstring>
#include <libudev.h>

namespace ferrily {

namespace {

struct UdevFree {
    void operator()(udev* context) const { udev_unref(context); }
};

struct MonitorFree {
    void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
};

} // namespace

// A udev monitor on USB interfaces, its descriptor watched from the main thread's event loop.
struct PlugListener::Source {
    explicit Source(std::function<void()> changed);
    void drain();

    std::function<void()> changed;
    // Members go in reverse order: the notifier before the monitor whose descriptor it watches.
    std::unique_ptr<udev, UdevFree> context;
    std::unique_ptr<udev_monitor, MonitorFree> monitor;
    std::unique_ptr<QSocketNotifier> notifier;
};

PlugListener::Source::Source(std::function<void()> changed)
    : changed(std::move(changed)) {
    context.reset(udev_new());
    if (!context)
        return;
    monitor.reset(udev_monitor_new_from_netlink(context.get(), "udev"));
    if (!monitor)
        return;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "usb", "usb_interface") <
            0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0) {
        monitor.reset();
        return;
    }
    const int fd = udev_monitor_get_fd(monitor.get());
    if (fd < 0) {
        monitor.reset();
        return;
    }
    notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [this] { drain(); });
}

void PlugListener::Source::drain() {
    // Take every queued event, then tell once: a plug-in arrives as several interfaces at once.
    bool seen = false;
    while (udev_device* device = udev_monitor_receive_device(monitor.get())) {
        const char* action = udev_device_get_action(device);
        if (action != nullptr &&
            (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0))
            seen = true;
        udev_device_unref(device);
    }
    if (seen && changed)
        changed();
}

PlugListener::PlugListener(std::function<void()> changed)
    : source_(std::make_unique<Source>(std::move(changed))) {}

PlugListener::~PlugListener() = default;

bool PlugListener::listening() const {
    return source_->notifier != nullptr;
}

} // namespace ferrily
