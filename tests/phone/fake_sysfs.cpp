/*
 * Builds the USB part of a sysfs tree in a temporary folder, one small file for each attribute, so
 * that discovery can read root() in place of the real system. The constructor makes the empty
 * device folder, add() fills in a device and remove() takes it away again.
 */
#include "tests/phone/fake_sysfs.h"

#include "tests/support/test_support.h"

#include <QDir>

namespace ferrily::test {

namespace {

// Four lower-case digits and a line end: 0x04E8 becomes "04e8".
QByteArray hex(int value) {
    return QByteArray::number(value, 16).rightJustified(4, '0') + '\n';
}

} // namespace

// Made at once, so a tree without devices has an empty folder rather than none.
FakeSysfs::FakeSysfs() {
    QDir().mkpath(devices());
}

QString FakeSysfs::devices() const {
    return dir_.path() + QStringLiteral("/bus/usb/devices");
}

void FakeSysfs::add(const Device& device) {
    const QString name = QString::fromUtf8(device.node);
    const QString folder = devices() + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    if (device.vendor)
        writeFile(folder + QStringLiteral("/idVendor"), hex(*device.vendor));
    if (device.product)
        writeFile(folder + QStringLiteral("/idProduct"), hex(*device.product));
    if (device.title)
        writeFile(folder + QStringLiteral("/product"), *device.title + '\n');
    writeFile(folder + QStringLiteral("/busnum"), QByteArray::number(device.bus) + '\n');
    writeFile(folder + QStringLiteral("/devnum"), QByteArray::number(device.address) + '\n');
    // Interface folders lie inside their device's: the first of "1-2" is 1-2/1-2:1.0.
    for (qsizetype i = 0; i < device.interfaces.size(); ++i) {
        const Interface& interface = device.interfaces[i];
        const QString node =
            folder + QLatin1Char('/') + name + QStringLiteral(":1.") + QString::number(i);
        QDir().mkpath(node);
        if (interface.name)
            writeFile(node + QStringLiteral("/interface"), *interface.name + '\n');
        // Two hexadecimal digits, so class 6 is written "06".
        if (interface.kind)
            writeFile(node + QStringLiteral("/bInterfaceClass"),
                      QByteArray::number(*interface.kind, 16).rightJustified(2, '0') + '\n');
    }
}

// Takes the interface folders inside along with the device.
void FakeSysfs::remove(const QString& node) {
    QDir(devices() + QLatin1Char('/') + node).removeRecursively();
}

} // namespace ferrily::test
