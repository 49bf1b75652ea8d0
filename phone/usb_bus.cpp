/*
 * Keeps the process's bus in one atomic pointer, with a shared SysfsBus to fall back on.
 */
#include "phone/usb_bus.h"

#include "phone/sysfs_bus.h"

#include <atomic>

namespace ferrily {

namespace {

std::atomic<const USBBus*> installed{nullptr};

} // namespace

const USBBus& USBBus::current() {
    if (const USBBus* bus = installed.load(std::memory_order_acquire))
        return *bus;
    static const SysfsBus sysfs;
    return sysfs;
}

void USBBus::install(const USBBus* bus) {
    // Pairs with the acquire load in current, so a thread that gets the pointer sees the bus fully
    // built.
    installed.store(bus, std::memory_order_release);
}

} // namespace ferrily
