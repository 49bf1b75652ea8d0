// Debian's mtp-tools against the rig: separate processes that find the stand-in through
// LD_LIBRARY_PATH, as Ferrily's own runs against the rig do.

#include "tests/rig/test_bytes.h"
#include "tests/rig/virtual_phone.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace ferrily::rig;

namespace {

// Runs the mtp-tools programs as child processes against phones plugged into a VirtualRig, and
// judges each run by its text output and often by the phone's storage, its recorded USB calls or
// the rig's sysfs tree. Each test builds its own rig, so no state passes between tests. runTool
// carries the rig's environment into the child and hands back a ToolResult, whose exitCode stays
// -1 unless the program exits normally. Tools share no session, so a file's id has to be read out
// of one run's listing with fileId before the next run can fetch it.
struct ToolResult {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

ToolResult runTool(const VirtualRig& rig, const QString& program, const QStringList& arguments,
                   const fs::path& workDir = {}) {
    QProcess process;
    // Starts from the system environment so that the child keeps PATH and the like; the rig's
    // variables then replace those of the same name.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [key, value] : rig.environment())
        env.insert(QString::fromStdString(key), QString::fromStdString(value));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.empty())
        process.setWorkingDirectory(QString::fromStdString(workDir.string()));
    process.start(program, arguments);
    ToolResult result;
    // The limit is 60 seconds per run. waitForFinished also returns false when the program could
    // not be started, so exitCode stays -1 then too.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed child to end, so that the output it left can be collected and no
        // running process is destroyed with the QProcess.
        process.waitForFinished();
        result.output = "timed out: " + process.readAll().toStdString();
        return result;
    }
    // After a crash exitCode() means nothing, so -1 stands in and any check for 0 fails.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAll().toStdString();
    return result;
}

// Binary mode and the string's own length keep zero bytes and line ends as they are; a file
// already there is replaced.
void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The id mtp-files gives the file called name; 0 when it lists none.
unsigned fileId(const std::string& listing, const std::string& name) {
    // The id and the name stand on successive lines, which \s+ bridges, while [^\n]+ ends the name
    // at its line. Names are compared whole and the first match wins, so two files of one name in
    // different folders can't be told apart.
    const QRegularExpression entry(QStringLiteral("File ID: (\\d+)\\s+Filename: ([^\\n]+)"));
    auto matches = entry.globalMatch(QString::fromStdString(listing));
    while (matches.hasNext()) {
        const auto match = matches.next();
        if (match.captured(2).trimmed().toStdString() == name)
            return match.captured(1).toUInt();
    }
    return 0;
}

// Returns the file's text with its closing newline, which the caller has to allow for. The path is
// fixed to port 1-1.
std::string sysfsDevnum(const VirtualRig& rig) {
    return readAll(rig.sysfsRoot() / "bus/usb/devices/1-1/devnum");
}

class RoundTrip : public testing::TestWithParam<std::size_t> {};

// Sizes around the packet size (512), umtprd's 8 KiB read buffer (8180 + the 12-byte header
// fills it exactly, so only a ZLP ends the transfer) and libmtp's 16 KiB chunks.
TEST_P(RoundTrip, SendAndGetGiveTheSameBytes) {
    const std::size_t size = GetParam();
    VirtualRig rig;
    VirtualPhone& phone = rig.plug();
    const fs::path work = rig.dir() / "host";
    fs::create_directories(work);
    const std::string name = "file-" + std::to_string(size) + ".bin";
    const std::string bytes = randomBytes(size, static_cast<unsigned>(size));
    writeAll(work / name, bytes);

    // The bare file name resolves against the work directory, which is also where back.bin lands
    // later.
    const ToolResult sent =
        runTool(rig, QStringLiteral("mtp-sendfile"),
                {QString::fromStdString(name), QStringLiteral("ignored")}, work);
    ASSERT_EQ(sent.exitCode, 0) << sent.output;
    ASSERT_TRUE(fs::exists(phone.storage() / name)) << sent.output;
    EXPECT_EQ(readAll(phone.storage() / name), bytes) << "stored copy differs";

    const ToolResult listed = runTool(rig, QStringLiteral("mtp-files"), {});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    const unsigned id = fileId(listed.output, name);
    ASSERT_NE(id, 0u) << listed.output;
    // The space after the number matters: without it, size 1 would also match a listing that says
    // "File size 1000003".
    EXPECT_NE(listed.output.find("File size " + std::to_string(size) + " "), std::string::npos)
        << listed.output;

    const ToolResult got = runTool(rig, QStringLiteral("mtp-getfile"),
                                   {QString::number(id), QStringLiteral("back.bin")}, work);
    ASSERT_EQ(got.exitCode, 0) << got.output;
    EXPECT_EQ(readAll(work / "back.bin"), bytes) << "fetched copy differs";
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip, testing::Values(0, 1, 511, 512, 8180, 8192, 1000003),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             // gtest allows only letters, digits and underscores in these names,
                             // and they must be unique; 8180 gives Bytes8180.
                             return "Bytes" + std::to_string(info.param);
                         });

TEST(MtpTools, DetectFindsThePhoneAtItsBusAddressAndItsResetMovesTheAddressOn) {
    VirtualRig rig;
    VirtualPhone& phone = rig.plug({.product = "Pixel Rig"});
    // Must be read before the tool runs, since the run itself changes the address; the output is
    // expected to show this older one.
    const int before = phone.devnum();
    const ToolResult detected = runTool(rig, QStringLiteral("mtp-detect"), {});
    ASSERT_EQ(detected.exitCode, 0) << detected.output;
    EXPECT_NE(detected.output.find("(18d1:4ee1) @ bus 1, dev " + std::to_string(before)),
              std::string::npos)
        << detected.output;
    EXPECT_NE(detected.output.find("Model: Pixel Rig"), std::string::npos) << detected.output;
    EXPECT_NE(detected.output.find("Interface description contains the string \"MTP\""),
              std::string::npos)
        << detected.output;
    // libmtp resets an Android device when it lets go: it comes back with a new address.
    EXPECT_NE(phone.devnum(), before);
    EXPECT_EQ(sysfsDevnum(rig), std::to_string(phone.devnum()) + "\n");
    EXPECT_TRUE(phone.plugged());
    EXPECT_TRUE(phone.responders().empty()) << "the responder outlived its host";
    // Debian's libmtp keeps the Android flags, and the stand-in shows each of the three the
    // session masks: the driver detached, the long timeout, the reset on close.
    const std::vector<std::string> calls = phone.usbCalls();
    // Entries are compared whole, so "reset" must be a call of its own and not part of a longer
    // one. Order and repeats are not checked.
    for (const char* expected : {"detach 0", "timeout 60000", "reset"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end()) << expected;
}

TEST(MtpTools, NoPhoneAndChargingPhoneAreNotFound) {
    VirtualRig rig;
    const ToolResult none = runTool(rig, QStringLiteral("mtp-detect"), {});
    EXPECT_NE(none.output.find("No raw devices found"), std::string::npos) << none.output;

    // Ids libmtp does not know, so it probes the interfaces: none of them is MTP.
    rig.plug({.vendorId = 0x1234, .productId = 0x5678, .charging = true});
    // Uses the same rig as the empty run, so the phone plugged in between is the only difference.
    const ToolResult charging = runTool(rig, QStringLiteral("mtp-detect"), {});
    EXPECT_NE(charging.output.find("No raw devices found"), std::string::npos) << charging.output;
    EXPECT_EQ(readAll(rig.sysfsRoot() / "bus/usb/devices/1-1/1-1:1.0/bInterfaceClass"), "ff\n");
}

// The counterpart of the charging case: the same unknown ids, but without charging set the probe
// has an MTP interface to find.
TEST(MtpTools, UnknownIdsWithAnMtpInterfaceAreProbedAndFound) {
    VirtualRig rig;
    rig.plug({.vendorId = 0x1234, .productId = 0x5678, .product = "Probe Me"});
    const ToolResult detected = runTool(rig, QStringLiteral("mtp-detect"), {});
    ASSERT_EQ(detected.exitCode, 0) << detected.output;
    EXPECT_NE(detected.output.find("Model: Probe Me"), std::string::npos) << detected.output;
}

TEST(MtpTools, TwoPhonesWithTheSameIdsAreBothListed) {
    VirtualRig rig;
    VirtualPhone& first = rig.plug({.name = "one", .serial = "ONE"});
    VirtualPhone& second = rig.plug({.name = "two", .serial = "TWO"});
    // Vendor and product ids are equal here, so only the address, the port and the serial number
    // tell the two apart.
    EXPECT_NE(first.devnum(), second.devnum());
    const ToolResult detected = runTool(rig, QStringLiteral("mtp-detect"), {});
    EXPECT_NE(detected.output.find("Found 2 device(s)"), std::string::npos) << detected.output;
    EXPECT_NE(detected.output.find("Serial number: ONE"), std::string::npos) << detected.output;
    EXPECT_NE(detected.output.find("Serial number: TWO"), std::string::npos) << detected.output;
    EXPECT_TRUE(fs::is_directory(rig.sysfsRoot() / "bus/usb/devices/1-1"));
    EXPECT_TRUE(fs::is_directory(rig.sysfsRoot() / "bus/usb/devices/1-2"));
}

TEST(MtpTools, FilesPutInStorageAreListedWithTheirFolders) {
    VirtualRig rig;
    // One file lies two folders deep and one at the top. The lookups use the bare name, photo.jpg,
    // because the listing's Filename field holds no path.
    rig.plug({.files = {{"DCIM/Camera/photo.jpg", randomBytes(70000, 7)}, {"notes.txt", "hello"}}});
    const ToolResult listed = runTool(rig, QStringLiteral("mtp-files"), {});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_NE(fileId(listed.output, "photo.jpg"), 0u) << listed.output;
    EXPECT_NE(fileId(listed.output, "notes.txt"), 0u) << listed.output;
    EXPECT_NE(listed.output.find("File size 70000 "), std::string::npos) << listed.output;
}

} // namespace
