// libmtp's API in this process against the rig's phones, and the stand-in libusb's own
// behaviour where libmtp leans on it.

#include "phone/mtp_owners.h"
#include "tests/rig/test_bytes.h"
#include "tests/rig/virtual_phone.h"

#include <libmtp.h>
#include <libusb.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace ferrily::rig;

namespace {

// libmtp resets Android devices whenever it lets go of them; tests that reopen a phone do not
// want that (Ferrily clears the same flag).
constexpr std::uint32_t kForceResetOnClose = 0x10000000;

using Device = ferrily::mtp::Device;
using FileList = ferrily::mtp::Files;

// The count is 0 on an error as well as on an empty bus, because libmtp reports "no device
// attached" as an error. Tests can therefore compare the result with 0 without telling the two
// cases apart. free() accepts null, so the array needs no check when detection fails.
int rawDeviceCount() {
    LIBMTP_raw_device_t* raw = nullptr;
    int count = 0;
    const LIBMTP_error_number_t error = LIBMTP_Detect_Raw_Devices(&raw, &count);
    std::free(raw);
    return error == LIBMTP_ERROR_NONE ? count : 0;
}

// Opens the phone at index in the order libmtp detects them. The result is empty when detection
// fails, when too few phones are there or when the open itself fails, so a test has to check it
// before use. Index 0 is the default, which is why tests that plug several phones in a loop unplug
// each one before the next round.
Device openPhone(int index = 0) {
    LIBMTP_raw_device_t* raw = nullptr;
    int count = 0;
    if (LIBMTP_Detect_Raw_Devices(&raw, &count) != LIBMTP_ERROR_NONE || count <= index) {
        std::free(raw);
        return nullptr;
    }
    // The flag has to go before the open, because libmtp copies the raw entry into the device it
    // creates. Clearing it afterwards on this array would change nothing.
    raw[index].device_entry.device_flags &= ~kForceResetOnClose;
    Device device(LIBMTP_Open_Raw_Device_Uncached(&raw[index]));
    // The opened device keeps its own copy of the entry, so the array can go whether or not the
    // open succeeded.
    std::free(raw);
    return device;
}

// The object called name in the storage's root; 0 if none.
std::uint32_t findInRoot(LIBMTP_mtpdevice_t* device, const std::string& name) {
    // A locked phone, or one whose storage is not mounted yet, opens with no storage at all.
    // Without this check the listing below would read the id through a null pointer.
    if (!device->storage)
        return 0;
    // The listing covers the direct children of the root of the first storage in libmtp's list,
    // not folders below it and not a second storage. It is asked for again at each call, so a
    // result reflects the phone's present state, and ids found earlier are not reused.
    FileList files(
        LIBMTP_Get_Files_And_Folders(device, device->storage->id, LIBMTP_FILES_AND_FOLDERS_ROOT));
    for (LIBMTP_file_t* file = files.get(); file; file = file->next) {
        if (file->filename && name == file->filename)
            return file->item_id;
    }
    return 0;
}

// Progress callback that cancels once a few calls have gone by: libmtp stops on the first call
// without sending Cancel, which hangs the session, so a real cancel comes later.
int cancelLater(uint64_t const, uint64_t const, void const* const data) {
    // The caller passes the address of its own int as data and has to set it to 0 before each
    // transfer. The casts are needed because libmtp declares the pointer const.
    auto* calls = static_cast<int*>(const_cast<void*>(data));
    // Starting from 0, the first two calls return 0 and let the transfer go on; the third makes
    // the counter 3 and returns 1, which asks libmtp to cancel.
    return ++*calls >= 3 ? 1 : 0;
}

// Describes a file to be sent to the root of a storage. The caller owns the result and frees it
// with LIBMTP_destroy_file_t. The size is announced to the phone ahead of the data, so for a
// complete send it must equal the length of the local file.
LIBMTP_file_t* newFile(const char* name, std::uint64_t size, std::uint32_t storage) {
    LIBMTP_file_t* file = LIBMTP_new_file_t();
    // LIBMTP_destroy_file_t frees the name with free(), so it has to be a heap copy and not the
    // caller's string.
    file->filename = strdup(name);
    file->filesize = size;
    file->filetype = LIBMTP_FILETYPE_UNKNOWN;
    file->parent_id = 0;
    file->storage_id = storage;
    return file;
}

// googletest builds a new fixture for each test, so phones plugged in one test do not carry over
// to the next. Devices opened in a test body are locals and close before the rig member is
// destroyed.
class LibmtpOnRig : public testing::Test {
protected:
    // LIBMTP_Init sets up state for the whole process, so once for the suite is enough.
    static void SetUpTestSuite() { LIBMTP_Init(); }
    VirtualRig rig;
};

// Compares ranges read over MTP with the same ranges of the bytes the phone was given. The lengths
// are picked around USB packet limits, where a mistake in framing would show.
TEST_F(LibmtpOnRig, GetPartialObjectReadsTheRangesAsked) {
    const std::string bytes = randomBytes(100000, 1);
    VirtualPhone& phone = rig.plug({.files = {{"movie.bin", bytes}}});
    Device device = openPhone();
    ASSERT_TRUE(device);
    const std::uint32_t id = findInRoot(device.get(), "movie.bin");
    ASSERT_NE(id, 0u);
    struct Case {
        const char* name;
        std::uint64_t offset;
        std::uint32_t length;
        std::size_t expected;
    };
    // Bytes 500 to 523 straddle offset 512. A 500-byte payload plus the 12-byte container header
    // fills one 512-byte packet exactly, so the packet's length alone does not show that the data
    // has ended. The last case asks for 100 bytes from 99990 of 100000 and gets the 10 that exist,
    // as a success and not an error.
    const Case cases[] = {
        {"head", 0, 16, 16},
        {"across a packet boundary", 500, 24, 24},
        {"a packet's worth at a packet boundary", 512, 500, 500}, // with the header: 512 bytes
        {"large, unaligned", 4097, 40000, 40000},
        {"past the end", 99990, 100, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char* data = nullptr;
        unsigned int size = 0;
        ASSERT_EQ(LIBMTP_GetPartialObject(device.get(), id, c.offset, c.length, &data, &size), 0);
        // libmtp allocates the buffer and leaves it to the caller. Taking ownership before the
        // next assertion means that a failed size check, which returns from the test, does not
        // leak it.
        const ferrily::mtp::Buffer<unsigned char> owned(data);
        ASSERT_EQ(size, c.expected);
        EXPECT_EQ(std::memcmp(data, bytes.data() + c.offset, size), 0);
    }
    EXPECT_EQ(readAll(phone.storage() / "movie.bin"), bytes) << "reading changed the file";
}

// Applies edits to the object over MTP and the same edits to a local string, then compares the
// two. The id stays the same throughout, since an edit in place does not create a new object.
TEST_F(LibmtpOnRig, AndroidEditOperationsChangeTheFileInPlace) {
    std::string bytes = randomBytes(20000, 2);
    VirtualPhone& phone = rig.plug({.files = {{"doc.bin", bytes}}});
    Device device = openPhone();
    ASSERT_TRUE(device);
    const std::uint32_t id = findInRoot(device.get(), "doc.bin");
    ASSERT_NE(id, 0u);

    // The Android extension wants partial writes and truncation between a begin and an end on the
    // same object. The file on disk is compared after the end, when the edit is complete.
    ASSERT_EQ(LIBMTP_BeginEditObject(device.get(), id), 0);
    std::string patch = "PATCHED";
    ASSERT_EQ(LIBMTP_SendPartialObject(device.get(), id, 10,
                                       reinterpret_cast<unsigned char*>(patch.data()),
                                       static_cast<unsigned>(patch.size())),
              0);
    // Writing at offset 20000, the present end of the file, makes it grow to 29000 bytes. This
    // covers the append case, while the patch above covers overwriting inside the file.
    std::string tail = randomBytes(9000, 3); // more than one packet, appended at the end
    ASSERT_EQ(LIBMTP_SendPartialObject(device.get(), id, bytes.size(),
                                       reinterpret_cast<unsigned char*>(tail.data()),
                                       static_cast<unsigned>(tail.size())),
              0);
    ASSERT_EQ(LIBMTP_EndEditObject(device.get(), id), 0);
    // The replacement has the length of what it replaces, so it changes bytes 10 to 16 and shifts
    // nothing. The tail then lands at 20000 here too, as it did on the phone.
    bytes.replace(10, patch.size(), patch);
    bytes += tail;
    EXPECT_EQ(readAll(phone.storage() / "doc.bin"), bytes);

    // A second edit of the same id also shows that the first one was closed properly. Truncating
    // to 100 keeps the patched bytes 10 to 16, which the comparison therefore checks again.
    ASSERT_EQ(LIBMTP_BeginEditObject(device.get(), id), 0);
    ASSERT_EQ(LIBMTP_TruncateObject(device.get(), id, 100), 0);
    ASSERT_EQ(LIBMTP_EndEditObject(device.get(), id), 0);
    EXPECT_EQ(readAll(phone.storage() / "doc.bin"), bytes.substr(0, 100));
}

// Goes from an outer folder to an inner one to a file, each step using the id the previous one
// returned. The results are checked on the phone's disk and not through another MTP listing.
TEST_F(LibmtpOnRig, FoldersAreCreatedNestedAndTakeFiles) {
    VirtualPhone& phone = rig.plug();
    Device device = openPhone();
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->storage);
    // LIBMTP_Create_Folder takes a non-const char* and may alter the name, so a writable array is
    // passed instead of a literal.
    char outer[] = "Projects";
    // Parent 0 stands for the root of the storage. The call returns the new folder's id, or 0 on
    // failure.
    const std::uint32_t outerId = LIBMTP_Create_Folder(device.get(), outer, 0, device->storage->id);
    ASSERT_NE(outerId, 0u);
    char inner[] = "Rig Tests";
    const std::uint32_t innerId =
        LIBMTP_Create_Folder(device.get(), inner, outerId, device->storage->id);
    ASSERT_NE(innerId, 0u);
    EXPECT_TRUE(fs::is_directory(phone.storage() / "Projects" / "Rig Tests"));

    const fs::path local = rig.dir() / "upload.txt";
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // libmtp opens the file to send it.
    std::ofstream(local) << "into the folder";
    LIBMTP_file_t* file = LIBMTP_new_file_t();
    file->filename = strdup("upload.txt");
    // "into the folder" is 15 bytes long; the two have to change together.
    file->filesize = 15;
    file->filetype = LIBMTP_FILETYPE_UNKNOWN;
    file->parent_id = innerId;
    file->storage_id = device->storage->id;
    const int sent =
        LIBMTP_Send_File_From_File(device.get(), local.c_str(), file, nullptr, nullptr);
    LIBMTP_destroy_file_t(file);
    ASSERT_EQ(sent, 0);
    EXPECT_EQ(readAll(phone.storage() / "Projects" / "Rig Tests" / "upload.txt"),
              "into the folder");
}

// The refusing knob: the names an Android 11 responder refuses fail to be created, and the
// storage holds nothing under them; an ordinary name still goes through.
TEST_F(LibmtpOnRig, APhoneThatRefusesFatNamesFailsTheirCreation) {
    // The refusal is switched on for this phone through its options, so it has to be set before
    // the plug.
    PhoneOptions options;
    options.android.refuseNames = true;
    VirtualPhone& phone = rig.plug(options);
    Device device = openPhone();
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->storage);
    const fs::path local = rig.dir() / "small.txt";
    std::ofstream(local) << "tiny";
    // Sends the same four-byte file under the given name and returns libmtp's result, 0 for
    // success. Failures are expected here, so the error stack is emptied after each try and one
    // name's error does not pile up on the next.
    const auto send = [&](const std::string& name) {
        LIBMTP_file_t* file = newFile(name.c_str(), 4, device->storage->id);
        const int sent =
            LIBMTP_Send_File_From_File(device.get(), local.c_str(), file, nullptr, nullptr);
        LIBMTP_destroy_file_t(file);
        LIBMTP_Clear_Errorstack(device.get());
        return sent;
    };
    // Each name has one refused character between two ordinary parts, so a failure points at that
    // character. The double quote and the backslash are escaped for C++ and are single characters
    // in the name.
    const std::vector<std::string> refused{"a:b.txt", "a?b.txt", "a*b.txt", "a\"b.txt",
                                           "a<b.txt", "a>b.txt", "a|b.txt", "a\\b.txt"};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_NE(send(name), 0);
        EXPECT_FALSE(fs::exists(phone.storage() / name));
    }
    char folder[] = "x:y";
    // Folders are created by a different libmtp call than files, so their refusal is checked
    // separately. Here failure is an id of 0, not a nonzero result.
    EXPECT_EQ(LIBMTP_Create_Folder(device.get(), folder, 0, device->storage->id), 0u);
    EXPECT_FALSE(fs::exists(phone.storage() / "x:y"));
    // This send runs in the same session as the refusals before it, so it also shows that they
    // left the phone able to take a file.
    EXPECT_EQ(send("a-b.txt"), 0);
    EXPECT_EQ(readAll(phone.storage() / "a-b.txt"), "tiny");
}

// Keeps two sessions open at the same time. The file names differ per phone, so a request that
// reached the wrong one would show up as a missing or an unexpected name.
TEST_F(LibmtpOnRig, TwoPhonesOpenSideBySideEachWithItsOwnStorage) {
    rig.plug({.name = "one", .files = {{"one.txt", "1"}}});
    rig.plug({.name = "two", .files = {{"two.txt", "2"}}});
    // Both phones must be detected before they are opened by index. The test then relies on
    // detection following the order of plugging: index 0 is "one" and index 1 is "two".
    ASSERT_EQ(rawDeviceCount(), 2);
    Device first = openPhone(0);
    Device second = openPhone(1);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(findInRoot(first.get(), "one.txt"), 0u);
    EXPECT_EQ(findInRoot(first.get(), "two.txt"), 0u);
    EXPECT_NE(findInRoot(second.get(), "two.txt"), 0u);
}

// Tests the claim first through libmtp and then directly through libusb, because libmtp reports
// just a failed open while libusb tells which step failed and why.
TEST_F(LibmtpOnRig, BusyInterfaceRefusesTheClaimUntilAUsbReset) {
    VirtualPhone& phone = rig.plug({.files = {{"a.txt", "a"}}, .busy = true});
    const int devnum = phone.devnum();
    EXPECT_FALSE(openPhone()) << "libmtp opened a phone another program holds";

    libusb_context* context = nullptr;
    ASSERT_EQ(libusb_init(&context), LIBUSB_SUCCESS);
    // Opening the device works although another program holds it; it is the claim of the interface
    // that gets BUSY. The address check below shows that this is still the device from before the
    // reset.
    libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, 0x18d1, 0x4ee1);
    ASSERT_TRUE(handle);
    EXPECT_EQ(libusb_claim_interface(handle, 0), LIBUSB_ERROR_BUSY);
    EXPECT_EQ(libusb_get_device_address(libusb_get_device(handle)), devnum);
    // The device comes back as a new one: the handle is spent.
    EXPECT_EQ(libusb_reset_device(handle), LIBUSB_ERROR_NOT_FOUND);
    // The spent handle must still be closed, but it can claim nothing more. Going on needs a fresh
    // detection and open, which openPhone() does further down.
    EXPECT_EQ(libusb_claim_interface(handle, 0), LIBUSB_ERROR_NO_DEVICE);
    libusb_close(handle);
    libusb_exit(context);

    // The reset has two effects: the holder is gone and the phone has a new address. sysfs must
    // show that same address, written as a decimal number and a newline.
    EXPECT_FALSE(phone.busy());
    EXPECT_NE(phone.devnum(), devnum);
    EXPECT_EQ(readAll(rig.sysfsRoot() / "bus/usb/devices/1-1/devnum"),
              std::to_string(phone.devnum()) + "\n");
    Device device = openPhone();
    ASSERT_TRUE(device);
    EXPECT_NE(findInRoot(device.get(), "a.txt"), 0u);
}

// Takes one phone through charging mode, back to MTP, an unplug, a replug and a busy spell. At
// each change it checks what libmtp sees, and for the new addresses also what sysfs says.
TEST_F(LibmtpOnRig, ReenumerationEndsTheSessionAndGivesANewAddress) {
    VirtualPhone& phone = rig.plug({.files = {{"a.txt", "a"}}});
    // Reads the file anew at each call, since the number changes with each enumeration.
    const auto sysfsDevnum = [&] {
        return readAll(rig.sysfsRoot() / "bus/usb/devices/1-1/devnum");
    };
    Device device = openPhone();
    ASSERT_TRUE(device);

    // The user picks "charging only": the open session ends, no MTP interface comes back.
    const int first = phone.devnum();
    phone.setCharging(true);
    // The device object still exists, but its session is dead, so a request through it has to
    // return an error. The object is let go right after, before the phone is opened again.
    EXPECT_NE(LIBMTP_Get_Storage(device.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED), 0);
    device.reset();
    EXPECT_NE(phone.devnum(), first);
    EXPECT_EQ(sysfsDevnum(), std::to_string(phone.devnum()) + "\n");
    // ff is the USB class for vendor-specific interfaces. The phone is still on the bus in this
    // mode, with an interface that libmtp does not take for MTP.
    EXPECT_EQ(readAll(rig.sysfsRoot() / "bus/usb/devices/1-1/1-1:1.0/bInterfaceClass"), "ff\n");
    EXPECT_FALSE(openPhone()) << "libmtp opened a phone with no MTP interface";

    phone.setCharging(false);
    device = openPhone();
    ASSERT_TRUE(device);
    EXPECT_NE(findInRoot(device.get(), "a.txt"), 0u);
    device.reset();

    phone.unplug();
    EXPECT_EQ(rawDeviceCount(), 0);
    // The address is read while the phone is off the bus and still gives the last one. The replug
    // must yield a higher number, so an old address cannot be mistaken for the new connection.
    const int beforeReplug = phone.devnum();
    phone.replug();
    EXPECT_GT(phone.devnum(), beforeReplug);
    EXPECT_EQ(sysfsDevnum(), std::to_string(phone.devnum()) + "\n");
    EXPECT_EQ(rawDeviceCount(), 1);

    phone.setBusy(true);
    EXPECT_FALSE(openPhone()) << "libmtp opened a phone another program holds";
    phone.setBusy(false);
    // Clearing the busy state is enough here; unlike the case that goes through a USB reset, the
    // phone is not re-enumerated in between.
    EXPECT_TRUE(openPhone());
}

// The same session spans the unlock: the device is not reopened, so the storage has to appear
// through a fresh query alone.
TEST_F(LibmtpOnRig, LockedPhoneShowsNoStorageUntilUnlockedWhileConnected) {
    VirtualPhone& phone = rig.plug({.files = {{"secret.txt", "s"}}, .locked = true});
    Device device = openPhone();
    ASSERT_TRUE(device);
    // LIBMTP_Get_Storage rebuilds device->storage, and the test judges by that list and not by the
    // return value.
    LIBMTP_Get_Storage(device.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED);
    EXPECT_EQ(device->storage, nullptr);
    ASSERT_EQ(phone.responders().size(), 1u);

    phone.unlock();
    EXPECT_FALSE(phone.locked());
    // libmtp does not refresh the list by itself. The earlier list is freed by this call, so
    // pointers into it must not be kept across it.
    LIBMTP_Get_Storage(device.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED);
    ASSERT_NE(device->storage, nullptr);
    EXPECT_STREQ(device->storage->StorageDescription, "Internal shared storage");
    EXPECT_NE(findInRoot(device.get(), "secret.txt"), 0u);
}

// storageAfterMs: a session opened just after the plug finds no storage, one opened once that
// long has passed finds it; a replug starts the wait again.
TEST_F(LibmtpOnRig, StorageShowsAMomentAfterThePlug) {
    AndroidKnobs knobs;
    knobs.storageAfterMs = 1000;
    VirtualPhone& phone = rig.plug({.files = {{"later.txt", "l"}}, .android = knobs});
    // The second round shows that the delay counts from the latest plug. Had the replug not
    // restarted it, the storage would be there at once and the first check would fail.
    for (const bool replugged : {false, true}) {
        SCOPED_TRACE(replugged ? "after a replug" : "after the plug");
        if (replugged)
            phone.replug();
        {
            // The inner scope closes this early session before the wait. The later one is opened
            // from scratch, so its storage list is read anew during the open.
            Device device = openPhone();
            ASSERT_TRUE(device);
            EXPECT_EQ(device->storage, nullptr);
        }
        // The wait of 1100 ms starts after the plug, so the 1000 ms delay has passed by the time
        // the phone is opened again.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        Device device = openPhone();
        ASSERT_TRUE(device);
        ASSERT_NE(device->storage, nullptr);
        EXPECT_NE(findInRoot(device.get(), "later.txt"), 0u);
    }
}

// openWithinMs: a session claimed too long after the plug finds a dead MTP service.
TEST_F(LibmtpOnRig, ASessionOpenedTooLateAfterThePlugFindsThePhoneDead) {
    AndroidKnobs knobs;
    // The phone must be opened within 300 ms of the plug, and the 500 ms sleep below misses that
    // window. After the replug the window starts again, so the open there has to follow without a
    // pause.
    knobs.openWithinMs = 300;
    VirtualPhone& phone = rig.plug({.android = knobs});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(openPhone());
    EXPECT_TRUE(phone.wedged());
    phone.replug();
    EXPECT_FALSE(phone.wedged());
    EXPECT_TRUE(openPhone());
}

// The phone cuts its own connection after a set number of bytes, so the break falls in the same
// part of the send each time: about 300000 of 1000003 bytes.
TEST_F(LibmtpOnRig, UnplugDuringASendFailsItAndTakesThePhoneOffTheBus) {
    VirtualPhone& phone = rig.plug({.unplugAfterBytes = 300000});
    Device device = openPhone();
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->storage);
    const fs::path local = rig.dir() / "big.bin";
    std::ofstream(local, std::ios::binary) << randomBytes(1000003, 4);
    LIBMTP_file_t* file = newFile("big.bin", 1000003, device->storage->id);
    const int sent =
        LIBMTP_Send_File_From_File(device.get(), local.c_str(), file, nullptr, nullptr);
    LIBMTP_destroy_file_t(file);
    EXPECT_NE(sent, 0) << "a send cut off by an unplug reported success";

    EXPECT_FALSE(phone.plugged());
    EXPECT_FALSE(fs::exists(rig.sysfsRoot() / "bus/usb/devices/1-1"));
    EXPECT_TRUE(phone.responders().empty());
    EXPECT_EQ(rawDeviceCount(), 0);
    // fs::file_size throws if the file is missing, so this line also requires that the partial
    // file is still on the phone's disk. This phone is not told to drop partial sends.
    EXPECT_LT(fs::file_size(phone.storage() / "big.bin"), 1000003u);
    // Every later call on the old device fails too.
    EXPECT_NE(LIBMTP_Get_Storage(device.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED), 0);
}

// After a cancel nothing of the cancelled transfer may be left on the pipes: the next
// operation's bytes must be its own.
TEST_F(LibmtpOnRig, CancelledGetAndSendLeaveTheSessionUsable) {
    // Three million bytes leave plenty of data to come when the third progress call cancels, so
    // both transfers are stopped midway and not at their end.
    const std::string big = randomBytes(3000000, 5);
    rig.plug({.files = {{"big.bin", big}, {"small.txt", "small and intact"}}});
    Device device = openPhone();
    ASSERT_TRUE(device);
    const std::uint32_t bigId = findInRoot(device.get(), "big.bin");
    const std::uint32_t smallId = findInRoot(device.get(), "small.txt");
    ASSERT_NE(bigId, 0u);

    int calls = 0;
    const fs::path partial = rig.dir() / "partial.bin";
    EXPECT_NE(LIBMTP_Get_File_To_File(device.get(), bigId, partial.c_str(), cancelLater, &calls),
              0);
    // The cancelled call leaves its error on the device's stack, which is emptied so that it does
    // not mix with errors of the next operation.
    LIBMTP_Clear_Errorstack(device.get());
    const fs::path small = rig.dir() / "small.txt";
    // Leftover data of the big file on the pipe would arrive here as the small file's answer. A
    // correct result and matching text show that the pipe was drained.
    ASSERT_EQ(LIBMTP_Get_File_To_File(device.get(), smallId, small.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(readAll(small), "small and intact");

    const fs::path local = rig.dir() / "upload.bin";
    std::ofstream(local, std::ios::binary) << big;
    // The counter is already 3 or more after the get. Without this reset the send would be
    // cancelled on its first progress call, the case that hangs the session.
    calls = 0;
    LIBMTP_file_t* file = newFile("upload.bin", big.size(), device->storage->id);
    EXPECT_NE(LIBMTP_Send_File_From_File(device.get(), local.c_str(), file, cancelLater, &calls),
              0);
    LIBMTP_destroy_file_t(file);
    LIBMTP_Clear_Errorstack(device.get());
    unsigned char* data = nullptr;
    unsigned int size = 0;
    // A partial read follows the cancelled send because its 64 bytes from offset 1000 can be
    // compared exactly with the source, and it needs an answer in both data and response.
    ASSERT_EQ(LIBMTP_GetPartialObject(device.get(), bigId, 1000, 64, &data, &size), 0);
    const ferrily::mtp::Buffer<unsigned char> owned(data);
    ASSERT_EQ(size, 64u);
    EXPECT_EQ(std::memcmp(data, big.data() + 1000, 64), 0);
}

// A disk under load holds the responder up past its own Cancel timeout, which once made it drop
// the link and kill its MTP thread in the middle of the file, holding the lock on its objects:
// the phone then answered nothing until the host's timeouts. The same responder answers at once
// instead, and a dropped send leaves no object of any name behind.
TEST_F(LibmtpOnRig, ACancelWhileTheDiskIsSlowKeepsTheResponderAnswering) {
    const std::string big = randomBytes(3000000, 9);
    const fs::path local = rig.dir() / "upload.bin";
    std::ofstream(local, std::ios::binary) << big;
    // One round has a phone that keeps the partial object and the other has one that drops it,
    // since removing it is extra work done after the cancel.
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop);
        PhoneOptions options;
        options.name = drop ? "android" : "keeper";
        options.files = {{"small.txt", "small and intact"}};
        options.android.dropPartialSends = drop;
        VirtualPhone& phone = rig.plug(options);
        // Past umtprd's 500 ms, with room for a loaded machine.
        phone.setCancelDiskStall(std::chrono::milliseconds(1500));
        Device device = openPhone();
        ASSERT_TRUE(device);
        // The list is kept to be compared at the end of the round. If a responder had died and
        // been replaced, the phone might answer again, but the list would differ.
        const std::vector<int> responders = phone.responders();
        ASSERT_EQ(responders.size(), 1u);

        int calls = 0;
        LIBMTP_file_t* file = newFile("upload.bin", big.size(), device->storage->id);
        EXPECT_NE(
            LIBMTP_Send_File_From_File(device.get(), local.c_str(), file, cancelLater, &calls), 0);
        LIBMTP_destroy_file_t(file);
        LIBMTP_Clear_Errorstack(device.get());

        // The whole listing is compared instead of looking for one name, so an object left behind
        // under a different name would also fail the test.
        std::vector<std::string> names;
        FileList files(LIBMTP_Get_Files_And_Folders(device.get(), device->storage->id,
                                                    LIBMTP_FILES_AND_FOLDERS_ROOT));
        for (LIBMTP_file_t* entry = files.get(); entry; entry = entry->next)
            names.emplace_back(entry->filename ? entry->filename : "");
        // The order of a listing is not part of what is tested, so the names are sorted before the
        // comparison.
        std::sort(names.begin(), names.end());
        if (drop)
            EXPECT_EQ(names, std::vector<std::string>({"small.txt"}));
        else
            EXPECT_EQ(names, std::vector<std::string>({"small.txt", "upload.bin"}));
        // The phone's name is part of the file name, so the second round cannot pass by reading
        // what the first one wrote.
        const fs::path back = rig.dir() / (options.name + "-small.txt");
        ASSERT_EQ(LIBMTP_Get_File_To_File(device.get(), findInRoot(device.get(), "small.txt"),
                                          back.c_str(), nullptr, nullptr),
                  0);
        EXPECT_EQ(readAll(back), "small and intact");
        EXPECT_EQ(phone.responders(), responders);
        // The session is closed while the phone is still there, and then the phone goes, so that
        // openPhone() finds the next round's phone at index 0.
        device.reset();
        phone.unplug();
    }
}

// Here the test pulls the cable from inside the progress callback, where the cut above is made by
// the phone after a byte count. It also covers the other direction, a get.
TEST_F(LibmtpOnRig, UnplugFromTheTestEndsATransferInFlight) {
    const std::string bytes = randomBytes(4000000, 6);
    // Slow enough that the unplug lands in the middle of the get.
    VirtualPhone& phone = rig.plug({.files = {{"big.bin", bytes}}, .bytesPerSecond = 4000000});
    Device device = openPhone();
    ASSERT_TRUE(device);
    const std::uint32_t id = findInRoot(device.get(), "big.bin");
    ASSERT_NE(id, 0u);
    // libmtp takes a plain function pointer, so the callback cannot capture anything. What it
    // needs travels through the data pointer instead.
    struct Progress {
        VirtualPhone* phone;
        bool unplugged = false;
    } progress{&phone};
    const fs::path local = rig.dir() / "got.bin";
    const int got = LIBMTP_Get_File_To_File(
        device.get(), id, local.c_str(),
        [](uint64_t const sent, uint64_t const, void const* const data) {
            auto* progress = static_cast<Progress*>(const_cast<void*>(data));
            // The file takes about one second at 4000000 bytes per second, so passing 500000 falls
            // early in it. The flag keeps later progress calls from unplugging again.
            if (sent > 500000 && !progress->unplugged) {
                progress->unplugged = true;
                progress->phone->unplug();
            }
            // Returning 0 asks libmtp to go on, so the failure of the get comes from the missing
            // phone and not from a cancel.
            return 0;
        },
        &progress);
    // This comes first because a get that failed before the threshold would satisfy the checks
    // below without an unplug having happened.
    ASSERT_TRUE(progress.unplugged);
    EXPECT_NE(got, 0) << "a get cut off by an unplug reported success";
    EXPECT_NE(readAll(local), bytes); // libmtp removes what it got
    EXPECT_FALSE(fs::exists(rig.sysfsRoot() / "bus/usb/devices/1-1"));
    EXPECT_EQ(rawDeviceCount(), 0);
    EXPECT_NE(LIBMTP_Get_Storage(device.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED), 0);
}

// Covers libmtp's own asynchronous event call, from queueing the read to the callback, with a file
// added directly on the phone's disk.
TEST_F(LibmtpOnRig, EventsReachAnAsynchronousReader) {
    VirtualPhone& phone = rig.plug({.files = {{"old.txt", "o"}}});
    Device device = openPhone();
    ASSERT_TRUE(device);
    ASSERT_NE(findInRoot(device.get(), "old.txt"), 0u); // the responder now watches the root
    std::ofstream(phone.storage() / "new.txt") << "n";

    // The callback writes here through a pointer, so the object has to live until the event loop
    // below has finished.
    struct Seen {
        bool done = false;
        LIBMTP_event_t event = LIBMTP_EVENT_NONE;
    } seen;
    // This call just queues the read and returns. The callback runs inside
    // LIBMTP_Handle_Events_Timeout_Completed, so without the loop below it would not fire.
    ASSERT_EQ(LIBMTP_Read_Event_Async(
                  device.get(),
                  [](int, LIBMTP_event_t event, uint32_t, void* data) {
                      auto* seen = static_cast<Seen*>(data);
                      seen->event = event;
                      seen->done = true;
                  },
                  &seen),
              0);
    int completed = 0;
    // 50 rounds of at most 100 ms give the 5 s named in the message, and the loop ends early once
    // the callback has run. The timeout is set up again for each round.
    for (int round = 0; round < 50 && !seen.done; ++round) {
        timeval wait{0, 100000};
        LIBMTP_Handle_Events_Timeout_Completed(&wait, &completed);
    }
    ASSERT_TRUE(seen.done) << "no event within 5 s";
    EXPECT_EQ(seen.event, LIBMTP_EVENT_OBJECT_ADDED);
}

// What the responder says of each change in a folder the host has listed, read with the
// project's short-wait event read (umtprd also tells ObjectInfoChanged for a file just written);
// and a phone with noEvents, which lists no events and says nothing.
TEST_F(LibmtpOnRig, EachChangeOfAListedFolderIsTold) {
    constexpr uint16_t objectAdded = 0x4002;
    constexpr uint16_t objectRemoved = 0x4003;
    constexpr uint16_t objectInfoChanged = 0x4007;
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "noEvents" : "events");
        PhoneOptions options;
        options.name = quiet ? "quiet" : "talking";
        options.files = {{"old.txt", "o"}};
        options.android.noEvents = quiet;
        VirtualPhone& phone = rig.plug(options);
        Device device = openPhone();
        ASSERT_TRUE(device);
        // Checks what the phone advertises before checking what it sends. A quiet phone must not
        // list the event at all.
        EXPECT_EQ(ferrily_event_supported(device.get(), objectAdded), quiet ? 0 : 1);
        // Listing the root serves two purposes: it gives the id that later events are matched
        // against, and it makes this a folder the host has listed.
        const std::uint32_t old = findInRoot(device.get(), "old.txt");
        ASSERT_NE(old, 0u);
        uint16_t code = 0;
        uint32_t param = 0;
        // A result of 0 means that no event came within the 50 ms, and 1, as used below, that one
        // was read. An event already waiting here would confuse the checks that follow.
        EXPECT_EQ(ferrily_event(device.get(), 50, &code, &param), 0) << "nothing happened yet";

        // Whether the event comes within 3 s (1 s for a phone that says nothing), about id (any
        // object for 0).
        const auto told = [&](uint16_t wanted, std::uint32_t id) {
            // Each read waits up to 100 ms, so 30 rounds make 3 s and 10 make 1 s. Events that do
            // not match are consumed and lost, so the checks have to follow the order of the
            // changes.
            for (int round = 0; round < (quiet ? 10 : 30); ++round) {
                if (ferrily_event(device.get(), 100, &code, &param) == 1 && code == wanted &&
                    (id == 0 || param == id))
                    return true;
            }
            return false;
        };
        // Heard before the folder is listed again: umtprd announces only objects the host has
        // not been given yet.
        std::ofstream(phone.storage() / "new.txt") << "n";
        EXPECT_EQ(told(objectAdded, 0), !quiet);
        // param holds the object of the event just read and is overwritten by later ones, so it is
        // copied now. On the quiet phone it says nothing, which is why the comparison below is
        // skipped there.
        const std::uint32_t announced = param;
        const std::uint32_t added = findInRoot(device.get(), "new.txt");
        ASSERT_NE(added, 0u);
        if (!quiet) {
            EXPECT_EQ(announced, added);
        }
        std::ofstream(phone.storage() / "old.txt", std::ios::app) << "more";
        // Matched by id, because the new file may bring an ObjectInfoChanged of its own, which
        // would otherwise count as the one for old.txt.
        EXPECT_EQ(told(objectInfoChanged, old), !quiet);
        fs::remove(phone.storage() / "new.txt");
        // The object is gone from the phone by now, so its id has to come from the listing made
        // before the removal.
        EXPECT_EQ(told(objectRemoved, added), !quiet);
        device.reset();
        phone.unplug();
    }
}

// A storage mounted while connected (a phone unlocked, a card put in) is told as StoreAdded, and
// one unmounted (lock(), a card taken out) as StoreRemoved.
TEST_F(LibmtpOnRig, AStorageMountedOrUnmountedWhileConnectedIsTold) {
    VirtualPhone& phone = rig.plug({.files = {{"secret.txt", "s"}}, .locked = true});
    Device device = openPhone();
    ASSERT_TRUE(device);
    uint16_t code = 0;
    uint32_t storage = 0;
    // Skips other events until the wanted one comes, for up to 30 reads of 100 ms. On success,
    // storage holds the parameter of that event, which the checks below take as the storage id.
    const auto told = [&](uint16_t wanted) {
        for (int round = 0; round < 30; ++round) {
            if (ferrily_event(device.get(), 100, &code, &storage) == 1 && code == wanted)
                return true;
        }
        return false;
    };
    phone.unlock();
    ASSERT_TRUE(told(0x4004)) << "no StoreAdded within 3 s";
    // The event does not change libmtp's storage list; the host has to ask for it again after
    // hearing of the change.
    LIBMTP_Get_Storage(device.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED);
    ASSERT_NE(device->storage, nullptr);
    // The id is copied because the list it comes from is rebuilt by the next LIBMTP_Get_Storage,
    // and it is needed after the storage has gone.
    const std::uint32_t mounted = device->storage->id;
    EXPECT_EQ(storage, mounted);

    phone.lock();
    EXPECT_TRUE(phone.locked());
    ASSERT_TRUE(told(0x4005)) << "no StoreRemoved within 3 s";
    EXPECT_EQ(storage, mounted);
    LIBMTP_Get_Storage(device.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED);
    EXPECT_EQ(device->storage, nullptr);
}

// The stand-in's own semantics, under libmtp's feet.
class StandIn : public testing::Test {
protected:
    // Ends with interface 0 claimed and no MTP session open, so a test that needs a session sends
    // OpenSession itself. The phone has to be plugged in before it can be looked up by its ids.
    void SetUp() override {
        rig.plug();
        ASSERT_EQ(libusb_init(&context), LIBUSB_SUCCESS);
        handle = libusb_open_device_with_vid_pid(context, 0x18d1, 0x4ee1);
        ASSERT_TRUE(handle);
        ASSERT_EQ(libusb_claim_interface(handle, 0), LIBUSB_SUCCESS);
    }
    void TearDown() override {
        // googletest calls TearDown even when an assertion in SetUp failed, so either pointer may
        // still be null. The order matters too: the interface goes before its handle, and the
        // handle before the context.
        if (handle) {
            libusb_release_interface(handle, 0);
            libusb_close(handle);
        }
        if (context)
            libusb_exit(context);
    }

    // One MTP command container on bulk OUT.
    int command(std::uint16_t code, std::uint32_t transaction,
                std::vector<std::uint32_t> parameters = {}) {
        // An MTP container starts with 12 bytes: length (4), type (2), code (2) and transaction
        // (4), followed by 4 bytes per parameter. OpenSession with its one parameter is therefore
        // 16 bytes long. The vector starts zeroed, which leaves the high byte of the type at 0.
        std::vector<unsigned char> container(12 + 4 * parameters.size());
        const auto put32 = [&](std::size_t at, std::uint32_t value) {
            // MTP sends numbers with the low byte first. memcpy copies them in the host's order,
            // so this relies on a little-endian machine.
            std::memcpy(container.data() + at, &value, 4);
        };
        put32(0, static_cast<std::uint32_t>(container.size()));
        // Type 1 marks a command container; the reading side looks for 2 for data and 3 for a
        // response.
        container[4] = 1;
        container[6] = static_cast<unsigned char>(code & 0xff);
        container[7] = static_cast<unsigned char>(code >> 8);
        put32(8, transaction);
        for (std::size_t i = 0; i < parameters.size(); ++i)
            put32(12 + 4 * i, parameters[i]);
        int sent = 0;
        const int result = libusb_bulk_transfer(handle, 0x02, container.data(),
                                                static_cast<int>(container.size()), &sent, 1000);
        return result == 0 && sent == static_cast<int>(container.size()) ? 0 : result;
    }

    // The response container's code, or a libusb error.
    int response() {
        unsigned char buffer[512];
        int got = 0;
        const int result = libusb_bulk_transfer(handle, 0x81, buffer, sizeof buffer, &got, 2000);
        if (result != 0)
            return result;
        // A response has at least the 12-byte header and is of type 3. Something else, such as
        // data left from an earlier command, is reported as an error and not taken for a response
        // code.
        if (got < 12 || buffer[4] != 3)
            return LIBUSB_ERROR_OTHER;
        // The code is stored low byte first: 0x01 and 0x20 give 0x2001. libusb's errors are
        // negative, so a caller can tell them from a response code in the same int.
        return buffer[6] | buffer[7] << 8;
    }

    VirtualRig rig;
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;
};

// Checks the fields by which libmtp recognises an MTP interface and sets up its pipes. The counts
// are asserted before the arrays are indexed, so a wrong count stops the test and does not read
// past the end.
TEST_F(StandIn, DescriptorsMatchWhatLibmtpExpects) {
    libusb_config_descriptor* config = nullptr;
    ASSERT_EQ(libusb_get_active_config_descriptor(libusb_get_device(handle), &config), 0);
    ASSERT_EQ(config->bNumInterfaces, 1);
    const libusb_interface_descriptor& alt = config->interface[0].altsetting[0];
    // 6 is the USB still image class, which PTP and MTP devices use.
    EXPECT_EQ(alt.bInterfaceClass, 6);
    ASSERT_EQ(alt.bNumEndpoints, 3);
    EXPECT_EQ(alt.endpoint[0].bmAttributes, LIBUSB_TRANSFER_TYPE_BULK);
    EXPECT_EQ(alt.endpoint[0].wMaxPacketSize, 512);
    EXPECT_EQ(alt.endpoint[2].bmAttributes, LIBUSB_TRANSFER_TYPE_INTERRUPT);
    unsigned char name[64];
    // The result is the number of characters without the terminator, hence 3 for "MTP". alt points
    // into config, so this has to come before the descriptor is freed.
    EXPECT_EQ(libusb_get_string_descriptor_ascii(handle, alt.iInterface, name, sizeof name), 3);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "MTP");
    libusb_free_config_descriptor(config);
    // No Microsoft OS descriptor: string 0xEE stalls.
    unsigned char buffer[255];
    // The value 0x03ee joins the descriptor type, 3 for a string, with the index 0xEE. libusb
    // reports a stalled control request as LIBUSB_ERROR_PIPE.
    EXPECT_EQ(libusb_control_transfer(handle, 0x80, LIBUSB_REQUEST_GET_DESCRIPTOR, 0x03ee, 0,
                                      buffer, sizeof buffer, 1000),
              LIBUSB_ERROR_PIPE);
}

TEST_F(StandIn, BulkReadWithNothingToSayTimesOut) {
    unsigned char buffer[512];
    // Starts at a value no transfer can report, so the 0 below shows that the count was written on
    // a timeout too.
    int got = -1;
    EXPECT_EQ(libusb_bulk_transfer(handle, 0x81, buffer, sizeof buffer, &got, 50),
              LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(got, 0);
}

TEST_F(StandIn, DeviceStatusClassRequestIsAnsweredByTheResponder) {
    unsigned char status[16] = {};
    // 0xa1 is a request to the host, of the class type, addressed to the interface; 0x67 is the
    // still image class's Get Device Status. The answer begins with a 2-byte length and then a
    // 2-byte code, which is why at least 4 bytes are needed.
    const int got = libusb_control_transfer(handle, 0xa1, 0x67, 0, 0, status, sizeof status, 1000);
    ASSERT_GE(got, 4);
    EXPECT_EQ(status[2] | status[3] << 8, 0x2001); // OK
}

TEST_F(StandIn, SignalsDuringATransferDoNotEndIt) {
    struct sigaction action {};
    // An empty handler is needed: SIGALRM would end the process by default, and an ignored signal
    // would not interrupt a blocking call.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: every blocking call sees EINTR
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    // The timer fires after 500 microseconds and then at that interval, about 2000 times a second,
    // so the transfers below are likely to be interrupted many times.
    itimerval storm{{0, 500}, {0, 500}};
    setitimer(ITIMER_REAL, &storm, nullptr);

    ASSERT_EQ(command(0x1002, 0, {1}), 0); // OpenSession
    ASSERT_EQ(response(), 0x2001);
    ASSERT_EQ(command(0x1001, 1), 0); // GetDeviceInfo
    std::vector<unsigned char> data;
    unsigned char buffer[16384];
    int got = 0;
    ASSERT_EQ(libusb_bulk_transfer(handle, 0x81, buffer, 512, &got, 2000), 0);
    data.assign(buffer, buffer + got);
    // A read that filled its request, 512 bytes at first and 16384 after that, is taken to mean
    // that more data follows. A shorter one ends the data phase.
    while (got == 512 || got == 16384) {
        ASSERT_EQ(libusb_bulk_transfer(handle, 0x81, buffer, sizeof buffer, &got, 2000), 0);
        data.insert(data.end(), buffer, buffer + got);
    }
    // The response comes as a container of its own after the data, so it takes a separate read. It
    // reuses buffer and got, the data having been copied out already.
    ASSERT_EQ(libusb_bulk_transfer(handle, 0x81, buffer, 512, &got, 2000), 0);

    itimerval off{};
    // The timer has to stop before the old handler returns. The other way round, one more alarm
    // could meet the default action and end the process.
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    ASSERT_GE(data.size(), 12u);
    // The length field counts the header as well as the payload, so it must equal the number of
    // bytes gathered over the reads. Bytes lost or doubled by an interrupted call would break
    // this.
    std::uint32_t length = 0;
    std::memcpy(&length, data.data(), 4);
    EXPECT_EQ(length, data.size()) << "the data phase arrived in pieces or incomplete";
    EXPECT_EQ(data[4], 2); // data container
    // A response without parameters is just the 12-byte header.
    ASSERT_EQ(got, 12);
    EXPECT_EQ(buffer[4], 3); // response
    EXPECT_EQ(buffer[6] | buffer[7] << 8, 0x2001);
}

} // namespace

TEST_F(LibmtpOnRig, ACardIsASecondStorageWithAndroidsIds) {
    // Both orders are tested to show that an id belongs to its storage and not to its place in the
    // list.
    for (const bool cardFirst : {false, true}) {
        SCOPED_TRACE(cardFirst);
        PhoneOptions options;
        options.name = cardFirst ? "card-first" : "card-second";
        options.android.card = "SD card";
        options.android.cardFirst = cardFirst;
        VirtualPhone& phone = rig.plug(options);
        Device device = openPhone();
        ASSERT_TRUE(device);
        // Ids and names are copied into pairs, so one comparison covers the number of storages,
        // their order and their content.
        std::vector<std::pair<std::uint32_t, std::string>> storages;
        for (LIBMTP_devicestorage_t* s = device->storage; s; s = s->next)
            storages.emplace_back(s->id, s->StorageDescription ? s->StorageDescription : "");
        // In an MTP storage id the upper 16 bits name the physical storage and the lower 16 the
        // logical one on it, so these are the first volume on storages 1 and 2.
        const std::vector<std::pair<std::uint32_t, std::string>> internalThenCard{
            {0x00010001, "Internal shared storage"}, {0x00020001, "SD card"}};
        const std::vector<std::pair<std::uint32_t, std::string>> cardThenInternal{
            {0x00020001, "SD card"}, {0x00010001, "Internal shared storage"}};
        EXPECT_EQ(storages, cardFirst ? cardThenInternal : internalThenCard);
        device.reset();
        phone.unplug();
    }
}

// Faults of the responder that would hide Ferrily's: it renamed onto a taken name, let a name
// climb out of the storage and hung on a listing of all storages. The rig refuses each.
TEST_F(LibmtpOnRig, TheRigRefusesWhatAPhoneRefuses) {
    PhoneOptions options;
    options.files = {{"a.txt", "first"}, {"b.txt", "second"}};
    VirtualPhone& phone = rig.plug(options);
    Device device = openPhone();
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->storage);

    const std::uint32_t a = findInRoot(device.get(), "a.txt");
    ASSERT_NE(a, 0u);
    // LIBMTP_Set_File_Name works on a file record and not on a bare id, so the record is fetched
    // first.
    LIBMTP_file_t* file = LIBMTP_Get_Filemetadata(device.get(), a);
    ASSERT_TRUE(file);
    EXPECT_NE(LIBMTP_Set_File_Name(device.get(), file, "b.txt"), 0);
    LIBMTP_destroy_file_t(file);
    LIBMTP_Clear_Errorstack(device.get());
    // Both files are compared, since a rename onto a taken name could lose the content of either
    // one.
    EXPECT_EQ(readAll(phone.storage() / "a.txt"), "first");
    EXPECT_EQ(readAll(phone.storage() / "b.txt"), "second");

    const fs::path local = rig.dir() / "escape.txt";
    std::ofstream(local) << "out";
    LIBMTP_file_t* escaping = newFile("../escape-sent.txt", 3, device->storage->id);
    EXPECT_NE(LIBMTP_Send_File_From_File(device.get(), local.c_str(), escaping, nullptr, nullptr),
              0);
    LIBMTP_destroy_file_t(escaping);
    LIBMTP_Clear_Errorstack(device.get());
    // This is where "../" would lead from the root of the storage. The folder below is checked in
    // the same place, as its name takes another call to the phone.
    EXPECT_FALSE(fs::exists(phone.storage().parent_path() / "escape-sent.txt"));
    char folder[] = "../escape-folder";
    EXPECT_EQ(LIBMTP_Create_Folder(device.get(), folder, 0, device->storage->id), 0u);
    LIBMTP_Clear_Errorstack(device.get());
    EXPECT_FALSE(fs::exists(phone.storage().parent_path() / "escape-folder"));

    // Storage 0 asks for the objects of all storages.
    FileList all(LIBMTP_Get_Files_And_Folders(device.get(), 0, LIBMTP_FILES_AND_FOLDERS_ROOT));
    // An empty list here is the refusal. It is not a sign of an empty phone, since two files are
    // in the storage.
    EXPECT_FALSE(all);
    LIBMTP_Clear_Errorstack(device.get());
    // The phone answers the next command as ever.
    EXPECT_NE(findInRoot(device.get(), "b.txt"), 0u);
}

TEST_F(LibmtpOnRig, APhoneWithoutTheEditOperationsDoesNotListThem) {
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        PhoneOptions options;
        options.name = hidden ? "no-edits" : "edits";
        options.files = {{"a.txt", "a"}};
        options.android.noEditObjects = hidden;
        VirtualPhone& phone = rig.plug(options);
        Device device = openPhone();
        ASSERT_TRUE(device);
        // Capabilities follow from the operations the phone lists when it is opened, so each round
        // opens a phone of its own. != 0 turns the result into a bool that can be compared with
        // !hidden.
        EXPECT_EQ(LIBMTP_Check_Capability(device.get(), LIBMTP_DEVICECAP_EditObjects) != 0,
                  !hidden);
        EXPECT_EQ(LIBMTP_Check_Capability(device.get(), LIBMTP_DEVICECAP_SendPartialObject) != 0,
                  !hidden);
        // Partial reads stay.
        EXPECT_NE(LIBMTP_Check_Capability(device.get(), LIBMTP_DEVICECAP_GetPartialObject), 0);
        device.reset();
        phone.unplug();
    }
}

// A send stopped midway, or cut off by the cable, leaves its partial object on umtprd; an
// Android phone deletes it. Either way the next command is answered as itself.
TEST_F(LibmtpOnRig, AStoppedOrCutSendKeepsOrDropsItsPartialObject) {
    const std::string big = randomBytes(3000000, 7);
    const fs::path local = rig.dir() / "upload.bin";
    std::ofstream(local, std::ios::binary) << big;
    // Each round runs a cancelled send, a small get, a whole send and then a send cut by the
    // unplug. Where the two phones should differ, the check compares with !drop.
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop);
        PhoneOptions options;
        options.name = drop ? "android" : "keeper";
        options.files = {{"small.txt", "small and intact"}};
        options.android.dropPartialSends = drop;
        VirtualPhone& phone = rig.plug(options);
        Device device = openPhone();
        ASSERT_TRUE(device);

        int calls = 0;
        LIBMTP_file_t* file = newFile("upload.bin", big.size(), device->storage->id);
        EXPECT_NE(
            LIBMTP_Send_File_From_File(device.get(), local.c_str(), file, cancelLater, &calls), 0);
        // libmtp fills in the id once the phone has accepted the object's description, before the
        // data goes out, so it is known although the send failed. It has to be read before the
        // record is destroyed.
        const std::uint32_t stopped = file->item_id;
        LIBMTP_destroy_file_t(file);
        LIBMTP_Clear_Errorstack(device.get());
        ASSERT_NE(stopped, 0u);
        // The first check asks the phone and the second looks at its disk. They must agree, or an
        // object could be listed without a file or a file be left without an object.
        EXPECT_EQ(findInRoot(device.get(), "upload.bin") != 0, !drop);
        EXPECT_EQ(fs::exists(phone.storage() / "upload.bin"), !drop);
        if (!drop) {
            EXPECT_LT(fs::file_size(phone.storage() / "upload.bin"), big.size());
            // Shows that a partial object can be deleted in the same session that cancelled it,
            // and clears it away before the sends that follow.
            ASSERT_EQ(LIBMTP_Delete_Object(device.get(), findInRoot(device.get(), "upload.bin")),
                      0);
        }
        const std::uint32_t small = findInRoot(device.get(), "small.txt");
        ASSERT_NE(small, 0u);
        const fs::path back = rig.dir() / (options.name + "-small.txt");
        ASSERT_EQ(LIBMTP_Get_File_To_File(device.get(), small, back.c_str(), nullptr, nullptr), 0);
        EXPECT_EQ(readAll(back), "small and intact");
        // A whole send goes through after it, and stays.
        LIBMTP_file_t* again = newFile("again.bin", big.size(), device->storage->id);
        EXPECT_EQ(LIBMTP_Send_File_From_File(device.get(), local.c_str(), again, nullptr, nullptr),
                  0);
        LIBMTP_destroy_file_t(again);
        // The file is as large as the one that was stopped, so bytes left over from that send, or
        // a limit that stayed in force, would show in the comparison.
        EXPECT_EQ(readAll(phone.storage() / "again.bin"), big);
        device.reset();

        // Cut off by the cable: after the replug the partial is there, or not.
        phone.setUnplugAfter(1000000);
        Device cut = openPhone();
        ASSERT_TRUE(cut);
        LIBMTP_file_t* sent = newFile("cut.bin", big.size(), cut->storage->id);
        EXPECT_NE(LIBMTP_Send_File_From_File(cut.get(), local.c_str(), sent, nullptr, nullptr), 0);
        LIBMTP_destroy_file_t(sent);
        cut.reset();
        // -1 takes the limit away again before the phone comes back, so the next session is not
        // meant to be cut.
        phone.setUnplugAfter(-1);
        phone.replug();
        Device after = openPhone();
        ASSERT_TRUE(after);
        // A new session lists what the phone holds after the replug, so this is not a memory of
        // the broken one. The disk is checked as well, as after the cancel.
        EXPECT_EQ(findInRoot(after.get(), "cut.bin") != 0, !drop);
        EXPECT_EQ(fs::exists(phone.storage() / "cut.bin"), !drop);
        // The complete file from before the cut must still be listed on both phones: dropping a
        // partial send may not touch finished ones.
        EXPECT_NE(findInRoot(after.get(), "again.bin"), 0u);
        after.reset();
        phone.unplug();
    }
}
