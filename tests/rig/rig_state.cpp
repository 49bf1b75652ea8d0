/*
 * Keeps each phone's state as plain files under one rig folder, so separate processes can share it
 * without talking to each other. The path helpers fix the layout, readPhone and writePhone turn a
 * record into text and back, and syncSysfs derives the fake sysfs entry and device node from that
 * record. writeResponderConfig and messageQueueKey derive what a phone's responder needs from the
 * same folder. The functions here take no lock themselves, so a caller that reads, changes and
 * writes a record holds a RigLock throughout and calls syncSysfs after writePhone.
 */
#include "tests/rig/rig_state.h"

#include "tests/rig/android_knobs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace ferrily::rig {

namespace {

// The mask keeps the text at exactly four digits, so it fits the buffer with its terminator:
// 0x18d1 gives "18d1" and 5 gives "0005".
std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xffffu);
    return text;
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open is caught here too, because writing to a stream that never opened leaves it in
    // a failed state.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Base 0 lets the prefix choose the radix: "512" is decimal, while "0x18d1", the form writePhone
// uses for ids, is read as hex. Text that does not start with a number throws, which readPhone
// turns into an absent record.
std::int64_t toInt(const std::string& text) {
    return std::stoll(text, nullptr, 0);
}

} // namespace

fs::path phonesDir(const fs::path& rigDir) {
    return rigDir / "phones";
}

fs::path phoneDir(const fs::path& rigDir, const std::string& name) {
    return phonesDir(rigDir) / name;
}

fs::path storageDir(const fs::path& rigDir, const std::string& name) {
    return phoneDir(rigDir, name) / "storage";
}

fs::path sysfsRoot(const fs::path& rigDir) {
    return rigDir / "sysfs";
}

// Bus 1 and port 2 give "1-2". The devnum is left out, so the entry keeps its name through a new
// enumeration while the device node moves.
std::string sysfsEntryName(const PhoneRecord& phone) {
    return std::to_string(phone.busnum) + "-" + std::to_string(phone.port);
}

fs::path devfsRoot(const fs::path& rigDir) {
    return rigDir / "devfs";
}

// Numbers are padded to three digits as in the real usbfs: bus 1 and devnum 5 give devfs/001/005.
// A new devnum therefore means a new path, and syncNode has to remove the old one.
fs::path nodePath(const fs::path& rigDir, const PhoneRecord& phone) {
    char bus[8];
    char device[8];
    std::snprintf(bus, sizeof bus, "%03d", phone.busnum);
    std::snprintf(device, sizeof device, "%03d", phone.devnum);
    return devfsRoot(rigDir) / bus / device;
}

// Blocks until the current holder lets go. Each RigLock opens the file anew and flock belongs to
// the open file, so a second one on the same rig waits even within one process; never nest them.
RigLock::RigLock(const fs::path& rigDir) {
    fd_ = ::open((rigDir / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        // A signal can interrupt the wait before the lock is granted, so only that case tries
        // again.
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

// Closing the descriptor is what releases the lock. O_CLOEXEC keeps started programs from
// inheriting it and holding the lock past this point.
RigLock::~RigLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Lines without "=" are skipped, and a repeated key is passed on each time, so with plain
// assignments the last one wins. What the callback throws reaches the caller.
bool readSettings(
    const fs::path& file,
    const std::function<void(const std::string& key, const std::string& value)>& each) {
    std::ifstream in(file);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        // Only the first "=" splits the line, so "product_name=A=B" gives the value "A=B".
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            each(line.substr(0, eq), line.substr(eq + 1));
    }
    return true;
}

// Starts from PhoneRecord's defaults and overrides what the file names, so a missing key keeps its
// default and an unknown key is ignored. The name comes from the argument, not from the file.
std::optional<PhoneRecord> readPhone(const fs::path& rigDir, const std::string& name) {
    PhoneRecord phone;
    phone.name = name;
    try {
        const bool read =
            readSettings(phoneDir(rigDir, name) / "phone.conf",
                         [&phone](const std::string& key, const std::string& value) {
                             // Flags are true for exactly "1"; any other text reads as false.
                             if (key == "present")
                                 phone.present = value == "1";
                             else if (key == "busnum")
                                 phone.busnum = static_cast<int>(toInt(value));
                             else if (key == "port")
                                 phone.port = static_cast<int>(toInt(value));
                             else if (key == "devnum")
                                 phone.devnum = static_cast<int>(toInt(value));
                             else if (key == "vendor")
                                 phone.vendorId = static_cast<std::uint16_t>(toInt(value));
                             else if (key == "product")
                                 phone.productId = static_cast<std::uint16_t>(toInt(value));
                             else if (key == "manufacturer")
                                 phone.manufacturer = value;
                             else if (key == "product_name")
                                 phone.product = value;
                             else if (key == "serial")
                                 phone.serial = value;
                             else if (key == "usb_serial")
                                 phone.usbSerial = value;
                             else if (key == "charging")
                                 phone.charging = value == "1";
                             else if (key == "locked")
                                 phone.locked = value == "1";
                             else if (key == "busy")
                                 phone.busy = value == "1";
                             else if (key == "denied")
                                 phone.denied = value == "1";
                             else if (key == "unplug_after")
                                 phone.unplugAfterBytes = toInt(value);
                             else if (key == "rate")
                                 phone.bytesPerSecond = toInt(value);
                             else if (key == "packet_size")
                                 phone.packetSize = static_cast<int>(toInt(value));
                             else if (key == "storage_name")
                                 phone.storageName = value;
                             else if (key == "request_delay_us")
                                 phone.requestDelayMicros = toInt(value);
                             else if (key == "info_delay_us")
                                 phone.objectInfoDelayMicros = toInt(value);
                             else if (key == "child_lists")
                                 phone.childLists = value == "1";
                         });
        if (!read)
            return std::nullopt;
    } catch (const std::exception&) {
        // One number that cannot be parsed or is out of range discards the whole record, so
        // callers get a complete phone or none.
        return std::nullopt;
    }
    return phone;
}

// A missing phones folder yields an empty list, since the iterator then starts at its end. A
// folder whose record is absent or unreadable is left out.
std::vector<PhoneRecord> readPhones(const fs::path& rigDir) {
    std::vector<PhoneRecord> phones;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(phonesDir(rigDir), error)) {
        if (auto phone = readPhone(rigDir, entry.path().filename().string()))
            phones.push_back(*phone);
    }
    // Directory order is unspecified, so sorting keeps the result the same from run to run.
    std::sort(phones.begin(), phones.end(),
              [](const PhoneRecord& a, const PhoneRecord& b) { return a.name < b.name; });
    return phones;
}

// The keys must match those readPhone looks for, and a field added to one has to be added to the
// other. Text values are written as they stand, one per line, so they must not contain a line
// break.
void writePhone(const fs::path& rigDir, const PhoneRecord& phone) {
    const fs::path dir = phoneDir(rigDir, phone.name);
    fs::create_directories(dir);
    std::ostringstream out;
    out << "present=" << (phone.present ? 1 : 0) << "\n"
        << "busnum=" << phone.busnum << "\n"
        << "port=" << phone.port << "\n"
        << "devnum=" << phone.devnum << "\n"
        << "vendor=0x" << hex4(phone.vendorId) << "\n"
        << "product=0x" << hex4(phone.productId) << "\n"
        << "manufacturer=" << phone.manufacturer << "\n"
        << "product_name=" << phone.product << "\n"
        << "serial=" << phone.serial << "\n"
        << "usb_serial=" << phone.usbSerial << "\n"
        << "charging=" << (phone.charging ? 1 : 0) << "\n"
        << "locked=" << (phone.locked ? 1 : 0) << "\n"
        << "busy=" << (phone.busy ? 1 : 0) << "\n"
        << "denied=" << (phone.denied ? 1 : 0) << "\n"
        << "unplug_after=" << phone.unplugAfterBytes << "\n"
        << "rate=" << phone.bytesPerSecond << "\n"
        << "packet_size=" << phone.packetSize << "\n"
        << "storage_name=" << phone.storageName << "\n"
        << "request_delay_us=" << phone.requestDelayMicros << "\n"
        << "info_delay_us=" << phone.objectInfoDelayMicros << "\n"
        << "child_lists=" << (phone.childLists ? 1 : 0) << "\n";
    // The pid keeps two processes from writing the same temporary file, and staying in the phone's
    // folder keeps the rename within one file system.
    const fs::path temporary = dir / ("phone.conf." + std::to_string(::getpid()));
    writeText(temporary, out.str());
    fs::rename(temporary, dir / "phone.conf");
}

namespace {

// The phone's folder notes where its node is, so the one left by an earlier enumeration goes.
void syncNode(const fs::path& rigDir, const PhoneRecord& phone) {
    const fs::path current = nodePath(rigDir, phone);
    const fs::path note = phoneDir(rigDir, phone.name) / "node";
    std::error_code error;
    std::string earlier;
    std::getline(std::ifstream(note), earlier);
    // When devnum goes from 5 to 6, the note still names 001/005, which is removed here before
    // 001/006 is made. An unplugged phone loses its node even though the path has not changed.
    if (!earlier.empty() && (earlier != current.string() || !phone.present))
        fs::remove(earlier, error);
    if (!phone.present) {
        fs::remove(note, error);
        return;
    }
    fs::create_directories(current.parent_path(), error);
    // An existing node is not rewritten: a denied one has mode 0 and could not be opened for
    // writing by an ordinary user. The mode is set on every call, so access can change without a
    // new enumeration.
    if (!fs::exists(current, error))
        writeText(current, phone.name + "\n");
    ::chmod(current.c_str(), phone.denied ? 0 : 0664);
    writeText(note, current.string());
}

} // namespace

// The node is handled first, so by the time a present phone's entry appears in sysfs its node
// already exists.
void syncSysfs(const fs::path& rigDir, const PhoneRecord& phone) {
    syncNode(rigDir, phone);
    const fs::path devices = sysfsRoot(rigDir) / "bus" / "usb" / "devices";
    const fs::path entry = devices / sysfsEntryName(phone);
    std::error_code error;
    if (!phone.present) {
        fs::remove_all(entry, error);
        return;
    }
    // Written into a fresh folder and renamed, so discovery never sees half an entry. Its name is
    // appended to rather than built as "." + std::string, which GCC 12 at -O3 wrongly flags under
    // -Wrestrict (a false overlap in the inlined insert).
    std::string hidden = ".";
    hidden += sysfsEntryName(phone);
    hidden += '.';
    hidden += std::to_string(::getpid());
    const fs::path staging = devices / hidden;
    // Clears what an earlier attempt by this process may have left, so no stale attribute file
    // ends up in the new entry.
    fs::remove_all(staging, error);
    fs::create_directories(staging);
    writeText(staging / "idVendor", hex4(phone.vendorId) + "\n");
    writeText(staging / "idProduct", hex4(phone.productId) + "\n");
    if (!phone.product.empty())
        writeText(staging / "product", phone.product + "\n");
    if (!phone.manufacturer.empty())
        writeText(staging / "manufacturer", phone.manufacturer + "\n");
    // The attribute file is left out altogether when both serials are empty, as product and
    // manufacturer are when they have no text.
    const std::string& usbSerial = phone.usbSerial.empty() ? phone.serial : phone.usbSerial;
    if (!usbSerial.empty())
        writeText(staging / "serial", usbSerial + "\n");
    writeText(staging / "busnum", std::to_string(phone.busnum) + "\n");
    writeText(staging / "devnum", std::to_string(phone.devnum) + "\n");
    // For entry "1-2" this is "1-2:1.0", the sysfs name for configuration 1, interface 0.
    const fs::path interface = staging / (sysfsEntryName(phone) + ":1.0");
    fs::create_directories(interface);
    // A charging phone shows one vendor-specific interface (ff) and no interface name. Otherwise
    // it shows the still image class (06) named MTP, by which a host can recognise it.
    if (phone.charging) {
        writeText(interface / "bInterfaceClass", "ff\n");
    } else {
        writeText(interface / "bInterfaceClass", "06\n");
        writeText(interface / "interface", "MTP\n");
    }
    // A rename cannot replace a folder that has contents, so the previous entry has to go first.
    fs::remove_all(entry, error);
    fs::rename(staging, entry);
}

// The result reflects the record passed in and the knobs on disk at this moment; a later change to
// either needs another call. The phone's folder must already exist.
fs::path writeResponderConfig(const fs::path& rigDir, const PhoneRecord& phone) {
    const fs::path dir = phoneDir(rigDir, phone.name);
    const fs::path ffs = dir / "ffs";
    char packet[16];
    // The packet size is written in hex, so 512 becomes "0x200".
    std::snprintf(packet, sizeof packet, "0x%x", static_cast<unsigned>(phone.packetSize));
    std::ostringstream out;
    const AndroidKnobs knobs = readAndroidKnobs(rigDir, phone.name);
    std::ostringstream internal;
    // The storage starts unmounted when the phone is locked or when storageFrom gives anything but
    // 0; otherwise it is usable at once.
    internal << "storage \"" << storageDir(rigDir, phone.name).string() << "\" \""
             << phone.storageName << "\" \""
             << (phone.locked || storageFrom(rigDir, phone.name) != 0 ? "rw,notmounted" : "rw")
             << "\"\n";
    std::ostringstream card;
    // An empty card name means the phone has no second storage. With a name, its folder is created
    // before the configuration refers to it, and cardFirst decides which of the two storage lines
    // comes first.
    if (!knobs.card.empty()) {
        fs::create_directories(dir / "card");
        card << "storage \"" << (dir / "card").string() << "\" \"" << knobs.card << "\" \"rw\"\n";
    }
    // The responder must end when its host goes away; the stand-in starts a fresh one per host.
    out << "loop_on_disconnect 0\n"
        << (knobs.cardFirst ? card.str() + internal.str() : internal.str() + card.str())
        << "manufacturer \"" << phone.manufacturer << "\"\n"
        << "product \"" << phone.product << "\"\n"
        << "serial \"" << phone.serial << "\"\n"
        << "firmware_version \"1.0\"\n"
        << "interface \"MTP\"\n"
        << "usb_vendor_id 0x" << hex4(phone.vendorId) << "\n"
        << "usb_product_id 0x" << hex4(phone.productId) << "\n"
        << "usb_class 0x6\nusb_subclass 0x1\nusb_protocol 0x1\nusb_dev_version 0x0440\n"
        << "usb_max_rd_buffer_size 0x10000\n"
        << "usb_max_wr_buffer_size 0x10000\n"
        << "usb_functionfs_mode 0x1\n"
        << "usb_dev_path \"" << (ffs / "ep0").string() << "\"\n"
        << "usb_epin_path \"" << (ffs / "ep1").string() << "\"\n"
        << "usb_epout_path \"" << (ffs / "ep2").string() << "\"\n"
        << "usb_epint_path \"" << (ffs / "ep3").string() << "\"\n"
        << "usb_max_packet_size " << packet << "\n";
    const fs::path path = dir / "umtprd.conf";
    // Written aside and renamed, so a responder that is just starting reads either the old
    // configuration or the new one in full.
    const fs::path temporary = dir / ("umtprd.conf." + std::to_string(::getpid()));
    writeText(temporary, out.str());
    fs::rename(temporary, path);
    return path;
}

// The key depends on the path's exact text, so every process must spell the rig folder the same
// way to reach the same queue.
int messageQueueKey(const fs::path& rigDir, const std::string& name) {
    // FNV-1a of the phone's folder; kept positive and away from IPC_PRIVATE (0).
    std::uint32_t hash = 2166136261u;
    for (const char c : phoneDir(rigDir, name).string()) {
        // Without the cast a byte above 0x7f could be sign-extended and flip the upper 24 bits as
        // well, giving a different key where char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // Keeps 30 bits of the hash and sets bit 30, so keys run from 0x40000000 (hash 0) to
    // 0x7fffffff (hash 0xffffffff).
    return static_cast<int>((hash & 0x3fffffffu) | 0x40000000u);
}

// The pids come from file names alone, so the list can include processes that have ended;
// VirtualPhone::responders filters those out. Names that do not start with a number are skipped,
// and a missing folder gives an empty list.
std::vector<int> responderPids(const fs::path& rigDir, const std::string& name) {
    std::vector<int> pids;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(phoneDir(rigDir, name) / "pids", error)) {
        try {
            pids.push_back(std::stoi(entry.path().filename().string()));
        } catch (const std::exception&) {
        }
    }
    return pids;
}

} // namespace ferrily::rig
