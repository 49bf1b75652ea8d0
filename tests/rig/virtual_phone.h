// Virtual phones for tests: the real libmtp, through the rig's stand-in libusb, talks to Debian's
// umtprd serving a temporary folder. See tests/rig/README.md.
#pragma once

#include "tests/rig/android_knobs.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ferrily::rig {

struct PhoneOptions {
    std::string name = "phone"; // unique within a rig
    std::uint16_t vendorId = 0x18d1;
    std::uint16_t productId = 0x4ee1;
    std::string manufacturer = "Google";
    std::string product = "Pixel 7";
    std::string serial = "FERRILY0001";
    // The USB descriptor's serial (and sysfs's), where it differs from the MTP one (a Samsung).
    std::string usbSerial{};
    int busnum = 1;
    int devnum = 0; // 0: the next free number on the bus

    // Files the storage holds at the start: path relative to the storage → contents.
    std::map<std::string, std::string> files{};
    std::string storageName = "Internal shared storage";

    bool charging = false;              // no MTP interface (charging only)
    bool locked = false;                // no storage until unlock()
    bool busy = false;                  // another program holds the interface until a USB reset
    bool denied = false;                // the device node is not open to the user
    std::int64_t unplugAfterBytes = -1; // unplugged when bulk traffic passes this; -1: never
    std::int64_t bytesPerSecond = 0;    // bulk bandwidth cap; 0: uncapped
    int packetSize = 512;               // bulk wMaxPacketSize, also the responder's
    AndroidKnobs android{};             // real-phone behaviours, android_knobs.h

    // A real phone's time per request: a fixed delay before each, and more before each
    // GetObjectInfo (a phone that parses a photo's metadata for it).
    std::int64_t requestDelayMicros = 0;
    std::int64_t objectInfoDelayMicros = 0;
    // GetObjectPropList of depth 1 on a folder answers for its children, as Android's responder
    // does; off, the responder answers for the folder alone.
    bool childLists = true;
};

class VirtualRig;

// One phone on a rig's bus. Its numbers and state are read back from the rig, so they follow
// what the process under test did to it (a reset gives a new devnum, an unplug ends it).
class VirtualPhone {
public:
    const std::string& name() const { return name_; }
    std::filesystem::path storage() const;
    int busnum() const;
    int devnum() const;
    bool plugged() const;
    bool busy() const;
    bool locked() const;

    void unplug();
    // Plugs it back (after unplug()): it enumerates anew, with the next free devnum.
    void replug();
    // The user switches the phone's USB mode: it re-enumerates (new devnum, its session ends)
    // with or without its MTP interface.
    void setCharging(bool charging);
    // The user switches the USB mode to one the phone shows with another product id (Pixels:
    // 4ee1 file transfer, 4ee2 with debugging): it re-enumerates, its sessions end.
    void switchProduct(std::uint16_t productId);
    // Another program takes (true) or lets go of the interface, from the next claim on.
    void setBusy(bool busy);
    // Mounts the storage, also in a responder already serving a host; returns once mounted.
    void unlock();
    // Unmounts it the same way (the responder tells StoreRemoved), as a card taken out; the next
    // responder starts without it, as a locked phone.
    void lock();
    // Bulk bytes counted from the next claim of the interface; -1 never.
    void setUnplugAfter(std::int64_t bytes);
    // Takes effect at the next claim of the interface; 0 uncapped.
    void setBandwidth(std::int64_t bytesPerSecond);
    // Delays before each request and before each GetObjectInfo, from the next claim.
    void setLatency(std::int64_t requestMicros, std::int64_t objectInfoMicros = 0);
    // Whether depth-1 property lists answer for a folder's children, from the next claim.
    void setChildLists(bool on);
    // The storage's free space as the responder reads it from now on, rounded down to whole
    // blocks of the disk; nullopt: the disk's own.
    void setFree(std::optional<std::uint64_t> bytes);
    // The storage's first write after each of the host's Cancels takes this long, as on a disk
    // under load; 0 none.
    void setCancelDiskStall(std::chrono::milliseconds stall);
    // Ids of the responders (umtprd) currently serving this phone.
    std::vector<int> responders() const;

    // Starts a program of that name that holds the device node (its interface is busy while it
    // lives) and lets go when the node goes, as a desktop MTP service does on a re-enumeration.
    // Returns its pid once it holds the node.
    int hold(const std::string& program);
    // The holders of this phone still running.
    std::vector<int> holders() const;
    // The holder quits, as the user quitting that program.
    void quit(int holder);
    // The node's permission: udev gave it to the user (true) or not.
    void setAccess(bool allowed);
    // Real-phone behaviours: the stand-in reads them at each request that they change, the
    // responder when it starts (at the next claim).
    AndroidKnobs android() const;
    void setAndroid(const AndroidKnobs& knobs);
    // What the host did that only device flags decide ("detach 0", "timeout 20000", "reset").
    std::vector<std::string> usbCalls() const;
    // A phone a Cancel wedged (wedgeOnCancel) that no replug has revived yet.
    bool wedged() const;

private:
    friend class VirtualRig;
    VirtualPhone(const VirtualRig& rig, std::string name)
        : rig_(&rig)
        , name_(std::move(name)) {}
    void reenumerate(bool present, bool charging);
    // umtprd's -cmd:mount: or -cmd:unmount: to the running responders, and the record.
    void mountCommand(bool locked);
    const VirtualRig* rig_;
    std::string name_;
};

// A USB bus with zero or more virtual phones, in its own temporary folder. While it lives, this
// process's stand-in libusb and USB discovery see it: FERRILY_RIG_DIR, FERRILY_SYSFS and
// FERRILY_DEVFS are set here, and environment() gives the same to child processes.
class VirtualRig {
public:
    VirtualRig();
    ~VirtualRig();
    VirtualRig(const VirtualRig&) = delete;
    VirtualRig& operator=(const VirtualRig&) = delete;

    VirtualPhone& plug(PhoneOptions options = {});
    VirtualPhone& phone(const std::string& name = "phone");

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path sysfsRoot() const;
    // Where the stand-in libusb-1.0.so.0 lives (for LD_LIBRARY_PATH).
    static std::filesystem::path libDir();
    // Debian's umtprd, as found at build time.
    static std::filesystem::path responder();
    // MTP requests of one operation code (0: all) this process has made to any phone so far,
    // as the stand-in counts them; -1 without the stand-in.
    static long long requests(std::uint16_t code = 0);

    // Variables a child process needs to see this rig: LD_LIBRARY_PATH, FERRILY_RIG_DIR,
    // FERRILY_SYSFS, FERRILY_DEVFS.
    std::vector<std::pair<std::string, std::string>> environment() const;

    // Keeps the folder and the phones after the rig object ends (for the script).
    void detach() { detached_ = true; }
    // Adopts an existing rig folder (the script's stop and unlock).
    explicit VirtualRig(std::filesystem::path existing);

private:
    std::filesystem::path dir_;
    std::vector<std::unique_ptr<VirtualPhone>> phones_;
    bool detached_ = false;
};

} // namespace ferrily::rig
