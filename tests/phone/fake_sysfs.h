#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace ferrily::test {

// A sysfs tree in a temporary folder, holding only what discovery reads.
class FakeSysfs {
public:
    struct Interface {
        // Absent leaves the attribute out, as a device without the string does.
        std::optional<QByteArray> name;
        std::optional<int> kind;
    };
    struct Device {
        QByteArray node; // e.g. "1-2"
        std::optional<int> vendor;
        std::optional<int> product;
        std::optional<QByteArray> title;
        int bus = 1;
        int address = 2;
        QList<Interface> interfaces;
    };

    FakeSysfs();
    QString root() const { return dir_.path(); }
    // Writes the device and its interfaces (named node:1.0, node:1.1, …).
    void add(const Device& device);
    void remove(const QString& node);

private:
    QString devices() const;
    QTemporaryDir dir_;
};

} // namespace ferrily::test
