// The real command-line program against a virtual phone: what each command prints, what it
// copies, its JSON form and its exit status.
#include "tests/rig/virtual_phone.h"
#include "tests/support/test_support.h"
#include "transfer/import_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>

namespace ferrily::test {
namespace {

// What one run of the program left behind. The code stays -1 if the program did not start, ran out
// of time or crashed, and no test expects that value, so such a run cannot pass for a proper exit.
struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

// Gives each test a temporary home and a virtual USB rig of its own. The tests plug a phone into
// the rig, run the real program through run() with an environment pointing at both, then check its
// output and the files on either side.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        // The data folder is left out on purpose of this list: the import test finds its record
        // there after the program has made the path itself.
        for (const char* folder : {"runtime", "tmp", "config", "dest"})
            QDir().mkpath(home_.filePath(QString::fromLatin1(folder)));
        // The XDG rules want a runtime folder that its owner alone can enter, and Qt warns about
        // one that is more open.
        QFile::setPermissions(home_.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
    }

    QProcessEnvironment environment() const {
        // Later inserts replace earlier ones: the machine's settings come first, then the rig's,
        // then the paths into the temporary home, so the program under test does not use the real
        // user's settings or records.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : rig_->environment())
            environment.insert(QString::fromStdString(name), QString::fromStdString(value));
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home_.filePath(QStringLiteral("config")));
        // Its own runtime folder, so that no window running on this machine is taken for ours.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           home_.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("TMPDIR"), home_.filePath(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        return environment;
    }

    void start(QProcess& process, const QStringList& arguments) const {
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(FERRILY_CLI), arguments);
        // A failed assertion leaves only this function, not its caller. In run() the wait then
        // fails at once and the code stays -1, so the test still fails.
        ASSERT_TRUE(process.waitForStarted());
    }

    Outcome run(const QStringList& arguments, const QByteArray& input = {}) const {
        QProcess process;
        start(process, arguments);
        if (!input.isEmpty())
            process.write(input);
        // Ends the program's input once what was written has gone out. A command that asks a
        // question then reads end of input instead of waiting for the whole time limit.
        process.closeWriteChannel();
        Outcome result;
        // Two minutes, in place of Qt's default of 30 seconds. A program still running then is
        // killed and waited for, and the untouched result with code -1 and empty texts is
        // returned.
        if (!process.waitForFinished(120'000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        // After a crash exitCode() means nothing, so -1 takes its place.
        result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QString dest(const QString& name = {}) const {
        // Without a name this gives the folder itself with a slash at the end, which is how the
        // tests pass it as a destination.
        return home_.filePath(QStringLiteral("dest/") + name);
    }

    // Plugs the phone that most tests share: two photos and a song, added to whatever files the
    // given options hold. The tests count on these contents, such as the 70,000 bytes of the
    // second photo and the 8 bytes of the song.
    rig::VirtualPhone& plugCamera(rig::PhoneOptions options = {}) {
        options.files["DCIM/Camera/IMG_0001.jpg"] = "first photo";
        options.files["DCIM/Camera/IMG_0002.jpg"] = std::string(70'000, 'x');
        options.files["Music/song.mp3"] = "la la la";
        return rig_->plug(options);
    }

    QTemporaryDir home_;
    // Held by pointer so that a test can swap in a fresh rig halfway. Declared after home_, it is
    // destroyed before the folder is removed.
    std::unique_ptr<rig::VirtualRig> rig_ = std::make_unique<rig::VirtualRig>();
};

QStringList lines(const QString& text) {
    // Empty parts are dropped, so the newline that ends the output does not count as a further
    // line. Blank lines within the output vanish too.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Reads a file straight from the phone's storage folder, without the program under test. A missing
// file gives an empty string, which fails against the non-empty texts expected here.
std::string phoneFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(Cli, DevicesNamesTheOpenablePhoneAndSaysWhyOthersCannotBeOpened) {
    struct Case {
        const char* what;
        std::uint16_t vendor;
        std::uint16_t product;
        bool charging;
        bool busy;
        const char* says; // in the line; empty: the phone opens
    };
    // A Pixel is tried even without saying it offers file transfer, so the charging one here is
    // a Samsung.
    for (const Case& c :
         {Case{"ready", 0x18d1, 0x4ee1, false, false, ""},
          Case{"charging", 0x04e8, 0x6860, true, false, "Connect your unlocked phone"},
          Case{"held", 0x18d1, 0x4ee1, false, true, ""}}) {
        SCOPED_TRACE(c.what);
        // A fresh rig for each case, so the phone of the case before is not listed beside this
        // one.
        rig_ = std::make_unique<rig::VirtualRig>();
        rig::PhoneOptions options;
        options.vendorId = c.vendor;
        options.productId = c.product;
        options.charging = c.charging;
        options.busy = c.busy;
        options.files["DCIM/a.jpg"] = "a";
        rig_->plug(options);
        const Outcome result = run({QStringLiteral("devices")});
        // This phone does not count as connected: status 3 and advice on the error output, with no
        // line to look at, so the remaining checks are skipped.
        if (c.charging) {
            // Without an interface at all it is no phone on the bus, as the window says too.
            EXPECT_EQ(result.code, 3);
            EXPECT_TRUE(result.err.contains(QString::fromLatin1(c.says)))
                << result.err.toStdString();
            continue;
        }
        EXPECT_EQ(result.code, 0) << result.err.toStdString();
        ASSERT_EQ(lines(result.out).size(), 1) << result.out.toStdString();
        const QString line = lines(result.out).first();
        // Both ids are padded to four lowercase hex digits, so 0x18d1 and 0x4ee1 must start the
        // line as "18d1:4ee1", followed by two spaces.
        EXPECT_TRUE(line.startsWith(QStringLiteral("%1:%2  ")
                                        .arg(c.vendor, 4, 16, QLatin1Char('0'))
                                        .arg(c.product, 4, 16, QLatin1Char('0'))))
            << line.toStdString();
        if (std::strlen(c.says) > 0) {
            EXPECT_TRUE(line.contains(QString::fromLatin1(c.says))) << line.toStdString();
        }
        if (!c.charging && !c.busy) {
            EXPECT_TRUE(line.endsWith(QStringLiteral("ready"))) << line.toStdString();
        }
        // A phone held by another program is still listed, with status 0, but must not be called
        // ready.
        if (c.busy) {
            EXPECT_FALSE(line.endsWith(QStringLiteral("ready")))
                << "a held phone is not opened by force: " << line.toStdString();
        }
    }
}

TEST_F(Cli, DevicesInJsonIsOneObjectAPhone) {
    plugCamera();
    const Outcome result = run({QStringLiteral("--json"), QStringLiteral("devices")});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    ASSERT_EQ(lines(result.out).size(), 1);
    // Text that is not JSON gives an empty object here, whose values then fail the checks below.
    const QJsonObject object = QJsonDocument::fromJson(lines(result.out).first().toUtf8()).object();
    EXPECT_EQ(object.value(QStringLiteral("usb")).toString(), QStringLiteral("18d1:4ee1"));
    EXPECT_TRUE(object.value(QStringLiteral("opens")).toBool());
    EXPECT_FALSE(object.value(QStringLiteral("name")).toString().isEmpty());
}

TEST_F(Cli, LsListsAFolderInShortLongRecursiveAndJsonForm) {
    plugCamera();
    // Without a path the root is listed, and folders carry a slash at the end. The order is
    // checked here as well, unlike in the listing below.
    Outcome result = run({QStringLiteral("ls")});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_EQ(lines(result.out), (QStringList{QStringLiteral("DCIM/"), QStringLiteral("Music/")}))
        << result.out.toStdString();

    result = run({QStringLiteral("ls"), QStringLiteral("/DCIM/Camera")});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    QStringList names = lines(result.out);
    // Sorted first, so the test does not depend on the order in which the files are listed.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg")}));

    result = run({QStringLiteral("ls"), QStringLiteral("-l"), QStringLiteral("DCIM/Camera")});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    // Stays false if the file has no line at all, so a missing entry fails like a wrong one. The
    // line must start with a dash, as for a plain file in ls -l, and show the size as bare digits
    // between spaces.
    bool sized = false;
    for (const QString& line : lines(result.out))
        if (line.endsWith(QStringLiteral("IMG_0002.jpg")))
            sized = line.startsWith(QLatin1Char('-')) && line.contains(QStringLiteral(" 70000 "));
    EXPECT_TRUE(sized) << result.out.toStdString();

    // The recursive form prints a heading with the full path before a folder's entries, ending in
    // a colon.
    result = run({QStringLiteral("ls"), QStringLiteral("-R")});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains(QStringLiteral("/DCIM/Camera:\n")));
    EXPECT_TRUE(result.out.contains(QStringLiteral("song.mp3")));

    result = run({QStringLiteral("--json"), QStringLiteral("ls"), QStringLiteral("-R")});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    QStringList paths;
    for (const QString& line : lines(result.out)) {
        // Each line is parsed by itself, since the output is one object a line and not one array.
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        paths.append(object.value(QStringLiteral("path")).toString());
        if (paths.last() == QStringLiteral("/Music/song.mp3")) {
            EXPECT_EQ(object.value(QStringLiteral("size")).toInteger(), 8);
            EXPECT_FALSE(object.value(QStringLiteral("folder")).toBool());
        }
    }
    // The exact list is compared, so a missing, extra or repeated entry fails. Folders get an
    // object too: three of them and three files make six paths.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/DCIM"), QStringLiteral("/DCIM/Camera"),
                                  QStringLiteral("/DCIM/Camera/IMG_0001.jpg"),
                                  QStringLiteral("/DCIM/Camera/IMG_0002.jpg"),
                                  QStringLiteral("/Music"), QStringLiteral("/Music/song.mp3")}));

    result = run({QStringLiteral("ls"), QStringLiteral("/Nowhere")});
    // A path that is not on the phone gives 1, which keeps it apart from bad usage (2) and from no
    // usable phone (3).
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(result.err.contains(QStringLiteral("There is no “/Nowhere” on the phone.")))
        << result.err.toStdString();
}

TEST_F(Cli, GetCopiesByteForByteKeepsTheDateAndNumbersATakenName) {
    rig::VirtualPhone& phone = plugCamera();
    // The date check needs the path of the phone's own file, whose modification time is the one
    // the copy should carry.
    const QString phoneCopy =
        QString::fromStdString((phone.storage() / "DCIM/Camera/IMG_0002.jpg").string());
    // The last argument is the destination and those before it are sources. The photo lands
    // directly in the folder, while the folder source is recreated by name, giving Music/song.mp3.
    Outcome result = run({QStringLiteral("get"), QStringLiteral("/DCIM/Camera/IMG_0002.jpg"),
                          QStringLiteral("/Music"), dest()});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_EQ(readFile(dest(QStringLiteral("IMG_0002.jpg"))), QByteArray(70'000, 'x'));
    EXPECT_EQ(readFile(dest(QStringLiteral("Music/song.mp3"))), QByteArray("la la la"));
    // Compared in whole seconds, so a finer part lost on the way does not matter.
    EXPECT_EQ(QFileInfo(dest(QStringLiteral("IMG_0002.jpg"))).lastModified().toSecsSinceEpoch(),
              QFileInfo(phoneCopy).lastModified().toSecsSinceEpoch());

    // The same photo again, this time by a path without the leading slash. The name is taken, so
    // the copy must go to "IMG_0002 (2).jpg", and the JSON line must report that final path rather
    // than the one first wanted.
    result = run({QStringLiteral("--json"), QStringLiteral("get"),
                  QStringLiteral("DCIM/Camera/IMG_0002.jpg"), dest()});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    ASSERT_EQ(lines(result.out).size(), 1);
    const QJsonObject object = QJsonDocument::fromJson(lines(result.out).first().toUtf8()).object();
    EXPECT_EQ(object.value(QStringLiteral("to")).toString(),
              dest(QStringLiteral("IMG_0002 (2).jpg")));
    EXPECT_EQ(object.value(QStringLiteral("bytes")).toInteger(), 70'000);
    EXPECT_EQ(readFile(dest(QStringLiteral("IMG_0002 (2).jpg"))), QByteArray(70'000, 'x'));
    EXPECT_EQ(readFile(dest(QStringLiteral("IMG_0002.jpg"))), QByteArray(70'000, 'x'))
        << "the first copy is never replaced";

    // One missing item fails alone: the others are copied and the status says some failed.
    result = run({QStringLiteral("get"), QStringLiteral("/DCIM/none.jpg"),
                  QStringLiteral("/DCIM/Camera/IMG_0001.jpg"), dest()});
    // The missing item is named first, so the photo arriving after it shows that the command went
    // on. The status is 1 even though one copy succeeded.
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(readFile(dest(QStringLiteral("IMG_0001.jpg"))), QByteArray("first photo"));
    EXPECT_TRUE(result.err.contains(QStringLiteral("/DCIM/none.jpg"))) << result.err.toStdString();
}

TEST_F(Cli, PutCopiesFilesAndFoldersAndNumbersATakenName) {
    rig::VirtualPhone& phone = plugCamera();
    const QString local = home_.filePath(QStringLiteral("notes.txt"));
    writeFile(local, "remember the milk");
    const QString folder = home_.filePath(QStringLiteral("trip"));
    // The file sits one folder deeper, so the copy has to create both trip and day1 on the phone.
    QDir().mkpath(folder + QStringLiteral("/day1"));
    writeFile(folder + QStringLiteral("/day1/a.jpg"), "beach");

    // Local sources come first and the phone's folder last, the same order as with get. A file and
    // a whole folder go in one call.
    Outcome result = run({QStringLiteral("put"), local, folder, QStringLiteral("/Music")});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_EQ(phoneFile(phone.storage() / "Music/notes.txt"), "remember the milk");
    EXPECT_EQ(phoneFile(phone.storage() / "Music/trip/day1/a.jpg"), "beach");

    result =
        run({QStringLiteral("--json"), QStringLiteral("put"), local, QStringLiteral("/Music")});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    const QJsonObject object =
        QJsonDocument::fromJson(lines(result.out).value(0).toUtf8()).object();
    // The second copy of notes.txt meets its own name, so one item is counted as renamed. The 17
    // bytes are the length of "remember the milk".
    EXPECT_EQ(object.value(QStringLiteral("renamed")).toInt(), 1);
    EXPECT_EQ(object.value(QStringLiteral("bytes")).toInteger(), 17);
    EXPECT_EQ(phoneFile(phone.storage() / "Music/notes (2).txt"), "remember the milk");
    // The file from the first call must still be there beside the numbered one.
    EXPECT_EQ(phoneFile(phone.storage() / "Music/notes.txt"), "remember the milk");

    result = run({QStringLiteral("put"), home_.filePath(QStringLiteral("missing")),
                  QStringLiteral("/Music")});
    // A local file that does not exist is a failed copy with status 1, not bad usage with status
    // 2.
    EXPECT_EQ(result.code, 1);
}

TEST_F(Cli, MkdirMvAndRmChangeThePhoneAndRmAsksFirst) {
    rig::VirtualPhone& phone = plugCamera();
    EXPECT_EQ(run({QStringLiteral("mkdir"), QStringLiteral("/Music/Live")}).code, 0);
    EXPECT_TRUE(std::filesystem::is_directory(phone.storage() / "Music/Live"));
    // The second argument is a bare name, so the song is renamed within its folder, not moved to
    // the root.
    EXPECT_EQ(
        run({QStringLiteral("mv"), QStringLiteral("/Music/song.mp3"), QStringLiteral("tune.mp3")})
            .code,
        0);
    EXPECT_EQ(phoneFile(phone.storage() / "Music/tune.mp3"), "la la la");

    // Declining is a valid outcome and gives status 0, so the file itself has to be checked to see
    // that nothing was deleted.
    Outcome result = run({QStringLiteral("rm"), QStringLiteral("/Music/tune.mp3")}, "n\n");
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(std::filesystem::exists(phone.storage() / "Music/tune.mp3")) << "answered no";
    result = run({QStringLiteral("rm"), QStringLiteral("/Music/tune.mp3")}, "y\n");
    EXPECT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_FALSE(std::filesystem::exists(phone.storage() / "Music/tune.mp3"));
    // No input is given here and the channel is closed, so the command can succeed only if --yes
    // answers the question in advance. It also shows that rm takes a folder.
    result = run({QStringLiteral("rm"), QStringLiteral("--yes"), QStringLiteral("/Music/Live")});
    EXPECT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_FALSE(std::filesystem::exists(phone.storage() / "Music/Live"));
}

TEST_F(Cli, ImportTakesOnlyWhatIsNewAndKeepsTheWindowsRecord) {
    plugCamera();
    // The folder does not exist yet; the import has to create it.
    const QString first = home_.filePath(QStringLiteral("Photos"));
    Outcome result = run({QStringLiteral("--json"), QStringLiteral("import"), first});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    QJsonObject object = QJsonDocument::fromJson(lines(result.out).value(0).toUtf8()).object();
    // Two of the phone's three files count: the photos, not the song.
    EXPECT_EQ(object.value(QStringLiteral("imported")).toInt(), 2) << result.out.toStdString();
    EXPECT_EQ(readFile(first + QStringLiteral("/IMG_0001.jpg")), QByteArray("first photo"));
    EXPECT_FALSE(QFile::exists(first + QStringLiteral("/song.mp3"))) << "not a photo or video";

    // The record sits where the window keeps it: the user's data folder, one file a phone.
    const QString imports = home_.filePath(QStringLiteral("data/Ferrily/Ferrily/imports"));
    const QStringList records = QDir(imports).entryList({QStringLiteral("*.record")}, QDir::Files);
    // Stops here unless there is exactly one record, because the next lines take the first and
    // rewrite it.
    ASSERT_EQ(records.size(), 1) << imports.toStdString();
    const QString file = QDir(imports).filePath(records.first());
    // Loaded with the program's own class rather than by parsing the text, so the test does not
    // depend on the file's format.
    ImportRecord record = ImportRecord::load(file);
    ASSERT_EQ(record.entries().size(), 2);

    result = run({QStringLiteral("--json"), QStringLiteral("import"), first});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    object = QJsonDocument::fromJson(lines(result.out).value(0).toUtf8()).object();
    EXPECT_EQ(object.value(QStringLiteral("imported")).toInt(), 0);
    // The photos found again are reported as already imported, not as failures, and the status
    // stays 0.
    EXPECT_EQ(object.value(QStringLiteral("already")).toInt(), 2);

    // A record the window wrote without one photo: that photo alone is new, wherever it goes.
    ImportRecord fewer(file);
    // Copies the entries except that of IMG_0001.jpg, then saves them at the same path, so the
    // next import reads the shorter record.
    for (const Imported& entry : record.entries())
        if (entry.name != QStringLiteral("IMG_0001.jpg"))
            fewer.add(entry);
    fewer.save();
    // The new folder holds neither photo, yet only IMG_0001.jpg may arrive. This shows that the
    // record decides what is new, not a look into the destination.
    const QString second = home_.filePath(QStringLiteral("Elsewhere"));
    result = run({QStringLiteral("--json"), QStringLiteral("import"), second});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    object = QJsonDocument::fromJson(lines(result.out).value(0).toUtf8()).object();
    EXPECT_EQ(object.value(QStringLiteral("imported")).toInt(), 1);
    EXPECT_EQ(QDir(second).entryList(QDir::Files), QStringList{QStringLiteral("IMG_0001.jpg")});
    // The photo just imported was added back, and the entry already there was kept.
    EXPECT_EQ(ImportRecord::load(file).entries().size(), 2);
}

TEST_F(Cli, BadUsageExitsTwoBeforeTouchingThePhone) {
    // No phone is plugged: each of these must fail on its words alone.
    for (const QStringList& arguments :
         {QStringList{}, QStringList{QStringLiteral("fly")},
          QStringList{QStringLiteral("get"), QStringLiteral("/DCIM")},
          QStringList{QStringLiteral("get"), QStringLiteral("/DCIM"), QStringLiteral("/no/dir")},
          QStringList{QStringLiteral("ls"), QStringLiteral("-x")},
          QStringList{QStringLiteral("--frobnicate"), QStringLiteral("ls")},
          QStringList{QStringLiteral("mv"), QStringLiteral("/a")},
          QStringList{QStringLiteral("rm")}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const Outcome result = run(arguments);
        // Status 2 also proves the order of the checks: had the program looked for a phone first,
        // it would have found none and given 3. That goes for the destination /no/dir as well,
        // which is well formed but does not exist on this computer.
        EXPECT_EQ(result.code, 2) << result.err.toStdString();
        EXPECT_FALSE(result.err.isEmpty());
    }
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--help")},
          QStringList{QStringLiteral("get"), QStringLiteral("--help")}}) {
        // Help is no error, so it goes to standard output with status 0, with or without a command
        // before it, and needs no phone either.
        const Outcome result = run(arguments);
        EXPECT_EQ(result.code, 0);
        EXPECT_TRUE(result.out.startsWith(QStringLiteral("Usage: ferrily-cli")));
    }
    // After a command, the help must include that command's own arguments.
    EXPECT_TRUE(run({QStringLiteral("get"), QStringLiteral("--help")})
                    .out.contains(QStringLiteral("get PATH... DEST")));
}

TEST_F(Cli, NoPhoneOrTheWindowHoldingItExitsThree) {
    // Nothing is plugged in yet, so this status comes from the empty bus. The second half of the
    // test gets the same number for another reason, and the message tells them apart.
    Outcome result = run({QStringLiteral("ls")});
    EXPECT_EQ(result.code, 3);
    EXPECT_TRUE(result.err.contains(QStringLiteral("Connect your unlocked phone")))
        << result.err.toStdString();
    EXPECT_EQ(run({QStringLiteral("devices")}).code, 3);

    // From here on a phone is present, so a further status 3 can only come from the window.
    plugCamera();
    // The window's single-instance socket, listening as a running window's does.
    const QByteArray socketPath = QFile::encodeName(home_.filePath(
        QStringLiteral("runtime/org.ferrily.Ferrily-") + QString::number(::getuid())));
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    // Cleared first, so the path copied in below is followed by a zero byte that ends it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    // Binding creates the socket file at that path, where the program looks for a running window.
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // The test never accepts. Listening is enough, because the kernel completes a client's
    // connection while it waits in the queue.
    ASSERT_EQ(::listen(server, 4), 0);
    result = run({QStringLiteral("ls")});
    EXPECT_EQ(result.code, 3);
    EXPECT_TRUE(result.err.contains(QStringLiteral("window has the phone")))
        << result.err.toStdString();
    ::close(server);
    // Once the window is gone its socket file may stay behind: that is no window.
    EXPECT_EQ(run({QStringLiteral("ls")}).code, 0);
}

TEST_F(Cli, InterruptDuringALargeGetLeavesNoFileAtTheFinalName) {
    rig::PhoneOptions options;
    std::string big(24 * 1024 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
    options.files["Movies/big.mp4"] = big;
    // At 4 MiB a second the 24 MiB take about six seconds, which leaves time to interrupt the copy
    // midway.
    options.bytesPerSecond = 4 * 1024 * 1024;
    rig_->plug(options);

    // Started directly, because run() returns only after the program has ended and the signal must
    // arrive while it copies.
    QProcess process;
    start(process, {QStringLiteral("get"), QStringLiteral("/Movies/big.mp4"), dest()});
    // Until the copy's temporary file is there and growing.
    const bool copying = waitUntil(
        [&] {
            // Hidden files are included, since the unfinished copy may use a hidden name.
            const QFileInfoList files =
                QDir(dest()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
            // More than 1 MiB on disk shows that data is flowing, so the signal hits the copy
            // itself and not the start of the program.
            return !files.isEmpty() && files.first().size() > 1024 * 1024;
        },
        60'000);
    ASSERT_TRUE(copying) << process.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60'000));
    // A normal exit means the program caught the signal and ended by itself; dying from it would
    // be reported as a crash. The code 130 is the shell's convention for an interrupt, 128 plus
    // signal number 2.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 130) << process.readAllStandardError().toStdString();
    // An incomplete file under the final name could be mistaken for a finished copy. The next
    // check is wider and covers the temporary file too.
    EXPECT_FALSE(QFile::exists(dest(QStringLiteral("big.mp4"))));
    EXPECT_TRUE(QDir(dest()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "a copy below the size that resumes leaves nothing behind";
}

} // namespace
} // namespace ferrily::test
