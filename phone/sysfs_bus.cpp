/*
 * Finds USB devices that may be phones by reading sysfs attribute files, and finds out which
 * processes hold their device nodes. detect yields links that carry a registry id made from the
 * bus and device numbers. identity and interfaces walk the device folders again to find that id,
 * so they come back absent once the device has gone or been renumbered. node turns the same id
 * into a path for HolderScan, and cameraOwner and holder choose from what the scan returns. No
 * device list is kept between calls.
 */
#include "phone/sysfs_bus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ferrily {

namespace {

// A sysfs attribute's text without its line end; absent when the attribute is missing.
std::optional<QString> readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Takes at most 4096 bytes. A read that fails after a successful open gives an empty text, not
    // nullopt.
    QByteArray bytes = file.read(4096);
    while (bytes.endsWith('\n'))
        bytes.chop(1);
    // Invalid UTF-8 is repaired rather than refused.
    return QString::fromUtf8(bytes);
}

// Absent when the file is missing or its text is not wholly a number in the given base. Ids and
// classes are hexadecimal without a prefix: "ff" is 255 in base 16 but would be refused in base
// 10.
std::optional<int> readNumber(const QString& path, int base) {
    const std::optional<QString> text = readText(path);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->trimmed().toInt(&ok, base);
    if (!ok)
        return std::nullopt;
    return value;
}

QStringList entries(const QString& folder) {
    // Sorting by name keeps the order of detect's links steady from one call to the next.
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// Devices are the entries without a colon; root hubs (usbN) are not devices here.
bool isDevice(const QString& name) {
    // "1-2" passes; the interface "1-2:1.0" and the root hub "usb1" do not.
    return !name.contains(QLatin1Char(':')) && !name.startsWith(QStringLiteral("usb"));
}

QList<USBInterface> interfacesIn(const QString& device, const QString& name) {
    QList<USBInterface> found;
    // Compared as text: a name filter would read "[" or "*" in a device's name as a pattern.
    const QString prefix = name + QLatin1Char(':');
    // For device "1-2" the prefix is "1-2:", which takes "1-2:1.0" but leaves out "1-2.1", a
    // device plugged into it when it is a hub.
    for (const QString& node : entries(device)) {
        if (!node.startsWith(prefix))
            continue;
        const QString folder = device + QLatin1Char('/') + node;
        // An interface with unreadable attributes is still listed, with an empty name or class 0.
        found.append({node, readText(folder + QStringLiteral("/interface")).value_or(QString()),
                      readNumber(folder + QStringLiteral("/bInterfaceClass"), 16).value_or(0)});
    }
    return found;
}

// The device number changes on every re-enumeration, which is what the registry id must do.
std::optional<quint64> registryOf(const QString& device) {
    const std::optional<int> bus = readNumber(device + QStringLiteral("/busnum"), 10);
    const std::optional<int> address = readNumber(device + QStringLiteral("/devnum"), 10);
    // Negative values are refused because widening one to 64 bits would set bits beyond its own
    // half of the id.
    if (!bus || !address || *bus < 0 || *address < 0)
        return std::nullopt;
    // The bus goes in the upper 32 bits and the device number in the lower: bus 1, device 5 gives
    // 4294967301. node takes the id apart the same way.
    return (static_cast<quint64>(*bus) << 32) | static_cast<quint32>(*address);
}

} // namespace

SysfsBus::SysfsBus(QString root, QString devfs, QString proc)
    : root_(std::move(root))
    , devfs_(std::move(devfs))
    , proc_(std::move(proc)) {}

QString SysfsBus::defaultRoot() {
    const QString chosen = qEnvironmentVariable("FERRILY_SYSFS");
    return chosen.isEmpty() ? QStringLiteral("/sys") : chosen;
}

QString SysfsBus::defaultDevfs() {
    const QString chosen = qEnvironmentVariable("FERRILY_DEVFS");
    return chosen.isEmpty() ? QStringLiteral("/dev/bus/usb") : chosen;
}

QString SysfsBus::node(quint64 registry) const {
    // Descriptor links name the resolved path, so the root is resolved too.
    const QString top = devfs();
    // The canonical path is empty when the folder does not exist; the path as given is used then.
    const QString resolved = QFileInfo(top).canonicalFilePath();
    // Both numbers are padded to three digits, so bus 1, device 5 below /dev/bus/usb becomes
    // /dev/bus/usb/001/005.
    return QStringLiteral("%1/%2/%3")
        .arg(resolved.isEmpty() ? top : resolved)
        .arg(registry >> 32, 3, 10, QLatin1Char('0'))
        .arg(registry & 0xFFFFFFFFu, 3, 10, QLatin1Char('0'));
}

QList<Holder> SysfsBus::holders(const USBLink& link) const {
    // An id that no longer matches a device has no holders, and the process scan is skipped.
    if (!interfaces(link.registry))
        return {};
    const HolderScan scan(proc_.isEmpty() ? QStringLiteral("/proc") : proc_);
    return scan.holders(node(link.registry));
}

QString SysfsBus::devices() const {
    return root() + QStringLiteral("/bus/usb/devices");
}

bool SysfsBus::advertised(const QList<USBInterface>& interfaces, int vendor, int product) {
    for (const USBInterface& interface : interfaces) {
        const QString label = interface.name + QLatin1Char(' ') + interface.node;
        if (USBLink::offersFiles(vendor, product, label, interface.kind))
            return true;
    }
    return false;
}

QList<USBLink> SysfsBus::detect() const {
    QList<USBLink> links;
    const QString top = devices();
    for (const QString& name : entries(top)) {
        if (!isDevice(name))
            continue;
        const QString device = top + QLatin1Char('/') + name;
        const std::optional<int> vendor = readNumber(device + QStringLiteral("/idVendor"), 16);
        if (!vendor || *vendor == USBLink::macVendor)
            continue;
        const std::optional<int> product = readNumber(device + QStringLiteral("/idProduct"), 16);
        if (!product)
            continue;
        const QString title = readText(device + QStringLiteral("/product")).value_or(QString());
        // Kept in the link as well as tested here, so a phone let in by the exception below is
        // still marked as not offering file transfer.
        const bool offered = advertised(interfacesIn(device, name), *vendor, *product);
        // Some Google phones show no file-transfer interface until they are opened.
        if (!offered &&
            !(*vendor == USBLink::googleVendor &&
              (USBLink::googleRange(*product) || title.contains(QStringLiteral("Pixel")) ||
               *product == 0x5202 || *product == 0x5203)))
            continue;
        // Without both numbers the link could not be looked up again, so the device is left out.
        // This also covers one unplugged during the walk.
        const std::optional<quint64> registry = registryOf(device);
        if (!registry)
            continue;
        links.append({*registry, *product, *vendor, offered});
    }
    return links;
}

std::optional<qint32> SysfsBus::cameraOwner(const USBLink& link) const {
    const QList<Holder> found = holders(link);
    // all_of is true for an empty list, so emptiness has to be tested first, or front() below
    // would be called on an empty list.
    if (found.isEmpty() ||
        !std::all_of(found.begin(), found.end(), [](const Holder& h) { return h.service; }))
        return std::nullopt;
    return found.front().pid;
}

std::optional<Holder> SysfsBus::holder(const USBLink& link) const {
    const QList<Holder> found = holders(link);
    if (found.isEmpty())
        return std::nullopt;
    const auto other =
        std::find_if(found.begin(), found.end(), [](const Holder& h) { return !h.service; });
    // The list is not empty here, so when no other program is found the first entry is a desktop
    // service.
    return other != found.end() ? *other : found.front();
}

std::optional<USBIdentity> SysfsBus::identity(quint64 registry) const {
    const QString top = devices();
    for (const QString& name : entries(top)) {
        if (!isDevice(name))
            continue;
        const QString device = top + QLatin1Char('/') + name;
        // An absent id never equals a number, so a device whose numbers cannot be read is passed
        // over.
        if (registryOf(device) == registry)
            return USBIdentity{readText(device + QStringLiteral("/serial")).value_or(QString()),
                               name};
    }
    return std::nullopt;
}

std::optional<QList<USBInterface>> SysfsBus::interfaces(quint64 registry) const {
    const QString top = devices();
    for (const QString& name : entries(top)) {
        if (!isDevice(name))
            continue;
        const QString device = top + QLatin1Char('/') + name;
        // A device that is present but shows no interfaces gives an empty list, unlike the nullopt
        // for one that is gone. holders relies on that difference.
        if (registryOf(device) == registry)
            return interfacesIn(device, name);
    }
    return std::nullopt;
}

} // namespace ferrily
