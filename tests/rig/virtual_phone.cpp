/*
 * Drives virtual phones for tests by changing their files on disk and by starting, signalling and
 * ending the processes that serve or hold them. A VirtualPhone has just a name and its rig, and
 * each query reads the files again, so changes made by another process show up. Most changes go
 * through changeRecord, which locks, rewrites the record and refreshes sysfs; those that amount to
 * a new enumeration then end the phone's responders. VirtualRig creates the folder and publishes
 * it through environment variables, plugs phones into it, and on destruction ends their processes
 * before removing it.
 */
#include "tests/rig/virtual_phone.h"

#include "tests/rig/rig_state.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace ferrily::rig {

namespace {

// Throws both when the record is missing and when readPhone could not parse it, so callers can use
// the result without a check.
PhoneRecord recordOf(const fs::path& rigDir, const std::string& name) {
    auto record = readPhone(rigDir, name);
    if (!record)
        throw std::runtime_error("virtual phone " + name + " has no record in " + rigDir.string());
    return *record;
}

// The lock spans the read, the change and both writes, so two processes cannot overwrite each
// other's fields. The callback must not take a RigLock itself, as it would wait for this one for
// ever.
template <typename Change>
void changeRecord(const fs::path& rigDir, const std::string& name, Change change) {
    RigLock lock(rigDir);
    PhoneRecord record = recordOf(rigDir, name);
    change(record);
    writePhone(rigDir, record);
    syncSysfs(rigDir, record);
}

// SIGKILL gives the responder no chance to tidy up, so its pid file is removed here. The queue
// goes too, so a command nobody collected cannot reach the phone's next responder.
void endResponders(const fs::path& rigDir, const std::string& name) {
    for (const int pid : responderPids(rigDir, name)) {
        ::kill(pid, SIGKILL);
        std::error_code error;
        fs::remove(phoneDir(rigDir, name) / "pids" / std::to_string(pid), error);
    }
    // Without IPC_CREAT this only finds an existing queue; when there is none, there is nothing to
    // remove.
    const int queue = ::msgget(messageQueueKey(rigDir, name), 0);
    if (queue >= 0)
        ::msgctl(queue, IPC_RMID, nullptr);
}

// Runs a program to its end with extra variables; answers its exit status.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> envText;
    for (char** entry = environ; entry && *entry; ++entry) {
        // The parent's own preload and library path are dropped, so the program sees just those
        // passed in extraEnv. Left in, they could come first in the list and hide the wanted
        // values.
        const std::string_view text = *entry;
        if (text.starts_with("LD_PRELOAD=") || text.starts_with("LD_LIBRARY_PATH="))
            continue;
        envText.emplace_back(text);
    }
    envText.insert(envText.end(), extraEnv.begin(), extraEnv.end());
    // The pointers are gathered only once envText is complete, since adding to it could move its
    // strings and leave them dangling.
    std::vector<char*> env;
    for (std::string& entry : envText)
        env.push_back(entry.data());
    env.push_back(nullptr);
    std::vector<std::string> argText = argv;
    std::vector<char*> args;
    for (std::string& arg : argText)
        args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All three standard streams go to /dev/null, so the exit status is all that comes back from
    // the program.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::system_error(failed, std::generic_category(), "cannot run " + argv[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // An interrupted wait is repeated; giving up there would leave the child unreaped and its
        // status unknown.
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "waitpid");
    }
    // A program ended by a signal has no exit status and gives -1, which callers comparing with 0
    // treat as failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How many -cmd: commands the responder has carried out (its interposer keeps the count).
int commandsDone(const fs::path& rigDir, const std::string& name, int pid) {
    // A file that is missing or still empty counts as 0 commands.
    std::ifstream in(phoneDir(rigDir, name) / "pids" / std::to_string(pid));
    int done = 0;
    in >> done;
    return done;
}

// The rig's own children are reaped here; another process's holder is only looked at.
bool running(int pid) {
    int status = 0;
    const pid_t answer = ::waitpid(pid, &status, WNOHANG);
    // The child has just ended and this call has reaped it, so a later waitpid on the same pid
    // finds nothing to collect.
    if (answer == pid)
        return false;
    // An answer of 0 means a child that is still alive. For a process that is not our child
    // waitpid fails, and signal 0 then tests for existence without disturbing it.
    return answer == 0 || ::kill(pid, 0) == 0;
}

// Ends every holder noted for the phone, including those started by another process, and removes
// their notes.
void endHolders(const fs::path& rigDir, const std::string& name) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(phoneDir(rigDir, name) / "holders", error)) {
        int pid = 0;
        try {
            pid = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            // Ready files begin with a dot and are no pids, so they are passed over.
            continue;
        }
        // The wait after SIGTERM blocks until our own child has gone. For another process's holder
        // it returns at once, as only its parent can wait for it.
        if (running(pid)) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove(entry.path(), error);
    }
}

// Missing parent folders are created, so a test can name a nested file such as "DCIM/Camera/a.jpg"
// directly.
void writeFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

fs::path VirtualPhone::storage() const {
    return storageDir(rig_->dir(), name_);
}

int VirtualPhone::busnum() const {
    return recordOf(rig_->dir(), name_).busnum;
}

int VirtualPhone::devnum() const {
    return recordOf(rig_->dir(), name_).devnum;
}

bool VirtualPhone::plugged() const {
    return recordOf(rig_->dir(), name_).present;
}

bool VirtualPhone::busy() const {
    return recordOf(rig_->dir(), name_).busy;
}

bool VirtualPhone::locked() const {
    return recordOf(rig_->dir(), name_).locked;
}

// The record changes before the responders are killed, so whoever notices the lost session already
// finds the phone absent.
void VirtualPhone::unplug() {
    changeRecord(rig_->dir(), name_, [](PhoneRecord& record) { record.present = false; });
    endResponders(rig_->dir(), name_);
}

// A new enumeration: the next free devnum on the bus, and the phone's sessions end.
void VirtualPhone::reenumerate(bool present, bool charging) {
    changeRecord(rig_->dir(), name_, [&](PhoneRecord& record) {
        // Starting from the phone's own number makes sure the new one is higher even when it is
        // alone on its bus. Unplugged phones count as well: with 5 here and 7 on another phone of
        // the bus, the next number is 8.
        int highest = record.devnum;
        for (const PhoneRecord& other : readPhones(rig_->dir())) {
            if (other.busnum == record.busnum)
                highest = std::max(highest, other.devnum);
        }
        // USB addresses end at 127, so the count then starts again at 2, address 1 being the root
        // hub's by custom.
        record.devnum = highest >= 127 ? 2 : highest + 1;
        record.present = present;
        record.charging = charging;
    });
    // Runs after changeRecord has released its lock, and only when the phone comes back on the
    // bus.
    if (present)
        notePlugged(rig_->dir(), name_);
    endResponders(rig_->dir(), name_);
}

// Also plugs in a phone that was unplugged. The wedged note is removed first, so the new
// enumeration starts without it, while the charging mode is kept.
void VirtualPhone::replug() {
    std::error_code error;
    fs::remove(phoneDir(rig_->dir(), name_) / "wedged", error);
    reenumerate(true, recordOf(rig_->dir(), name_).charging);
}

AndroidKnobs VirtualPhone::android() const {
    return readAndroidKnobs(rig_->dir(), name_);
}

// The knobs live outside the phone's record, so this takes the lock itself. Neither sysfs nor the
// device number changes, and running responders are left alone.
void VirtualPhone::setAndroid(const AndroidKnobs& knobs) {
    RigLock lock(rig_->dir());
    writeAndroidKnobs(rig_->dir(), name_, knobs);
}

// Gives one element for each line of the log, in file order, and an empty list when no log exists.
std::vector<std::string> VirtualPhone::usbCalls() const {
    std::vector<std::string> lines;
    std::ifstream in(usbCallsPath(rig_->dir(), name_));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool VirtualPhone::wedged() const {
    std::error_code error;
    return fs::exists(phoneDir(rig_->dir(), name_) / "wedged", error);
}

// Even setting the current value again causes a new enumeration. An unplugged phone stays
// unplugged, though its number still moves on.
void VirtualPhone::setCharging(bool charging) {
    reenumerate(plugged(), charging);
}

// The new product id is stored under its own lock before the enumeration begins, because
// reenumerate takes the lock again and cannot run inside the first change.
void VirtualPhone::switchProduct(std::uint16_t productId) {
    changeRecord(rig_->dir(), name_, [&](PhoneRecord& record) { record.productId = productId; });
    reenumerate(plugged(), recordOf(rig_->dir(), name_).charging);
}

// Only the record changes: the phone keeps its device number and its responders keep running.
void VirtualPhone::setBusy(bool busy) {
    changeRecord(rig_->dir(), name_, [&](PhoneRecord& record) { record.busy = busy; });
}

void VirtualPhone::unlock() {
    mountCommand(false);
}

void VirtualPhone::lock() {
    mountCommand(true);
}

// Stores the new state first, so a responder configured from now on starts out right, then tells
// those already running and waits for them to act. With none running, the record alone is enough.
void VirtualPhone::mountCommand(bool locked) {
    std::string storageName;
    changeRecord(rig_->dir(), name_, [&](PhoneRecord& record) {
        record.locked = locked;
        storageName = record.storageName;
    });
    const std::string command = locked ? "-cmd:unmount:" : "-cmd:mount:";
    // The counts have to be taken before the command is sent; taken afterwards, they might already
    // include it and the wait below would never see a rise.
    std::map<int, int> before;
    for (const int pid : responders())
        before[pid] = commandsDone(rig_->dir(), name_, pid);
    if (before.empty())
        return; // the next responder starts with the storage mounted
    // umtprd's control command, keyed to this phone's responder by the interposer.
    const int status =
        run({VirtualRig::responder().string(), command + storageName},
            {"LD_PRELOAD=" + (VirtualRig::libDir() / "libferrily_rig_ffs.so").string(),
             "FERRILY_RIG_MSGKEY=" + std::to_string(messageQueueKey(rig_->dir(), name_))});
    if (status != 0)
        throw std::runtime_error("umtprd " + command + " failed with status " +
                                 std::to_string(status));
    // The responder mounts in its own time; return once it has.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (const auto& [pid, done] : before) {
        // With a count of 3 beforehand, the wait ends at 4 or more. A responder that has exited
        // ends it too, since it will carry out nothing further.
        while (::kill(pid, 0) == 0 && commandsDone(rig_->dir(), name_, pid) <= done) {
            if (std::chrono::steady_clock::now() > end)
                throw std::runtime_error("the responder did not take the " + command + " command");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

void VirtualPhone::setUnplugAfter(std::int64_t bytes) {
    changeRecord(rig_->dir(), name_, [&](PhoneRecord& record) { record.unplugAfterBytes = bytes; });
}

void VirtualPhone::setBandwidth(std::int64_t bytesPerSecond) {
    changeRecord(rig_->dir(), name_,
                 [&](PhoneRecord& record) { record.bytesPerSecond = bytesPerSecond; });
}

void VirtualPhone::setLatency(std::int64_t requestMicros, std::int64_t objectInfoMicros) {
    changeRecord(rig_->dir(), name_, [&](PhoneRecord& record) {
        record.requestDelayMicros = requestMicros;
        record.objectInfoDelayMicros = objectInfoMicros;
    });
}

void VirtualPhone::setChildLists(bool on) {
    changeRecord(rig_->dir(), name_, [&](PhoneRecord& record) { record.childLists = on; });
}

// An absent value removes the note, whereas 0 is written as a value of its own. This sits in a
// separate file beside the record, so no lock or sysfs refresh is involved.
void VirtualPhone::setFree(std::optional<std::uint64_t> bytes) {
    const fs::path note = phoneDir(rig_->dir(), name_) / "free";
    if (!bytes) {
        std::error_code error;
        fs::remove(note, error);
        return;
    }
    const fs::path fresh = phoneDir(rig_->dir(), name_) / "free-new";
    // The temporary stream is closed at the end of this statement, so the number is in the file
    // before the rename puts it in place.
    std::ofstream(fresh) << *bytes << "\n";
    fs::rename(fresh, note);
}

// Zero or a negative duration removes the note; 1500 ms is stored as the line "1500".
void VirtualPhone::setCancelDiskStall(std::chrono::milliseconds stall) {
    const fs::path note = phoneDir(rig_->dir(), name_) / "cancel-disk-stall";
    if (stall.count() <= 0) {
        std::error_code error;
        fs::remove(note, error);
        return;
    }
    const fs::path fresh = phoneDir(rig_->dir(), name_) / "cancel-disk-stall-new";
    std::ofstream(fresh) << stall.count() << "\n";
    fs::rename(fresh, note);
}

// A responder that died by itself can leave its pid file behind, so each pid is probed with signal
// 0. Stale files are ignored here, not deleted.
std::vector<int> VirtualPhone::responders() const {
    std::vector<int> alive;
    for (const int pid : responderPids(rig_->dir(), name_)) {
        if (::kill(pid, 0) == 0)
            alive.push_back(pid);
    }
    return alive;
}

// Starts a process that takes the phone's device node and returns its pid once it reports ready.
// The name becomes a file name under "programs", hence no slash, and the phone must be plugged
// since an absent one has no node.
int VirtualPhone::hold(const std::string& program) {
    if (program.empty() || program.find('/') != std::string::npos)
        throw std::invalid_argument("bad program name: " + program);
    const PhoneRecord record = recordOf(rig_->dir(), name_);
    if (!record.present)
        throw std::logic_error("phone " + name_ + " is not plugged");
    // A copy under the program's name, so its process shows that name in comm and exe alike.
    const fs::path copy = rig_->dir() / "programs" / program;
    fs::create_directories(copy.parent_path());
    // The copy is made once for each name and shared by later holders, as replacing a program that
    // is still running would fail.
    if (!fs::exists(copy))
        fs::copy_file(VirtualRig::libDir() / "ferrily_rig_holder", copy);
    const fs::path holders = phoneDir(rig_->dir(), name_) / "holders";
    fs::create_directories(holders);
    // The leading dot makes the name unreadable as a pid, so holders() and endHolders skip it. The
    // pid and the program name keep callers that run at once apart.
    const fs::path ready = holders / (".ready." + std::to_string(::getpid()) + "." + program);
    std::error_code error;
    // A ready file left by an earlier failed attempt would end the wait below before the new
    // holder has opened anything.
    fs::remove(ready, error);
    std::string path = copy.string();
    std::string node = nodePath(rig_->dir(), record).string();
    std::string readyText = ready.string();
    std::vector<char*> args = {path.data(), node.data(), readyText.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error is not redirected, so the holder's messages appear in the test's own output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::system_error(failed, std::generic_category(), "cannot run " + path);
    // The pid is noted before the wait, so a holder that never becomes ready is still found and
    // ended when the rig is destroyed.
    std::ofstream(holders / std::to_string(pid)).flush();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(ready, error)) {
        // Checking the process as well reports an early exit at once instead of after the full ten
        // seconds.
        if (!running(pid) || std::chrono::steady_clock::now() > end)
            throw std::runtime_error(program + " did not take hold of " + node);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    fs::remove(ready, error);
    return pid;
}

// Ended children are reaped along the way, but their notes stay until quit() or the rig's end.
// Pids are sorted as numbers, because directory order is unspecified.
std::vector<int> VirtualPhone::holders() const {
    std::vector<int> alive;
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator(phoneDir(rig_->dir(), name_) / "holders", error)) {
        try {
            const int pid = std::stoi(entry.path().filename().string());
            if (running(pid))
                alive.push_back(pid);
        } catch (const std::exception&) {
        }
    }
    std::sort(alive.begin(), alive.end());
    return alive;
}

// Returns only after a holder that is our child has ended, so its hold on the node is gone by
// then. For one that has already exited, just the note is removed.
void VirtualPhone::quit(int holder) {
    if (running(holder)) {
        ::kill(holder, SIGTERM);
        ::waitpid(holder, nullptr, 0);
    }
    std::error_code error;
    fs::remove(phoneDir(rig_->dir(), name_) / "holders" / std::to_string(holder), error);
}

// Takes effect through the node's mode without a new enumeration, so a process that already has
// the node open keeps its access.
void VirtualPhone::setAccess(bool allowed) {
    changeRecord(rig_->dir(), name_, [&](PhoneRecord& record) { record.denied = !allowed; });
}

VirtualRig::VirtualRig() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X characters in place,
    // so `pattern` holds the real path afterwards.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ferrily-rig-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    dir_ = pattern;
    fs::create_directories(phonesDir(dir_));
    // The empty tree is there from the start, so discovery can list it before any phone is
    // plugged.
    fs::create_directories(rig::sysfsRoot(dir_) / "bus" / "usb" / "devices");
    fs::create_directories(rig::devfsRoot(dir_));
    ::setenv("FERRILY_RIG_DIR", dir_.c_str(), 1);
    ::setenv("FERRILY_SYSFS", rig::sysfsRoot(dir_).c_str(), 1);
    ::setenv("FERRILY_DEVFS", rig::devfsRoot(dir_).c_str(), 1);
}

// Attaches to a folder another rig has made and builds phone objects from its records. The
// environment is left as it is, and phones plugged elsewhere later are not picked up by this
// object.
VirtualRig::VirtualRig(fs::path existing)
    : dir_(std::move(existing)) {
    for (const PhoneRecord& record : readPhones(dir_))
        phones_.emplace_back(new VirtualPhone(*this, record.name));
}

VirtualRig::~VirtualRig() {
    if (detached_)
        return;
    // Goes by the records on disk rather than phones_, so phones plugged into this folder by
    // another process are ended as well. This comes before the folder is removed, because the pids
    // are found in it.
    for (const PhoneRecord& record : readPhones(dir_)) {
        endHolders(dir_, record.name);
        endResponders(dir_, record.name);
    }
    std::error_code error;
    // FERRILY_RIG_KEEP leaves the folder (records, responder logs) for a look after a failure.
    if (!std::getenv("FERRILY_RIG_KEEP"))
        fs::remove_all(dir_, error);
    const char* current = std::getenv("FERRILY_RIG_DIR");
    // The variables are cleared only while they still name this folder, so a rig created later
    // keeps its own settings.
    if (current && dir_ == current) {
        ::unsetenv("FERRILY_RIG_DIR");
        ::unsetenv("FERRILY_SYSFS");
        ::unsetenv("FERRILY_DEVFS");
    }
}

// Gives the phone its place on the bus, writes its files and returns a handle. A failed check
// throws before anything is written for the phone.
VirtualPhone& VirtualRig::plug(PhoneOptions options) {
    // The name is used as a folder name, so a slash would put the phone outside its place under
    // "phones".
    if (options.name.empty() || options.name.find('/') != std::string::npos)
        throw std::invalid_argument("bad phone name: " + options.name);
    // Held to the end, so no other process can be given the same port or device number between the
    // scan and the write.
    RigLock lock(dir_);
    const std::vector<PhoneRecord> existing = readPhones(dir_);
    int port = 1;
    // Starting at 4 gives the first phone on a bus number 5. With ports 1 and 2 and devnums 5 and
    // 9 taken there, the next phone gets port 3 and devnum 10.
    int devnum = 4;
    for (const PhoneRecord& other : existing) {
        if (other.name == options.name)
            throw std::invalid_argument("phone " + options.name + " is already on the rig");
        if (other.busnum == options.busnum) {
            port = std::max(port, other.port + 1);
            devnum = std::max(devnum, other.devnum);
        }
    }
    PhoneRecord record;
    record.name = options.name;
    record.busnum = options.busnum;
    record.port = port;
    // A positive number from the options is used as given, without comparing it with the other
    // phones.
    record.devnum = options.devnum > 0 ? options.devnum : devnum + 1;
    record.vendorId = options.vendorId;
    record.productId = options.productId;
    record.manufacturer = options.manufacturer;
    record.product = options.product;
    record.serial = options.serial;
    record.usbSerial = options.usbSerial;
    record.charging = options.charging;
    record.locked = options.locked;
    record.busy = options.busy;
    record.denied = options.denied;
    record.unplugAfterBytes = options.unplugAfterBytes;
    record.bytesPerSecond = options.bytesPerSecond;
    record.packetSize = options.packetSize;
    record.storageName = options.storageName;
    record.requestDelayMicros = options.requestDelayMicros;
    record.objectInfoDelayMicros = options.objectInfoDelayMicros;
    record.childLists = options.childLists;
    const fs::path storage = storageDir(dir_, record.name);
    fs::create_directories(storage);
    for (const auto& [path, contents] : options.files)
        writeFile(storage / path, contents);
    // The sysfs entry comes last, after the files, the record and the knobs, so a host that
    // discovers the phone finds the rest in place.
    writePhone(dir_, record);
    writeAndroidKnobs(dir_, record.name, options.android);
    notePlugged(dir_, record.name);
    syncSysfs(dir_, record);
    phones_.emplace_back(new VirtualPhone(*this, record.name));
    // phones_ stores pointers, so this reference stays valid when more phones are added.
    return *phones_.back();
}

// Searches the objects this rig has built, not the disk, and throws for an unknown name.
VirtualPhone& VirtualRig::phone(const std::string& name) {
    for (auto& phone : phones_) {
        if (phone->name() == name)
            return *phone;
    }
    throw std::invalid_argument("no phone " + name + " on the rig");
}

fs::path VirtualRig::sysfsRoot() const {
    // The rig:: prefix is needed, as the member function would otherwise hide the free one that
    // takes a folder.
    return rig::sysfsRoot(dir_);
}

fs::path VirtualRig::libDir() {
    return FERRILY_RIG_LIB_DIR;
}

fs::path VirtualRig::responder() {
    return FERRILY_RIG_UMTPRD;
}

long long VirtualRig::requests(std::uint16_t code) {
    // Looked up at run time: the program links the system's libusb, which lacks it.
    using Count = long long (*)(unsigned);
    // The lookup happens once, on the first call, and its result is kept even when the symbol was
    // not found.
    static const auto count =
        reinterpret_cast<Count>(::dlsym(RTLD_DEFAULT, "ferrily_rig_requests"));
    // -1 tells a program without the counter apart from one that has counted 0 requests.
    return count ? count(code) : -1;
}

// For a process started with its own environment: the same three folders the constructor
// publishes, plus the library path that lets it load the rig's libraries.
std::vector<std::pair<std::string, std::string>> VirtualRig::environment() const {
    return {{"LD_LIBRARY_PATH", libDir().string()},
            {"FERRILY_RIG_DIR", dir_.string()},
            {"FERRILY_SYSFS", sysfsRoot().string()},
            {"FERRILY_DEVFS", devfsRoot(dir_).string()}};
}

} // namespace ferrily::rig
