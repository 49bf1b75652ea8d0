#include "phone/usb_bus.h"

#include "phone/sysfs_bus.h"

#include <atomic>

namespace ferrily {

namespace {

std::atomic<const UsbBus*> installed{nullptr};

} // namespace

const UsbBus& UsbBus::current() {
    if (const UsbBus* bus = installed.load(std::memory_order_acquire))
        return *bus;
    static const SysfsBus sysfs;
    return sysfs;
}

void UsbBus::install(const UsbBus* bus) {
    installed.store(bus, std::memory_order_release);
}

} // namespace ferrily
