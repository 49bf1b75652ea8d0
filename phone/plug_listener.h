#pragma once

#include <functional>
#include <memory>

struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace ferrily {

// Calls changed, on the main thread, whenever a USB interface is added to or removed from the bus.
// Where no udev monitor can be made (no udev, as in CI) it does nothing; polling still runs.
class PlugListener {
public:
    explicit PlugListener(std::function<void()> changed);
    ~PlugListener();
    PlugListener(const PlugListener&) = delete;
    PlugListener& operator=(const PlugListener&) = delete;

    bool listening() const { return notifier_ != nullptr; }

private:
    void drain();

    struct UdevFree {
        void operator()(udev* context) const;
    };
    struct MonitorFree {
        void operator()(udev_monitor* monitor) const;
    };

    std::function<void()> changed_;
    std::unique_ptr<udev, UdevFree> udev_;
    std::unique_ptr<udev_monitor, MonitorFree> monitor_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace ferrily
