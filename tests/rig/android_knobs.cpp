/*
 * Keeps the settings and time stamps of a virtual phone in small files in its folder, through
 * which the processes of a rig talk to each other. Settings are written as key=value lines into a
 * temporary file that then replaces the old one, and are read back key by key over the defaults.
 * The plug time and the storage delay together give the moment the storage appears. USB calls are
 * appended to a log, one line per call.
 */
#include "tests/rig/android_knobs.h"

#include "tests/rig/rig_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace ferrily::rig {

// The one place that names the file, so reader and writer cannot drift apart.
fs::path androidKnobsPath(const fs::path& rigDir, const std::string& name) {
    return phoneDir(rigDir, name) / "android.conf";
}

// Starts from the defaults and overwrites what the file names, so an absent key keeps its default
// and an unknown key is passed over. A new setting needs its line here and in writeAndroidKnobs.
AndroidKnobs readAndroidKnobs(const fs::path& rigDir, const std::string& name) {
    AndroidKnobs knobs;
    // Numbers that do not parse become 0. The product id is read with base 0, so both 20193 and
    // 0x4ee1 give the same product.
    readSettings(
        androidKnobsPath(rigDir, name), [&knobs](const std::string& key, const std::string& value) {
            // Flags are on for the exact text 1; any other value, such as true, turns them off.
            if (key == "wedge_on_cancel")
                knobs.wedgeOnCancel = value == "1";
            else if (key == "whole_reads_only")
                knobs.wholeReadsOnly = value == "1";
            else if (key == "no_edit_objects")
                knobs.noEditObjects = value == "1";
            else if (key == "drop_partial_sends")
                knobs.dropPartialSends = value == "1";
            else if (key == "refuse_names")
                knobs.refuseNames = value == "1";
            else if (key == "short_by")
                knobs.shortBy = std::strtoll(value.c_str(), nullptr, 10);
            else if (key == "unconfirmed")
                knobs.unconfirmed = value == "1";
            else if (key == "vanishing")
                knobs.vanishing = value;
            else if (key == "finish_ms_per_mib")
                knobs.finishMsPerMiB = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
            else if (key == "card")
                knobs.card = value;
            else if (key == "card_first")
                knobs.cardFirst = value == "1";
            else if (key == "product_after_reset")
                knobs.productAfterReset = static_cast<int>(std::strtol(value.c_str(), nullptr, 0));
            else if (key == "time_zone")
                knobs.timeZone = value;
            else if (key == "low_sizes")
                knobs.lowSizes = value == "1";
            else if (key == "no_property_values")
                knobs.noPropertyValues = value == "1";
            else if (key == "hang_at_packet_end")
                knobs.hangAtPacketEnd = value == "1";
            else if (key == "open_within_ms")
                knobs.openWithinMs = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
            else if (key == "no_events")
                knobs.noEvents = value == "1";
            else if (key == "storage_after_ms")
                knobs.storageAfterMs = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
        });
    return knobs;
}

// Replaces the whole file, so settings not present in the given struct's values fall back to what
// it holds. Text values go in unescaped and must not contain a line break.
void writeAndroidKnobs(const fs::path& rigDir, const std::string& name, const AndroidKnobs& knobs) {
    std::ostringstream out;
    out << "wedge_on_cancel=" << (knobs.wedgeOnCancel ? 1 : 0) << "\n"
        << "whole_reads_only=" << (knobs.wholeReadsOnly ? 1 : 0) << "\n"
        << "no_edit_objects=" << (knobs.noEditObjects ? 1 : 0) << "\n"
        << "drop_partial_sends=" << (knobs.dropPartialSends ? 1 : 0) << "\n"
        << "refuse_names=" << (knobs.refuseNames ? 1 : 0) << "\n"
        << "short_by=" << knobs.shortBy << "\n"
        << "unconfirmed=" << (knobs.unconfirmed ? 1 : 0) << "\n"
        << "vanishing=" << knobs.vanishing << "\n"
        << "finish_ms_per_mib=" << knobs.finishMsPerMiB << "\n"
        << "card=" << knobs.card << "\n"
        << "card_first=" << (knobs.cardFirst ? 1 : 0) << "\n"
        << "product_after_reset=" << knobs.productAfterReset << "\n"
        << "time_zone=" << knobs.timeZone << "\n"
        << "low_sizes=" << (knobs.lowSizes ? 1 : 0) << "\n"
        << "no_property_values=" << (knobs.noPropertyValues ? 1 : 0) << "\n"
        << "hang_at_packet_end=" << (knobs.hangAtPacketEnd ? 1 : 0) << "\n"
        << "storage_after_ms=" << knobs.storageAfterMs << "\n"
        << "open_within_ms=" << knobs.openWithinMs << "\n"
        << "no_events=" << (knobs.noEvents ? 1 : 0) << "\n";
    const fs::path path = androidKnobsPath(rigDir, name);
    fs::create_directories(path.parent_path());
    // The process id in the name keeps two writing processes off each other's half-written file.
    const fs::path temporary = path.string() + "." + std::to_string(::getpid());
    {
        // The inner block closes the stream, and so flushes it, before the rename below.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out.str();
    }
    // Within one folder a rename replaces the file in one step, so a reader sees either the old
    // settings or the new ones, not a part.
    fs::rename(temporary, path);
}

namespace {

// Wall-clock time, as the stamp is stored in a file and compared by other processes.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The phone's folder must exist already, since opening a stream creates no folders.
void notePlugged(const fs::path& rigDir, const std::string& name) {
    std::ofstream(phoneDir(rigDir, name) / "plugged", std::ios::trunc) << nowMs() << "\n";
}

std::int64_t pluggedAt(const fs::path& rigDir, const std::string& name) {
    // Stays 0 when the file is missing or holds no number.
    std::int64_t at = 0;
    std::ifstream(phoneDir(rigDir, name) / "plugged") >> at;
    return at;
}

std::int64_t storageFrom(const fs::path& rigDir, const std::string& name) {
    // With a plug at 10000 and a delay of 500 the storage is due at 10500. Asked at 10200 this
    // returns 10500; from 10500 on it returns 0.
    const int after = readAndroidKnobs(rigDir, name).storageAfterMs;
    const std::int64_t from = after > 0 ? pluggedAt(rigDir, name) + after : 0;
    return from > nowMs() ? from : 0;
}

fs::path usbCallsPath(const fs::path& rigDir, const std::string& name) {
    return phoneDir(rigDir, name) / "usb-calls";
}

void noteUsbCall(const fs::path& rigDir, const std::string& name, const std::string& line) {
    // One write of a whole line with O_APPEND: lines of several processes never interleave.
    const int fd =
        ::open(usbCallsPath(rigDir, name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // The log is a side record, so a failure to open it is passed over and the USB call goes on.
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

} // namespace ferrily::rig
