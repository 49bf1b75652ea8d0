// New folders, renames and deletes through the real libmtp against a virtual phone, with
// Debian's mtp-tools as a second client that reads the phone afterwards.
#include "model/model.h"
#include "model/settings.h"
#include "phone/job.h"
#include "phone/lane.h"
#include "phone/mtp_phone.h"
#include "phone/sysfs_bus.h"
#include "phone/transfer_error.h"
#include "tests/phone/lane_call.h"
#include "tests/rig/virtual_phone.h"
#include "tests/support/test_support.h"
#include "transfer/eraser.h"
#include "transfer/sleep_guard.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>

using namespace ferrily;
using namespace ferrily::test;
namespace fs = std::filesystem;

namespace {

// What a second program sees on the phone: mtp-folders and mtp-files, each its own session.
QString listedBy(const rig::VirtualRig& rig, const QString& tool) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tool starts with this process's environment, so it is still found on the path, and the
    // rig's entries go on top; insert replaces a variable of the same name.
    for (const auto& [key, value] : rig.environment())
        env.insert(QString::fromStdString(key), QString::fromStdString(value));
    process.setProcessEnvironment(env);
    // Both output channels end up in one string, so the failure messages that print it also show
    // what the tool wrote to its error channel.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, {});
    if (!process.waitForFinished(60000)) {
        // kill only asks for the end of the process; the second wait lets it happen before process
        // is destroyed. The failure is a non-fatal one because FAIL needs a function returning
        // void, so the caller still gets the output read so far.
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << tool.toStdString() << " timed out";
    }
    return QString::fromUtf8(process.readAll());
}

// Everything below a folder of the phone's storage, as "a/b/" and "a/b/c.txt", sorted.
QStringList treeOf(const fs::path& root) {
    QStringList names;
    // The iterator throws when its root is missing, so a folder that is gone reads as an empty
    // list.
    if (!fs::exists(root))
        return names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        QString name = QString::fromStdString(fs::relative(entry.path(), root).string());
        // The trailing slash tells a folder from a file of the same name and makes an empty folder
        // show up in a comparison.
        if (entry.is_directory())
            name += u'/';
        names.append(name);
    }
    // Directory iteration has no fixed order. Sorting lets callers compare with a written list,
    // where capitals come before small letters and "Summer/" before "Summer/a.jpg".
    names.sort();
    return names;
}

// Three levels below Trip, 50 files, every name once: 10 notes, and two days of 10 photos
// with a burst folder of 10.
std::map<std::string, std::string> tripFiles() {
    std::map<std::string, std::string> files;
    for (int i = 0; i < 10; ++i)
        files["DCIM/Trip/note" + std::to_string(i) + ".txt"] = "n" + std::to_string(i);
    for (int day = 1; day <= 2; ++day) {
        const std::string folder = "DCIM/Trip/day" + std::to_string(day) + "/";
        // The day is the first digit, so day 1 gives IMG_10 to IMG_19 and day 2 gives IMG_20 to
        // IMG_29. The stop test finds entries by name alone and would pick the wrong one if a name
        // came twice.
        for (int i = 0; i < 10; ++i)
            files[folder + "IMG_" + std::to_string(day) + std::to_string(i) + ".jpg"] =
                std::string(100 + i, 'x');
        for (int i = 0; i < 10; ++i)
            files[folder + "burst/B_" + std::to_string(day) + std::to_string(i) + ".jpg"] = "b";
    }
    // This file lies beside Trip, not in it: deleting Trip must leave it, and it is not among the
    // 55 entries the sentences count.
    files["DCIM/keep.jpg"] = "keep";
    return files;
}

// The session opened on its own lane, as the connection loop opens it.
class RigPhoneTest : public ::testing::Test {
protected:
    void open(std::map<std::string, std::string> files) {
        rig::PhoneOptions options;
        options.files = std::move(files);
        rig.plug(options);
        const QList<USBLink> links = SysfsBus().detect();
        // The first link is used below, so there must be one, and a second would leave it open
        // which phone is being tested.
        ASSERT_EQ(links.size(), 1);
        lane.phone = onLane(lane, [&] { return MTPPhone::connect(links.first()); });
    }
    // The entry named name in the folder with this id, read through the session.
    Item find(const QString& name, quint32 parent = rootId) {
        Job job;
        for (const Item& item : onLane(lane, [&] { return lane.phone->list(parent, job, {}); }))
            if (item.name == name)
                return item;
        // A missing entry fails the test without ending it, and the caller goes on with a default
        // Item.
        ADD_FAILURE() << "no " << name.toStdString();
        return {};
    }
    // The host directory behind the phone's storage. Looking here shows the outcome without asking
    // the session under test.
    fs::path storage() { return rig.phone().storage(); }

    // Members are destroyed in reverse order, so the lane and the session it holds go while the
    // virtual phone still exists. Keep rig first.
    rig::VirtualRig rig;
    Lane lane;
};

TEST_F(RigPhoneTest, DeletesAFileAnEmptyFolderAndAThreeLevelTreeChildrenFirst) {
    std::map<std::string, std::string> files = tripFiles();
    files["Download/old.pdf"] = "pdf";
    open(files);
    // The files map names files, so a folder holding nothing has to be made straight in the
    // storage, before Download is listed for its id.
    fs::create_directories(storage() / "Download" / "Empty");
    const Item dcim = find(QStringLiteral("DCIM"));
    const Item download = find(QStringLiteral("Download"));
    const Item trip = find(QStringLiteral("Trip"), dcim.id);
    const Item pdf = find(QStringLiteral("old.pdf"), download.id);
    const Item empty = find(QStringLiteral("Empty"), download.id);

    Job job;
    Eraser eraser(*lane.phone, job);
    // Planning and erasing both use the session, so both run on its lane. The two calls share one
    // eraser, and its erased() list adds up over them.
    onLane(lane, [&] {
        eraser.erase(eraser.plan({pdf, empty}, download.id));
        eraser.erase(eraser.plan({trip}, dcim.id));
    });
    EXPECT_TRUE(treeOf(storage() / "Download").isEmpty());
    EXPECT_EQ(treeOf(storage() / "DCIM"), QStringList{QStringLiteral("keep.jpg")});

    // 2 + (Trip, 10 notes, 2 × (a day, 10 photos, its burst folder, 10 bursts)) entries, 50 of
    // them files, and no folder before anything it held.
    const QList<Eraser::Entry>& erased = eraser.erased();
    // That is 2 + 1 + 10 + 44 = 57: the pdf and the empty folder from the first call, then the 55
    // entries of Trip.
    ASSERT_EQ(erased.size(), 2 + 1 + 10 + 2 * 22);
    for (qsizetype i = 0; i < erased.size(); ++i)
        for (qsizetype later = i + 1; later < erased.size(); ++later)
            EXPECT_NE(erased[later].parent, erased[i].item.id)
                << erased[i].item.name.toStdString() << " went before what it held";
}

TEST_F(RigPhoneTest, AStopInTheMiddleLeavesExactlyWhatWasNotYetDeleted) {
    open(tripFiles());
    // Taken before anything is deleted, as the list from which the erased entries are subtracted
    // at the end.
    const QStringList before = treeOf(storage() / "DCIM");
    const Item dcim = find(QStringLiteral("DCIM"));
    const Item trip = find(QStringLiteral("Trip"), dcim.id);

    ManualClock clock;
    Job job;
    int steps = 0;
    job.progress = [&](const QString&, std::optional<double>) {
        clock.advance(1); // every step is reported
        // Reports come after a deletion, so at the 20th report 20 entries are gone, and the cancel
        // takes effect before the 21st.
        if (++steps == 20)
            job.cancel();
    };
    Eraser eraser(*lane.phone, job);
    try {
        // The error is thrown on the lane and reaches this thread through onLane, where the catch
        // below can check it.
        onLane(lane, [&] { eraser.erase(eraser.plan({trip}, dcim.id)); });
        FAIL() << "a stopped delete went on";
    } catch (const TransferError& error) {
        EXPECT_EQ(error.reason(), QStringLiteral("Delete stopped. 20 of 55 files and folders were "
                                                 "deleted; the others are still on your phone."));
    }
    // The eraser is declared outside the try block, so its record of what went outlives the error.
    ASSERT_EQ(eraser.erased().size(), 20);

    // What is left is what was there less exactly the entries reported deleted (names are
    // unique in this tree).
    QStringList expected = before;
    for (const Eraser::Entry& entry : eraser.erased()) {
        const auto gone = std::find_if(expected.begin(), expected.end(), [&](const QString& path) {
            // Folders end in a slash, which would make the last section empty. Skipping empty
            // parts gives "day1" for "Trip/day1/" and "note3.txt" for "Trip/note3.txt".
            return path.section(u'/', -1, -1, QString::SectionSkipEmpty) == entry.item.name;
        });
        // This has to end the test, because erasing at end() is undefined.
        ASSERT_NE(gone, expected.end()) << entry.item.name.toStdString();
        expected.erase(gone);
    }
    EXPECT_EQ(treeOf(storage() / "DCIM"), expected);
}

TEST_F(RigPhoneTest, AnUnplugInTheMiddleEndsWithASentenceAndNoCrash) {
    open(tripFiles());
    const Item dcim = find(QStringLiteral("DCIM"));
    const Item trip = find(QStringLiteral("Trip"), dcim.id);

    ManualClock clock;
    Job job;
    int steps = 0;
    job.progress = [&](const QString&, std::optional<double>) {
        clock.advance(1);
        // The phone goes away inside the fifth report, after the fifth deletion, so the sixth is
        // the one that fails.
        if (++steps == 5)
            rig.phone().unplug();
    };
    Eraser eraser(*lane.phone, job);
    try {
        onLane(lane, [&] { eraser.erase(eraser.plan({trip}, dcim.id)); });
        FAIL() << "a delete went on without the phone";
    } catch (const TransferError& error) {
        // The beginning and the end are checked apart because the name between them depends on the
        // order in which the entries are deleted.
        EXPECT_TRUE(error.reason().startsWith(QStringLiteral("The phone disconnected while “")))
            << error.reason().toStdString();
        EXPECT_TRUE(error.reason().endsWith(QStringLiteral(
            "” was being deleted. 5 of 55 files and folders were deleted; the others are still "
            "on your phone.")))
            << error.reason().toStdString();
    }
    EXPECT_EQ(eraser.erased().size(), 5);
}

// A model on the virtual phone: the user's own commands, seen afterwards by mtp-tools.
class RigManageTest : public ::testing::Test {
protected:
    RigManageTest()
        : settings(dir.filePath(QStringLiteral("settings.ini"))) {
        SleepGuard::useBus(QStringLiteral("ferrily-test-no-bus"));
    }
    ~RigManageTest() override {
        // Members outlive the destructor's body, so the model is dropped by hand here; otherwise
        // it would still exist when the sleep guard's bus is changed back.
        model.reset();
        SleepGuard::useBus({});
    }

    void plugIn(std::map<std::string, std::string> files) {
        rig::PhoneOptions options;
        options.files = std::move(files);
        rig.plug(options);
        // The model opens real sessions through MTPPhone. The last argument drops the callback it
        // is given and returns an empty handle, so nothing calls back when the bus changes and the
        // test has to poll itself.
        model = std::make_unique<Model>(
            settings, bus,
            [](const USBLink& link, bool recover) -> std::unique_ptr<Phone> {
                return MTPPhone::openPhone(link, recover);
            },
            [](std::function<void()>) { return std::shared_ptr<void>(); });
        // The poll notices the phone, and settling waits for the lane to finish opening it; the
        // session's info is there only after both.
        model->connection().poll();
        settle(model->lane());
        ASSERT_TRUE(model->connection().info().has_value())
            << model->connection().hint().toStdString();
    }
    Item row(const QString& name) const {
        for (const Item& item : model->browsing().rows())
            if (item.name == name)
                return item;
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }

    rig::VirtualRig rig;
    QTemporaryDir dir;
    Settings settings;
    SysfsBus bus;
    // Declared after settings and bus, which it is built on, so it is destroyed before them.
    std::unique_ptr<Model> model;
};

TEST_F(RigManageTest, ANewFolderAndRenamesAreWhatASecondClientLists) {
    plugIn({{"Download/report.txt", "text"}, {"Download/Album/a.jpg", "a"}});
    // makeFolder takes no folder: it works in the one being shown, which therefore has to be
    // Download.
    ASSERT_EQ(model->browsing().path().last().name, QStringLiteral("Download"));

    EXPECT_EQ(model->entries().freeFolderName(), QStringLiteral("New folder"));
    model->entries().makeFolder(QStringLiteral("New folder"));
    settle(model->lane());
    ASSERT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
    const Item made = row(QStringLiteral("New folder"));
    EXPECT_TRUE(made.folder);
    EXPECT_EQ(model->browsing().selected(), QSet<quint32>{made.id});
    // "New folder" is taken now, so the next proposal is numbered.
    EXPECT_EQ(model->entries().freeFolderName(), QStringLiteral("New folder (2)"));

    model->entries().rename(row(QStringLiteral("report.txt")), QStringLiteral("Report 2026.txt"));
    settle(model->lane());
    ASSERT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
    model->entries().rename(row(QStringLiteral("Album")), QStringLiteral("Summer"));
    settle(model->lane());
    ASSERT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
    EXPECT_TRUE(row(QStringLiteral("Summer")).folder);

    const fs::path download = rig.phone().storage() / "Download";
    // Album was renamed with its content in place: a.jpg is now found under Summer.
    EXPECT_EQ(treeOf(download),
              (QStringList{QStringLiteral("New folder/"), QStringLiteral("Report 2026.txt"),
                           QStringLiteral("Summer/"), QStringLiteral("Summer/a.jpg")}));
    const QString folders = listedBy(rig, QStringLiteral("mtp-folders"));
    EXPECT_TRUE(folders.contains(QStringLiteral("New folder"))) << folders.toStdString();
    EXPECT_TRUE(folders.contains(QStringLiteral("Summer"))) << folders.toStdString();
    EXPECT_FALSE(folders.contains(QStringLiteral("Album"))) << folders.toStdString();
    const QString files = listedBy(rig, QStringLiteral("mtp-files"));
    EXPECT_TRUE(files.contains(QStringLiteral("Filename: Report 2026.txt"))) << files.toStdString();
    // The old name must be gone as well, which tells a rename from a copy.
    EXPECT_FALSE(files.contains(QStringLiteral("Filename: report.txt"))) << files.toStdString();
}

TEST_F(RigManageTest, ADeleteRunDropsItsRowsAndReadsTheFreeSpaceAgain) {
    plugIn({{"Download/big.bin", std::string(3'000'000, 'b')},
            {"Download/Old/a.txt", "a"},
            {"Download/keep.txt", "k"}});
    model->entries().remove({row(QStringLiteral("big.bin")), row(QStringLiteral("Old"))});
    // The run counts as busy as soon as remove returns, before the lane has finished it.
    EXPECT_TRUE(model->runs().busy());
    EXPECT_EQ(model->runs().transfer(), QStringLiteral("Deleting from phone"));
    settle(model->lane());
    EXPECT_FALSE(model->runs().busy());
    EXPECT_FALSE(model->runs().problem()) << model->runs().notice().toStdString();
    // The notice counts the entries chosen, not what they held: a.txt went with Old, yet the
    // number is 2.
    EXPECT_EQ(model->runs().notice(), QStringLiteral("Deleted 2 items"));
    ASSERT_EQ(model->browsing().rows().size(), 1);
    EXPECT_EQ(model->browsing().rows().first().name, QStringLiteral("keep.txt"));
    EXPECT_EQ(treeOf(rig.phone().storage() / "Download"), QStringList{QStringLiteral("keep.txt")});
}

} // namespace
