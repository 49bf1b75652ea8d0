// Real-phone behaviours the rig can put on a virtual phone, beside its record: stored as key=value
// lines in <rig>/phones/<name>/android.conf, read by the stand-in libusb (bulk and class
// requests) and by the responder's interposer (its answers and its file calls).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace ferrily::rig {

struct AndroidKnobs {
    // After a class Cancel the phone's MTP service is dead: no bulk data either way until a
    // replug (Pixels and Samsungs that a Cancel wedges).
    bool wedgeOnCancel = false;
    // The phone offers no partial-object reads (GetPartialObject and GetPartialObject64), so
    // objects are read whole, as on older MTP stacks.
    bool wholeReadsOnly = false;
    // The phone offers none of Android's edit operations (SendPartialObject, TruncateObject,
    // BeginEditObject, EndEditObject), as MTP stacks other than Android's.
    bool noEditObjects = false;
    // A SendObject that is stopped or cut off leaves no object behind: the phone deletes the
    // file and its record, as Android's responder does.
    bool dropPartialSends = false;
    // The responder refuses names Android 11 refuses (: ? * " < > | \, ".", ".." and over 255
    // bytes) in its file calls.
    bool refuseNames = false;
    // The object a send created reports this many bytes less than it was sent (full storage, a
    // media scanner that crashed while it read the file).
    std::int64_t shortBy = 0;
    // The object a send created is gone once the host has read it back a first time (libmtp
    // reads it within its send).
    bool unconfirmed = false;
    // Objects whose name begins with this cannot be read (deleted on the phone while listed).
    std::string vanishing;
    // The phone scans a new file before it answers SendObject: this long per MiB, at least once.
    int finishMsPerMiB = 0;
    // A second storage, an SD card of this name in <phone>/card, listed after the internal one
    // or, with cardFirst, before it. Either way it has Android's id for a card, 0x00020001.
    std::string card;
    bool cardFirst = false;
    // The product id the phone comes back with after a USB reset (0: the same), as a phone that
    // re-enumerates in another mode does (Pixels: 4ee1 file transfer, 4ee2 with debugging).
    int productAfterReset = 0;
    // The responder's time zone (TZ), for dates the phone writes in its own local time.
    std::string timeZone;
    // The object info of a file past 4 GiB gives the low 32 bits of its size instead of
    // 0xFFFFFFFF, as umtprd itself does; the 64-bit size property stays true.
    bool lowSizes = false;
    // GetDeviceInfo lists no GetObjectPropValue: an object's size is only its object info's.
    bool noPropertyValues = false;
    // A partial read whose reply ends exactly on a 512-byte USB packet is never answered (a Samsung
    // Galaxy does so for the last bytes of an object; the rig for any such reply).
    bool hangAtPacketEnd = false;
    // The storage shows only this long after the phone was plugged in or replugged: sessions
    // opened before then find none (a Samsung just after the cable went in).
    int storageAfterMs = 0;
    // A session must be claimed within this long of the plug (or replug); a later one finds the
    // MTP service dead until a replug, as with wedgeOnCancel (an older Samsung).
    int openWithinMs = 0;
    // The phone lists no events in its DeviceInfo and sends none (MTP stacks that never say when
    // their objects change).
    bool noEvents = false;
};

std::filesystem::path androidKnobsPath(const std::filesystem::path& rigDir,
                                       const std::string& name);
AndroidKnobs readAndroidKnobs(const std::filesystem::path& rigDir, const std::string& name);
void writeAndroidKnobs(const std::filesystem::path& rigDir, const std::string& name,
                       const AndroidKnobs& knobs);

// When a phone was last plugged in (ms since 1970), noted by the rig; 0 when never.
void notePlugged(const std::filesystem::path& rigDir, const std::string& name);
std::int64_t pluggedAt(const std::filesystem::path& rigDir, const std::string& name);
// Until when (ms since 1970) the storage of a phone with storageAfterMs is not shown; 0: it is.
std::int64_t storageFrom(const std::filesystem::path& rigDir, const std::string& name);

// The stand-in's record of what the host did that the flags of a session decide: lines such as
// "detach 0", "timeout 20000", "reset", in <phone>/usb-calls.
std::filesystem::path usbCallsPath(const std::filesystem::path& rigDir, const std::string& name);
void noteUsbCall(const std::filesystem::path& rigDir, const std::string& name,
                 const std::string& line);

} // namespace ferrily::rig
