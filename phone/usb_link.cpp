/*
 * Judges from vendor, product, label and class whether a USB interface offers file transfer, and
 * hands device listing and camera-owner lookups to a USBBus, the current one unless the caller
 * passes its own.
 */
#include "phone/usb_link.h"

#include "phone/usb_bus.h"

#include <algorithm>
#include <array>

namespace ferrily {

namespace {

// Vendors whose unnamed still-image interfaces are taken as file transfer.
constexpr std::array phoneVendors{0x04E8, 0x22B8, 0x2717, 0x12D1, 0x2A70, 0x22D9, 0x2D95, 0x0FCE,
                                  0x1004, 0x0BB4, 0x2E04, 0x17EF, 0x2AE5, 0x19D2, 0x0489, 0x2B4C};

} // namespace

// Not a subset of googleRange: 0x5202 and 0x5203 lie above its upper end, 0x4EFF.
bool USBLink::googleFiles(int product) {
    return product == 0x4EE1 || product == 0x4EE2 || product == 0x5202 || product == 0x5203;
}

bool USBLink::googleRange(int product) {
    return product >= 0x4EE0 && product <= 0x4EFF;
}

bool USBLink::phoneVendor(int vendor) {
    return std::find(phoneVendors.begin(), phoneVendors.end(), vendor) != phoneVendors.end();
}

bool USBLink::offersFiles(int vendor, int product, const QString& label, int kind) {
    // Comes first, so even a label containing "mtp" cannot get this vendor accepted.
    if (vendor == macVendor)
        return false;
    const QString l = label.toLower();
    // Kept for both tests below: a label naming both "MTP" and "PTP" passes, one with "PTP" alone
    // does not.
    const bool mtp = l.contains(QStringLiteral("mtp"));
    // A camera-only interface, even on a phone vendor with the still-image class.
    if (l.contains(QStringLiteral("ptp")) && !mtp)
        return false;
    if (mtp || l.contains(QStringLiteral("media transfer")))
        return true;
    // Without a telling label the product alone decides here, so 0x4EE5 is refused even with the
    // still-image class.
    if (vendor == googleVendor)
        return googleFiles(product);
    // An unknown class arrives as 0 and fails here, whatever the vendor.
    return kind == stillImageClass && phoneVendor(vendor);
}

QList<USBLink> USBLink::detect() {
    return detect(USBBus::current());
}

QList<USBLink> USBLink::detect(const USBBus& bus) {
    return bus.detect();
}

std::optional<qint32> USBLink::cameraOwner() const {
    return cameraOwner(USBBus::current());
}

// The bus receives this snapshot as it was taken; once the device re-enumerates, its registry
// value is out of date.
std::optional<qint32> USBLink::cameraOwner(const USBBus& bus) const {
    return bus.cameraOwner(*this);
}

} // namespace ferrily
