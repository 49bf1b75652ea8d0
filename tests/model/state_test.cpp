/*
 * Checks the state a model starts with, how its choices reach the settings, and how the settings
 * keep values in an ini file. Model tests take a Rig with a ready model and build a second Model
 * over the same settings to act as the next launch. Settings tests work on a file in a temporary
 * folder and read back what an earlier store, or a raw QSettings, left there.
 */
#include "model/model.h"
#include "model/settings.h"
#include "tests/model/fakes.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>

#include <thread>

using namespace ferrily;
using namespace ferrily::test;

TEST(ModelState, NewModelWithNothingStored) {
    Rig rig;
    const Model& model = *rig.model;
    EXPECT_TRUE(model.receiving().autoReceive());
    EXPECT_EQ(model.preferences().destination(), Preferences::downloads());
    // Compares the helper with the platform's own download folder, since the line above would pass
    // with whatever folder downloads() returned.
    EXPECT_EQ(Preferences::downloads(),
              QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    EXPECT_EQ(model.connection().status(), QStringLiteral("Waiting for USB"));
    EXPECT_EQ(model.connection().hint(),
              QStringLiteral("Connect your unlocked phone with a USB-C data cable."));
    // With no phone attached the path already holds the root item, so it is not empty even though
    // there are no rows.
    EXPECT_EQ(model.browsing().path(), QList<Item>{Item::root});
    EXPECT_FALSE(model.connection().info().has_value());
    EXPECT_TRUE(model.browsing().rows().isEmpty());
    EXPECT_EQ(model.browsing().order(), Order::name);
    EXPECT_TRUE(model.browsing().ascending());
    EXPECT_FALSE(model.browsing().loading());
    EXPECT_FALSE(model.browsing().count().has_value());
    // Values that are not known yet are empty optionals, not zeros: a fraction of 0 would mean a
    // run that has just begun.
    EXPECT_FALSE(model.runs().fraction().has_value());
    EXPECT_FALSE(model.runs().lastSave().has_value());
    EXPECT_FALSE(model.browsing().placing().has_value());
    EXPECT_FALSE(model.receiving().phoneBuild().has_value());
    EXPECT_FALSE(model.connection().pending());
    EXPECT_FALSE(model.connection().session().isNull());
    EXPECT_TRUE(model.runs().jobs().isEmpty());
}

TEST(ModelState, AutoReceiveIsStoredAsPaused) {
    Rig rig;
    Model& model = *rig.model;
    QSignalSpy changed(&model, &Model::changed);
    // failedInbox is only set by share checks; a switch off must leave it alone.
    model.preferences().setDestination(model.preferences().destination());
    // The setting is stored the other way round: receiving off is paused true. An absent key reads
    // as paused false, which is why a new model receives by default.
    model.receiving().setAutoReceive(false);
    EXPECT_TRUE(rig.settings.paused());
    EXPECT_FALSE(model.receiving().autoReceive());
    EXPECT_GE(changed.size(), 1);

    model.receiving().setAutoReceive(true);
    EXPECT_FALSE(rig.settings.paused());
    EXPECT_TRUE(model.receiving().autoReceive());

    // Written straight to the store, past the existing model, so only a model built afterwards can
    // be expected to start with it.
    rig.settings.setPaused(true);
    Model again(rig.settings, rig.bus, rig.opener.opener(), [](auto) { return nullptr; });
    EXPECT_FALSE(again.receiving().autoReceive()) << "a stored pause holds at the next launch";
}

TEST(ModelState, DestinationIsStoredEvenWhenUnchangedAndUsedAtNextLaunch) {
    Rig rig;
    const QString folder = rig.dir.filePath(QStringLiteral("inbox"));
    QDir().mkpath(folder);
    rig.model->preferences().setDestination(folder);
    EXPECT_EQ(rig.settings.receiveFolder(), folder);

    rig.settings.setReceiveFolder(rig.dir.filePath(QStringLiteral("elsewhere")));
    // The model still holds this folder while the store now says elsewhere. A setter that returned
    // early on an equal value would leave elsewhere in the store.
    rig.model->preferences().setDestination(folder);
    EXPECT_EQ(rig.settings.receiveFolder(), folder) << "setting the same value stores it again";

    Model again(rig.settings, rig.bus, rig.opener.opener(), [](auto) { return nullptr; });
    EXPECT_EQ(again.preferences().destination(), folder);
}

TEST(Settings, AbsentKeysReadAsTheirDefaults) {
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("s.ini")));
    EXPECT_FALSE(settings.paused());
    EXPECT_FALSE(settings.receiveFolder().has_value());
    EXPECT_FALSE(settings.mute());
    EXPECT_EQ(settings.connectionTone(), QStringLiteral("Fart"));
    EXPECT_EQ(settings.arrivalTone(), QStringLiteral("Fart"));
    EXPECT_FALSE(settings.disableRecovery());
    EXPECT_FALSE(settings.quietWindow());
    EXPECT_FALSE(settings.quietNotifications());
    EXPECT_EQ(settings.inboxVersion(), 0);
    EXPECT_TRUE(settings.receipts().isEmpty());
    EXPECT_FALSE(settings.latestReceipt().has_value());
    EXPECT_FALSE(settings.lastPhoneConfirmation().has_value());
    EXPECT_FALSE(settings.lastPhoneBuild().has_value());
    EXPECT_FALSE(settings.updateStatus().has_value());
}

TEST(Settings, ValuesSurviveANewStoreOverTheSameFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.ini"));
    // The 120 milliseconds matter: a text format that stops at whole seconds would lose them, and
    // the comparisons after reading back would fail.
    const QDateTime when(QDate(2026, 5, 6), QTime(7, 8, 9, 120), Qt::UTC);
    {
        Settings settings(file);
        settings.setPaused(true);
        // Spaces and a # have to come back unchanged. In an unescaped URL the # would start a
        // fragment, and the folder name would lose its \"#1\".
        settings.setReceiveFolder(dir.filePath(QStringLiteral("Fotos und Bilder #1")));
        settings.setMute(true);
        settings.setConnectionTone(QStringLiteral("Off"));
        settings.setArrivalTone(QStringLiteral("Standard"));
        settings.setDisableRecovery(true);
        settings.setQuietWindow(true);
        settings.setQuietNotifications(true);
        settings.setInboxVersion(2);
        settings.setReceipts({QStringLiteral("k1"), QStringLiteral("k2")});
        // The number is 2^64 - 1, the largest unsigned 64-bit value. Passing it through a signed
        // integer or a double on the way to the file would change it.
        settings.setLatestReceipt({18446744073709551615ull, true, when});
        settings.setLastPhoneConfirmation(when);
        settings.setLastPhoneBuild(7);
        settings.setUpdateStatus(QStringLiteral("Preparing"));
    }
    const Settings settings(file);
    EXPECT_TRUE(settings.paused());
    EXPECT_EQ(settings.receiveFolder(), dir.filePath(QStringLiteral("Fotos und Bilder #1")));
    EXPECT_TRUE(settings.mute());
    EXPECT_EQ(settings.connectionTone(), QStringLiteral("Off"));
    EXPECT_EQ(settings.arrivalTone(), QStringLiteral("Standard"));
    EXPECT_TRUE(settings.disableRecovery());
    EXPECT_TRUE(settings.quietWindow());
    EXPECT_TRUE(settings.quietNotifications());
    EXPECT_EQ(settings.inboxVersion(), 2);
    EXPECT_EQ(settings.receipts(), (QStringList{QStringLiteral("k1"), QStringLiteral("k2")}));
    EXPECT_EQ(settings.latestReceipt(), (Receipt{18446744073709551615ull, true, when}));
    EXPECT_EQ(settings.lastPhoneConfirmation(), when);
    EXPECT_EQ(settings.lastPhoneBuild(), 7);
    EXPECT_EQ(settings.updateStatus(), QStringLiteral("Preparing"));
}

TEST(Settings, AReceiveFolderThatIsNoFileLocationIsIgnored) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.ini"));
    {
        // QSettings writes pending changes when it is destroyed, so the block has to end before
        // Settings opens the same file.
        QSettings raw(file, QSettings::IniFormat);
        raw.setValue(QStringLiteral("receiveFolder"), QStringLiteral("https://example.com/x"));
    }
    Settings settings(file);
    EXPECT_FALSE(settings.receiveFolder().has_value());
    Rig rig;
    // The rig's own model was built before this switch, so a new one is needed to read the file.
    // It finds no usable folder and takes the download folder instead.
    rig.settings.useFile(file);
    Model model(rig.settings, rig.bus, rig.opener.opener(), [](auto) { return nullptr; });
    EXPECT_EQ(model.preferences().destination(), Preferences::downloads());
}

TEST(Settings, WritesFromTwoThreadsAreAllKept) {
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("s.ini")));
    // The two threads write different keys of one store. If a write put back an old copy of the
    // whole file, it could undo the other thread's last value; each key must end at 49, the last i
    // of its loop.
    std::thread lane([&] {
        for (int i = 0; i < 50; ++i)
            settings.setInboxVersion(i);
    });
    for (int i = 0; i < 50; ++i)
        settings.setLastPhoneBuild(i);
    // Both loops have to be finished before the values are read, and a std::thread that is still
    // joinable when destroyed ends the program.
    lane.join();
    EXPECT_EQ(settings.inboxVersion(), 49);
    EXPECT_EQ(settings.lastPhoneBuild(), 49);
}
