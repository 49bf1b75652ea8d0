// The rig's shared state: one folder per virtual phone, read by the stand-in libusb in every
// process under test and written by the fixture. Plain C++ with no Qt, as the stand-in is loaded
// into programs that have none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ferrily::rig {

// One phone as the bus sees it. Stored as key=value lines in <rig>/phones/<name>/phone.conf.
struct PhoneRecord {
    std::string name;
    bool present = true;
    int busnum = 1;
    int port = 1; // sysfs entry "<busnum>-<port>"
    int devnum = 5;
    std::uint16_t vendorId = 0x18d1;
    std::uint16_t productId = 0x4ee1;
    std::string manufacturer;
    std::string product;
    std::string serial;
    std::string usbSerial; // the USB descriptor's and sysfs's; empty: serial
    bool charging = false;
    bool locked = false;
    bool busy = false;
    bool denied = false; // the device node is there but not open to the user
    std::int64_t unplugAfterBytes = -1;
    std::int64_t bytesPerSecond = 0;
    int packetSize = 512;
    std::string storageName = "Internal shared storage";
    std::int64_t requestDelayMicros = 0;    // before every MTP request
    std::int64_t objectInfoDelayMicros = 0; // and before each GetObjectInfo on top of that
    bool childLists = true; // GetObjectPropList of depth 1 answers for a folder's children
};

std::filesystem::path phonesDir(const std::filesystem::path& rigDir);
std::filesystem::path phoneDir(const std::filesystem::path& rigDir, const std::string& name);
std::filesystem::path storageDir(const std::filesystem::path& rigDir, const std::string& name);
std::filesystem::path sysfsRoot(const std::filesystem::path& rigDir);
std::string sysfsEntryName(const PhoneRecord& phone);
// The fake usbfs tree (FERRILY_DEVFS, standing for /dev/bus/usb) and a phone's node in it.
std::filesystem::path devfsRoot(const std::filesystem::path& rigDir);
std::filesystem::path nodePath(const std::filesystem::path& rigDir, const PhoneRecord& phone);

// Serialises changes to the records across processes (flock on <rig>/lock).
class RigLock {
public:
    explicit RigLock(const std::filesystem::path& rigDir);
    ~RigLock();
    RigLock(const RigLock&) = delete;
    RigLock& operator=(const RigLock&) = delete;

private:
    int fd_ = -1;
};

// Calls each with the key and value of every "key=value" line of a record file; false when the
// file cannot be read.
bool readSettings(
    const std::filesystem::path& file,
    const std::function<void(const std::string& key, const std::string& value)>& each);

std::optional<PhoneRecord> readPhone(const std::filesystem::path& rigDir, const std::string& name);
// Every phone of the rig, present or not, in name order.
std::vector<PhoneRecord> readPhones(const std::filesystem::path& rigDir);
// Replaces the record atomically (write and rename), so readers never see half of it.
void writePhone(const std::filesystem::path& rigDir, const PhoneRecord& phone);

// The device's fake sysfs entry and device node: written for a present phone, removed otherwise
// (a node left from an earlier enumeration goes too, which is how its holders learn of it).
void syncSysfs(const std::filesystem::path& rigDir, const PhoneRecord& phone);

// umtprd's configuration for this phone, written next to its record; returns its path.
std::filesystem::path writeResponderConfig(const std::filesystem::path& rigDir,
                                           const PhoneRecord& phone);
// The key of the phone's -cmd: message queue: ftok's answer in the responder and its control
// command, so a command reaches this phone's responder and no other.
int messageQueueKey(const std::filesystem::path& rigDir, const std::string& name);

// Responders started for this phone by any process (pid files in <phone>/pids).
std::vector<int> responderPids(const std::filesystem::path& rigDir, const std::string& name);

} // namespace ferrily::rig
