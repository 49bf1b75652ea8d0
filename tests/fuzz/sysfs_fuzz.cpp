// Discovery over a generated sysfs tree: never a crash, and every interface folder of a device is
// found by its literal name, whatever characters the names hold.
#include "fuzz_input.h"
#include "phone/sysfs_bus.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace ferrily;

namespace {

// Names the broken promise's line, so a crash report says which one.
void check(bool condition, int line = __builtin_LINE()) {
    if (condition)
        return;
    std::fprintf(stderr, "promise broken at line %d\n", line);
    std::abort();
}

// A usable single path component made of the field's bytes.
QString component(const QByteArray& bytes) {
    // The cut counts bytes before decoding, so it may split a character, which then decodes to a
    // replacement character.
    QString name = QString::fromUtf8(bytes.left(60));
    name.replace(u'/', u'_');
    name.remove(QChar(u'\0'));
    // Tested after the NULs are removed, since a name made of nothing else becomes empty there.
    if (name.isEmpty() || name == u"." || name == u"..")
        name = QStringLiteral("x");
    return name;
}

// A file that cannot be opened is simply left out of the tree.
void write(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

// What was really put in the tree, for comparison with what discovery finds. The registry stays
// empty when the bus or address is not a usable number.
struct Device {
    QString name;
    std::optional<quint64> registry;
    QSet<QString> interfaces;
};

// Surrounding white space is allowed, so "3\n" gives 3, while "3x" and empty text give nothing.
std::optional<int> decimal(const QByteArray& text) {
    bool ok = false;
    const int value = QString::fromUtf8(text).trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    QTemporaryDir root(fuzz::scratch() + QStringLiteral("/ferrily-fuzz-XXXXXX"));
    if (!root.isValid())
        return 0;
    const QString top = root.path() + QStringLiteral("/bus/usb/devices");
    QDir().mkpath(top);

    QList<Device> devices;
    QSet<QString> used;
    const int count = input.byte() % 4 + 1;
    for (int d = 0; d < count && !input.empty(); ++d) {
        Device device;
        device.name = component(input.field());
        const QString folder = top + u'/' + device.name;
        // A repeated name would write into the first device's folder and mix the two sets of
        // interfaces, so it is skipped.
        if (used.contains(device.name) || !QDir().mkpath(folder))
            continue;
        used.insert(device.name);
        write(folder + QStringLiteral("/idVendor"), input.field());
        write(folder + QStringLiteral("/idProduct"), input.field());
        const QByteArray bus = input.field();
        const QByteArray address = input.field();
        write(folder + QStringLiteral("/busnum"), bus);
        write(folder + QStringLiteral("/devnum"), address);
        if (input.byte() & 1)
            write(folder + QStringLiteral("/product"), input.field());
        const std::optional<int> b = decimal(bus);
        const std::optional<int> a = decimal(address);
        // The bus goes in the high 32 bits and the address in the low ones: bus 1, address 5 gives
        // 4294967301.
        if (b && a && *b >= 0 && *a >= 0)
            device.registry = (static_cast<quint64>(*b) << 32) | static_cast<quint32>(*a);
        const int interfaces = input.byte() % 4;
        for (int i = 0; i < interfaces; ++i) {
            // An interface folder is named after its device, a colon and its own part, as in
            // 1-2:1.0.
            const QString node = device.name + u':' + component(input.field());
            const QString place = folder + u'/' + node;
            // The joined name can be too long for the file system even when both parts fit. Such a
            // folder is missing from the tree and so from the expected set.
            if (!QDir().mkpath(place))
                continue;
            write(place + QStringLiteral("/bInterfaceClass"), input.field());
            write(place + QStringLiteral("/interface"), input.field());
            // A set, because a repeated name is one folder, whose files the later write replaces.
            device.interfaces.insert(node);
        }
        devices.append(device);
    }

    const SysfsBus sysfs(root.path());
    // Whatever detect() reports must still be found when its registry is looked up.
    for (const USBLink& link : sysfs.detect())
        check(sysfs.interfaces(link.registry).has_value());

    for (const Device& device : devices) {
        // sysfs names no device with a leading dot, and discovery lists no hidden entries.
        if (device.name.contains(u':') || device.name.startsWith(u"usb") ||
            device.name.startsWith(u'.') || !device.registry)
            continue;
        // Input may give several devices the same bus and address. The lookup then has no single
        // right answer, so the device is checked only when the count, which includes itself, is 1.
        int same = 0;
        for (const Device& other : devices)
            same += other.registry == device.registry && !other.name.contains(u':') &&
                    !other.name.startsWith(u"usb") && !other.name.startsWith(u'.');
        if (same != 1)
            continue;
        const std::optional<QList<USBInterface>> found = sysfs.interfaces(*device.registry);
        check(found.has_value());
        // Compares names as sets; the order found and the attribute values do not matter here.
        QSet<QString> nodes;
        for (const USBInterface& interface : *found)
            nodes.insert(interface.node);
        check(nodes == device.interfaces);
    }
    return 0;
}
