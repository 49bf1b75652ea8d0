// Who holds a device node: read from a fake process tree where the case needs a shape the real
// one cannot be given, and from the real /proc with a real process holding a real file.
#include "phone/holder_scan.h"
#include "phone/sysfs_bus.h"
#include "tests/phone/fake_sysfs.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace ferrily;
using ferrily::test::FakeSysfs;
using ferrily::test::writeFile;

namespace {

// A process tree in a temporary folder: pid folders with comm, exe and fd links.
class FakeProc {
public:
    struct Process {
        qint32 pid;
        std::optional<QByteArray> comm;
        std::optional<QString> exe;
        QStringList fds; // link targets, in order from fd 3
    };

    QString root() const { return dir_.path(); }
    QString folder(qint32 pid) const { return dir_.filePath(QString::number(pid)); }

    void add(const Process& process) {
        const QString folder = this->folder(process.pid);
        QDir().mkpath(folder + QStringLiteral("/fd"));
        if (process.comm)
            writeFile(folder + QStringLiteral("/comm"), *process.comm + '\n');
        if (process.exe)
            QFile::link(*process.exe, folder + QStringLiteral("/exe"));
        for (qsizetype i = 0; i < process.fds.size(); ++i)
            QFile::link(process.fds[i], folder + QStringLiteral("/fd/") + QString::number(i + 3));
    }

private:
    QTemporaryDir dir_;
};

const QString node = QStringLiteral("/dev/bus/usb/001/007");

TEST(HolderScan, NamesWhoeverHasTheNodeOpen) {
    struct Row {
        const char* what;
        QList<FakeProc::Process> processes;
        QList<Holder> found;
    };
    const Row rows[] = {
        {"the gvfs MTP daemon",
         {{812,
           "gvfsd-mtp",
           QStringLiteral("/usr/libexec/gvfsd-mtp"),
           {QStringLiteral("/dev/null"), node}}},
         {{812, QStringLiteral("gvfsd-mtp"), true}}},
        {"a name the kernel cut, from a program file since replaced",
         {{90,
           "gvfs-gphoto2-vo",
           QStringLiteral("/usr/libexec/gvfs-gphoto2-volume-monitor (deleted)"),
           {node}}},
         {{90, QStringLiteral("gvfs-gphoto2-volume-monitor"), true}}},
        {"KDE's worker with no program file to read",
         {{4000, "kiod5", std::nullopt, {node}}},
         {{4000, QStringLiteral("kiod5"), true}}},
        {"another MTP program",
         {{321, "mtp-detect", QStringLiteral("/usr/bin/mtp-detect"), {node}}},
         {{321, QStringLiteral("mtp-detect"), false}}},
        {"a program that only calls itself a desktop service",
         {{322, "gvfsd-mtp", QStringLiteral("bin/phone-backup"), {node}}},
         {{322, QStringLiteral("gvfsd-mtp"), false}}},
        {"a holder without any name is still a holder, of no known kind",
         {{323, std::nullopt, std::nullopt, {node}}},
         {{323, QString(), false}}},
        {"other nodes, a longer path and a node since removed",
         {{400,
           "mtp-files",
           QStringLiteral("/usr/bin/mtp-files"),
           {node + QLatin1Char('0'), QStringLiteral("/dev/bus/usb/001/008"),
            node + QStringLiteral(" (deleted)")}}},
         {}},
        {"several, by pid",
         {{900, "kiod6", QStringLiteral("/usr/lib/kf6/kiod6"), {node}},
          {30, "phone-backup", QStringLiteral("/opt/phone-backup"), {node}}},
         {{30, QStringLiteral("phone-backup"), false}, {900, QStringLiteral("kiod6"), true}}},
        {"init and this very process are never named",
         {{1, "systemd", QStringLiteral("/usr/lib/systemd/systemd"), {node}},
          {static_cast<qint32>(::getpid()), "holder_test", std::nullopt, {node}}},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeProc proc;
        for (const FakeProc::Process& process : row.processes)
            proc.add(process);
        EXPECT_EQ(HolderScan(proc.root()).holders(node), row.found);
    }
}

// What cannot be read is passed over: a process that ended half-way through, entries of the
// wrong kind, names that are no pid.
TEST(HolderScan, UnreadableEntriesAreSkipped) {
    FakeProc proc;
    proc.add({700, "gvfsd-mtp", QStringLiteral("/usr/libexec/gvfsd-mtp"), {}});
    // Descriptors as a plain file, as if unreadable.
    QDir(proc.folder(700)).rmdir(QStringLiteral("fd"));
    writeFile(proc.folder(700) + QStringLiteral("/fd"), "");
    // An ended process: its folder is left without descriptors.
    QDir().mkpath(proc.folder(701));
    // A descriptor entry that is no link.
    proc.add({702, "kiod5", std::nullopt, {}});
    writeFile(proc.folder(702) + QStringLiteral("/fd/3"), QFile::encodeName(node));
    // Names that are no pid, and a pid beyond any.
    for (const QString& name :
         {QStringLiteral("self"), QStringLiteral("12a"), QStringLiteral("99999999999")}) {
        QDir().mkpath(proc.root() + QLatin1Char('/') + name + QStringLiteral("/fd"));
        QFile::link(node, proc.root() + QLatin1Char('/') + name + QStringLiteral("/fd/3"));
    }
    proc.add({703, "mtp-detect", std::nullopt, {node}});

    EXPECT_EQ(HolderScan(proc.root()).holders(node),
              (QList<Holder>{{703, QStringLiteral("mtp-detect"), false}}));
    EXPECT_TRUE(HolderScan(proc.root() + QStringLiteral("/missing")).holders(node).isEmpty());
    EXPECT_TRUE(HolderScan(proc.root()).holders(QString()).isEmpty());
}

TEST(HolderScan, TheDesktopServicesByName) {
    for (const char* name : {"gvfsd-mtp", "gvfsd-gphoto2", "gvfs-gphoto2-volume-monitor",
                             "gvfs-gphoto2-vo", "kiod5", "kiod6", "kioworker", "kioslave5"})
        EXPECT_TRUE(HolderScan::desktopService(QString::fromUtf8(name))) << name;
    for (const char* name : {"", "gvfsd", "gvfsd-mtp2", "kiod", "mtp-detect", "gvfs-gphoto2-v",
                             "ferrily", "GVFSD-MTP"})
        EXPECT_FALSE(HolderScan::desktopService(QString::fromUtf8(name))) << name;
}

// The real /proc, and a real process with a file open as its standard input.
TEST(HolderScan, ARealProcessHoldingAFile) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).canonicalPath() + QStringLiteral("/007");
    writeFile(file, "node");
    QProcess sleeper;
    sleeper.setStandardInputFile(file);
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const qint32 pid = static_cast<qint32>(sleeper.processId());
    const HolderScan scan;
    // The child has the file once it has got past its own set-up.
    EXPECT_TRUE(test::waitUntil([&] { return !scan.holders(file).isEmpty(); }));
    EXPECT_EQ(scan.holders(file), (QList<Holder>{{pid, QStringLiteral("sleep"), false}}));
    sleeper.kill();
    sleeper.waitForFinished();
    EXPECT_TRUE(scan.holders(file).isEmpty());
}

quint64 registry(int bus, int address) {
    return (static_cast<quint64>(bus) << 32) | static_cast<quint32>(address);
}

// The bus's answers from the holders of a device's node: a reset is for the desktop's own service
// alone, never while another program has the phone too.
TEST(SysfsBus, TheDesktopServiceIsTheCameraServiceWhenItHoldsThePhoneAlone) {
    struct Row {
        const char* what;
        QList<FakeProc::Process> processes;
        std::optional<qint32> cameraOwner;
        std::optional<Holder> holder;
    };
    QTemporaryDir devfs;
    // Descriptor links name resolved paths.
    const QString top = QDir(devfs.path()).canonicalPath();
    const QString held = top + QStringLiteral("/001/007");
    const QString other = top + QStringLiteral("/001/009");
    const Holder gvfs{812, QStringLiteral("gvfsd-mtp"), true};
    const Holder backup{900, QStringLiteral("phone-backup"), false};
    const Row rows[] = {
        {"nothing holds it", {}, std::nullopt, std::nullopt},
        {"the desktop's service",
         {{812, "gvfsd-mtp", QStringLiteral("/usr/libexec/gvfsd-mtp"), {held}}},
         812,
         gvfs},
        {"another program", {{900, "phone-backup", std::nullopt, {held}}}, std::nullopt, backup},
        {"both: the other program is named and nothing is reset",
         {{812, "gvfsd-mtp", QStringLiteral("/usr/libexec/gvfsd-mtp"), {held}},
          {900, "phone-backup", std::nullopt, {held}}},
         std::nullopt,
         backup},
        {"a service holding another device",
         {{812, "gvfsd-mtp", QStringLiteral("/usr/libexec/gvfsd-mtp"), {other}}},
         std::nullopt,
         std::nullopt},
    };
    FakeSysfs sysfs;
    sysfs.add({"1-2", 0x04E8, 0x6860, {}, 1, 7, {{"MTP", 6}}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeProc proc;
        for (const FakeProc::Process& process : row.processes)
            proc.add(process);
        const SysfsBus bus(sysfs.root(), devfs.path(), proc.root());
        const QList<USBLink> links = bus.detect();
        ASSERT_EQ(links.size(), 1);
        EXPECT_EQ(bus.node(links[0].registry), held);
        EXPECT_EQ(bus.cameraOwner(links[0]), row.cameraOwner);
        EXPECT_EQ(bus.holder(links[0]), row.holder);
    }

    // A device gone from sysfs has no holder, whatever still has its old node open.
    FakeProc proc;
    proc.add({812, "gvfsd-mtp", QStringLiteral("/usr/libexec/gvfsd-mtp"), {held}});
    const SysfsBus bus(sysfs.root(), devfs.path(), proc.root());
    const USBLink gone{registry(1, 8), 0x6860, 0x04E8, true};
    EXPECT_EQ(bus.cameraOwner(gone), std::nullopt);
    EXPECT_EQ(bus.holder(gone), std::nullopt);
}

// The node root follows FERRILY_DEVFS as it is when read, beside the sysfs root.
TEST(SysfsBus, NodeRootFromTheEnvironmentWhenRead) {
    const QByteArray before = qgetenv("FERRILY_DEVFS");
    const SysfsBus bus;
    qputenv("FERRILY_DEVFS", "some/nodes");
    const QString chosen = bus.node(registry(3, 12));
    qunsetenv("FERRILY_DEVFS");
    const QString plain = bus.node(registry(1, 127));
    if (!before.isEmpty())
        qputenv("FERRILY_DEVFS", before);
    EXPECT_EQ(chosen, QStringLiteral("some/nodes/003/012"));
    EXPECT_EQ(plain, QStringLiteral("/dev/bus/usb/001/127"));
}

} // namespace
