/*
 * Builds the receiver, preferences, offline guide, status bar and sound switch over a model with a
 * fake phone, drives them by clicks or model changes, and reads back texts, enabled states and
 * hidden flags. Phone work runs on the model's lane and widgets redraw a turn of the main loop
 * later, so a test settles the lane first, then calls redrawn(), then looks. A Gate blocks the
 * lane to keep a copy or check running as long as needed. Tests that change process-wide state
 * (palettes, resources, sounds, working folder) put it back at their end.
 */
#include "app/looks/brand.h"
#include "app/looks/dark.h"
#include "app/looks/elided_label.h"
#include "app/looks/palette.h"
#include "app/looks/switch.h"
#include "app/panels/offline.h"
#include "app/panels/options.h"
#include "app/panels/receiver.h"
#include "app/panels/sound_switch.h"
#include "app/panels/status_bar.h"
#include "model/drop_sounds.h"
#include "model/model.h"
#include "model/settings.h"
#include "phone/bundle.h"
#include "phone/job.h"
#include "phone/transfer_error.h"
#include "shares/installer.h"
#include "tests/model/fakes.h"
#include "tests/support/test_support.h"
#include "transfer/copier.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QTranslator>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace ferrily::test {
namespace {

// Redraws wait for the next turn of the event loop.
void redrawn() {
    settleMain();
}

// A latch between the test's thread and the lane: hold() blocks until open() is called. It never
// closes again, so once opened it lets later holds through at once, and a test that must block the
// lane a second time needs a new Gate.
class Gate {
public:
    void hold() {
        std::unique_lock guard(lock_);
        // The predicate is checked before sleeping and after each wake, so an open() that came
        // first is not missed and a spurious wake does not let the lane through early.
        wake_.wait(guard, [this] { return open_; });
    }
    void open() {
        std::lock_guard guard(lock_);
        // Set under the lock, so that it cannot fall between a waiter's check of open_ and its
        // going to sleep, which would lose the wake.
        open_ = true;
        wake_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool open_ = false;
};

// A tooltip as it reads on screen, markup or not.
QString shownTip(const QString& tip) {
    // Rendering the markup undoes its escapes: a tip of "<qt>R&amp;D</qt>" reads "R&D". A tip that
    // is not markup goes in as plain text, so that its characters stay as they are.
    QTextDocument document;
    if (Qt::mightBeRichText(tip))
        document.setHtml(tip);
    else
        document.setPlainText(tip);
    return document.toPlainText();
}

// Resources holding the companion installer, as a distributor's build would.
class BundledInstaller {
public:
    // The file is written before the folder is announced, so the installer is already there for
    // whatever looks it up next. Declare this before the panel under test, so that it also
    // outlives the panel.
    BundledInstaller() {
        writeFile(folder.filePath(Installer::name()), "PK installer");
        Bundle::setResources(folder.path());
    }
    // The resources setting is static and would reach into later tests. It is reset here while the
    // folder still exists, since members are destroyed after this body.
    ~BundledInstaller() { Bundle::setResources(QString()); }
    // A copy's destructor would reset the shared setting while the first object still relied on
    // it.
    BundledInstaller(const BundledInstaller&) = delete;
    BundledInstaller& operator=(const BundledInstaller&) = delete;

private:
    QTemporaryDir folder;
};

// The common ground of the panel tests: a model with a fake phone and bus, and a gate to hold its
// lane. Panels are locals of each test, so they are destroyed before the model they refer to.
class Views : public ::testing::Test {
protected:
    // A test that stopped at a failed assertion may have left the lane blocked in hold(). Opening
    // here lets that work run out, as nobody would be left to do it later.
    ~Views() override { gate.open(); }

    Model& model() { return *rig.model; }

    // Queues a run whose body waits at the gate, so the model counts as copying until
    // finishCopy(). Connect a phone first, since the run takes the connection's session. The
    // ASSERT leaves only this helper when it fails; the calling test goes on.
    void startCopy() {
        model().runs().run(model().connection().session(), QStringLiteral("Sending 1 item"),
                           std::nullopt, {}, [this](Copier& copier) -> std::optional<QList<Item>> {
                               // The stop flag is read only after the gate opens. A Stop clicked
                               // while the copy is held therefore takes effect in finishCopy(),
                               // where the throw ends the run as a problem.
                               gate.hold();
                               // As the copy engine does between files.
                               if (copier.job().stopped())
                                   throw TransferError(
                                       QStringLiteral("Copy stopped. Completed files were kept."));
                               return std::nullopt;
                           });
        redrawn();
        ASSERT_FALSE(model().runs().jobs().isEmpty());
    }

    // Opens the gate for good and waits for the lane to run dry. It does not wait for the widgets,
    // so call redrawn() before reading them. A later startCopy() in the same test would not be
    // held.
    void finishCopy() {
        gate.open();
        settle(model().lane());
    }

    // A phone whose inbox folder holds the companion app's version marker.
    TestPhone* connectWithBuild(std::optional<int> build) {
        // The build is carried by the marker's name: 7 gives "DSV_7_1.txt". With nullopt the inbox
        // folder exists but holds no marker.
        return rig.connect([build](TestPhone& phone) {
            const Item download = phone.add(rootId, QStringLiteral("Download"), true);
            const Item inbox = phone.add(download.id, QStringLiteral("Ferrily"), true);
            if (build)
                phone.add(inbox.id, QStringLiteral("DSV_%1_1.txt").arg(*build), false, 8);
        });
    }

    // The check runs on the lane and the panels redraw a turn after the model changed, so both
    // waits are needed, in this order.
    void checkInbox() {
        model().receiving().checkInbox();
        settle(model().lane());
        redrawn();
    }

    Rig rig;
    Gate gate;
};

// Receiver panel

TEST_F(Views, ReceiverCheckLabelFollowsTheRequestThenTheFailure) {
    Receiver panel(model().connection(), model().runs(), model().receiving(), model().preferences(),
                   nullptr);
    EXPECT_EQ(panel.checkButton()->text(), QStringLiteral("Receive now"));
    // The flag is set by hand with no phone connected, so "Checking…" stays up until the test
    // clears the flag itself, with no check that could end first.
    model().receiving().setManualRequest(true);
    redrawn();
    EXPECT_EQ(panel.checkButton()->text(), QStringLiteral("Checking\u2026"));
    EXPECT_FALSE(panel.checkButton()->isEnabled());
    model().receiving().setManualRequest(false);
    redrawn();
    EXPECT_EQ(panel.checkButton()->text(), QStringLiteral("Receive now"));
    EXPECT_TRUE(panel.checkButton()->isEnabled());
}

// With no phone there is no check whose end would clear the request. A click that left the flag
// set would leave the button on "Checking…" and disabled, so the click must leave no request
// behind.
TEST_F(Views, ReceiverCheckWithoutAPhoneDoesNothing) {
    Receiver panel(model().connection(), model().runs(), model().receiving(), model().preferences(),
                   nullptr);
    ASSERT_TRUE(panel.checkButton()->isEnabled());
    panel.checkButton()->click();
    redrawn();
    EXPECT_FALSE(model().receiving().manualRequest());
    EXPECT_EQ(panel.checkButton()->text(), QStringLiteral("Receive now"));
}

TEST_F(Views, ReceiverCheckRunsAManualCheckUntilItCompletes) {
    connectWithBuild(7);
    Receiver panel(model().connection(), model().runs(), model().receiving(), model().preferences(),
                   nullptr);
    // The check queues behind this, so that its running state is seen before it can end.
    model().lane().post([this] { gate.hold(); });
    panel.checkButton()->click();
    // Read without waiting: the click itself sets the request and the checking state, while the
    // check is still queued behind the blocked lane.
    EXPECT_TRUE(model().receiving().manualRequest());
    EXPECT_TRUE(model().receiving().checking());
    redrawn();
    EXPECT_EQ(panel.checkButton()->text(), QStringLiteral("Checking\u2026"));
    EXPECT_FALSE(panel.checkButton()->isEnabled());

    // Opening frees the blocking task, then the queued check runs. Settling covers both, and the
    // end of the check is what clears the request.
    gate.open();
    settle(model().lane());
    redrawn();
    EXPECT_FALSE(model().receiving().manualRequest());
    EXPECT_EQ(panel.checkButton()->text(), QStringLiteral("Receive now"));
    EXPECT_TRUE(panel.checkButton()->isEnabled());
}

// The folder and the automatic switch do not touch the running copy, so they stay usable, while
// changing the folder and checking by hand wait for its end.
TEST_F(Views, ReceiverDuringACopyKeepsOnlyTheFolderAndTheSwitch) {
    rig.connect();
    Receiver panel(model().connection(), model().runs(), model().receiving(), model().preferences(),
                   nullptr);
    startCopy();
    EXPECT_FALSE(panel.changeButton()->isEnabled());
    EXPECT_FALSE(panel.checkButton()->isEnabled());
    EXPECT_TRUE(panel.folderButton()->isEnabled());
    EXPECT_TRUE(panel.autoSwitch()->isEnabled());

    // The switch still works and persists.
    panel.autoSwitch()->click();
    // The model says whether receiving is automatic and the settings store the opposite, so one
    // click gives autoReceive() false and paused() true.
    EXPECT_FALSE(model().receiving().autoReceive());
    EXPECT_TRUE(rig.settings.paused());
    finishCopy();
    redrawn();
    EXPECT_TRUE(panel.changeButton()->isEnabled());
    EXPECT_TRUE(panel.checkButton()->isEnabled());
}

TEST_F(Views, ReceiverShortensALongFolderInTheMiddleAndKeepsThePathInItsHelp) {
    const QString folder = rig.dir.filePath(
        QStringLiteral("A receiving folder whose name goes on and on well past the panel's room "
                       "for it, ending here"));
    ASSERT_TRUE(QDir().mkpath(folder));
    model().preferences().setDestination(folder);
    Receiver panel(model().connection(), model().runs(), model().receiving(), model().preferences(),
                   nullptr);
    // The panel is neither shown nor resized, so the text must already be shortened when the
    // constructor returns. The start and end of the name must survive around the ellipsis.
    const QString shown = panel.folderButton()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("A receiving"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("ending here"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(shownTip(panel.folderButton()->toolTip()), folder);
}

TEST_F(Views, ReceiverShortcutDoesNothingWhileTheButtonIsDisabled) {
    connectWithBuild(7);
    Receiver panel(model().connection(), model().runs(), model().receiving(), model().preferences(),
                   nullptr);
    // Qt delivers a shortcut only to the active window, so the panel has to be shown and active,
    // or the key press would prove nothing.
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    model().receiving().setManualRequest(true);
    redrawn();
    ASSERT_FALSE(panel.checkButton()->isEnabled());
    int clicks = 0;
    QObject::connect(panel.checkButton(), &QPushButton::clicked, &panel, [&clicks] { ++clicks; });
    // A button's shortcut clicks it a moment later, so give it that moment.
    QTest::keyClick(&panel, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    // Nothing is expected to happen, so a passing run waits out the whole 400 ms.
    EXPECT_FALSE(waitUntil([&clicks] { return clicks > 0; }, 400));

    model().receiving().setManualRequest(false);
    redrawn();
    // The same keys must work once the button is enabled. This shows that the silence above came
    // from the disabled button and not from a wrong key or an inactive window.
    QTest::keyClick(&panel, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&clicks] { return clicks > 0; }));
    // The accepted click may have queued a check on the connected phone; it has to end before the
    // panel and the model go.
    settle(model().lane());
}

TEST_F(Views, ReceiverOffersRetryAfterAFailedDeliveryAndRetryChecksByHand) {
    // A receiving folder that is gone fails the delivery of every share, which pauses receiving.
    model().preferences().setDestination(rig.dir.filePath(QStringLiteral("gone")));
    TestPhone* phone = rig.connect([](TestPhone& phone) {
        const Item download = phone.add(rootId, QStringLiteral("Download"), true);
        const Item inbox = phone.add(download.id, QStringLiteral("Ferrily"), true);
        phone.add(inbox.id, QStringLiteral("DSV_7_1.txt"), false, 8);
        // The one share in the inbox. Without it the check would have nothing to deliver, and the
        // missing folder would cause no failure.
        phone.add(inbox.id,
                  QStringLiteral("DS1_0123456789abcdef0123456789abcdef_0123456789abcdef01234567_"
                                 "a.jpg"),
                  false, 10);
    });
    ASSERT_NE(phone, nullptr);
    Receiver panel(model().connection(), model().runs(), model().receiving(), model().preferences(),
                   nullptr);
    checkInbox();
    ASSERT_TRUE(model().receiving().failedInbox()) << model().runs().notice().toStdString();
    EXPECT_EQ(panel.checkButton()->text(), QStringLiteral("Retry"));
    EXPECT_TRUE(panel.checkButton()->isEnabled());

    QList<bool> failed;
    // Notes the failure flag at each change of the model. The retry clears the flag and then fails
    // again before settle() returns, so reading it only at the end would miss the moment it was
    // false.
    QObject::connect(&model(), &Model::changed, &panel,
                     [this, &failed] { failed.append(model().receiving().failedInbox()); });
    panel.checkButton()->click();
    EXPECT_TRUE(model().receiving().manualRequest());
    settle(model().lane());
    redrawn();
    // The manual check cleared the failure before it tried again (and failed again here).
    EXPECT_TRUE(failed.contains(false));
    EXPECT_FALSE(model().receiving().manualRequest());
    // The expected label is taken from the state the retry ended in, so the test checks that label
    // and model agree rather than how the second attempt went.
    EXPECT_EQ(panel.checkButton()->text(), model().receiving().failedInbox()
                                               ? QStringLiteral("Retry")
                                               : QStringLiteral("Receive now"));
}

// Preferences

struct InstallerCase {
    // One row of the table below: the build the phone reports (nullopt for no marker) and what the
    // preferences must then show. The name becomes part of the test's name.
    const char* name;
    std::optional<int> build;
    const char* button; // empty: no button
    bool note;
    const char* version;
};

// Stands apart from Views because each row makes its own rig, with the marker that row asks for.
class InstallerRows : public ::testing::TestWithParam<InstallerCase> {};

TEST_P(InstallerRows, ButtonNoteAndVersionFollowTheBuild) {
    const InstallerCase& row = GetParam();
    // Made before the panel, so that a missing installer cannot be why the button is hidden or
    // disabled; only the build differs between rows.
    const BundledInstaller bundled;
    Rig rig;
    rig.connect([&row](TestPhone& phone) {
        const Item download = phone.add(rootId, QStringLiteral("Download"), true);
        const Item inbox = phone.add(download.id, QStringLiteral("Ferrily"), true);
        if (row.build)
            phone.add(inbox.id, QStringLiteral("DSV_%1_1.txt").arg(*row.build), false, 8);
    });
    Model& model = *rig.model;
    model.receiving().checkInbox();
    settle(model.lane());
    // Confirms that the model read the marker before a widget is judged. For the row without a
    // build, both sides are nullopt.
    ASSERT_EQ(model.receiving().phoneBuild(), row.build);

    Options options(model.connection(), model.runs(), model.receiving(), model.preferences(),
                    nullptr);
    redrawn();
    auto* installer = options.findChild<QPushButton*>(QStringLiteral("installer"));
    auto* note = options.findChild<QLabel*>(QStringLiteral("installNote"));
    auto* version = options.findChild<QLabel*>(QStringLiteral("version"));
    ASSERT_NE(installer, nullptr);
    // The panel is never shown, so isVisible() would be false for all its children. isHidden()
    // tells whether the panel hid the button itself. An empty expected text has size 0 and so
    // stands for a hidden button.
    EXPECT_EQ(!installer->isHidden(), QString::fromUtf8(row.button).size() > 0);
    if (!installer->isHidden()) {
        EXPECT_EQ(installer->text(), QString::fromUtf8(row.button));
        EXPECT_TRUE(installer->isEnabled());
    }
    EXPECT_EQ(!note->isHidden(), row.note);
    EXPECT_EQ(version->text(), QString::fromUtf8(row.version));
}

INSTANTIATE_TEST_SUITE_P(
    Options, InstallerRows,
    ::testing::Values(
        InstallerCase{"NoBuildYet", std::nullopt, "Copy installer", true,
                      "Open Ferrily on your phone to check"},
        InstallerCase{"OldBuild", 5, "Copy installer", true, "Android 1.5 \u00B7 1.7 available"},
        InstallerCase{"BuildSix", 6, "Copy installer", true, "Android 1.6 \u00B7 1.7 available"},
        InstallerCase{"Current", 7, "", false, "Android 1.7 \u00B7 up to date"},
        InstallerCase{"Newer", 12, "", false, "Android build 12 \u00B7 newer than this computer"}),
    [](const ::testing::TestParamInfo<InstallerCase>& info) {
        // Gives readable names ending in "/OldBuild" instead of an index. GoogleTest accepts only
        // letters, digits and underscores here, and each name must be unique within the suite.
        return std::string(info.param.name);
    });

// The look is applied to the whole application, so both palettes are saved first and restored at
// the end; otherwise the tests that follow would run dark. Tooltips have a palette of their own,
// hence the second one.
TEST(DarkLook, TooltipsAreDarkLikeTheWindow) {
    const QPalette before = QApplication::palette();
    const QPalette tips = QToolTip::palette();
    applyDarkLook();
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), ink());
    EXPECT_LT(QToolTip::palette().color(QPalette::ToolTipBase).lightness(),
              QToolTip::palette().color(QPalette::ToolTipText).lightness());
    QApplication::setPalette(before);
    QToolTip::setPalette(tips);
}

TEST_F(Views, TheNoticeKeepsToThreeLinesWithTheWholeTextInItsTooltip) {
    StatusBar bar(model().connection(), model().runs(), nullptr);
    // The width decides where the lines break, so it is fixed before the bar is shown and laid
    // out.
    bar.resize(420, 200);
    bar.show();
    const QString word = QStringLiteral("Something long happened to a file on the phone. ");
    struct Case {
        const char* name;
        QString text;
        bool clamped;
    };
    // The sentence repeated twelve times, 575 characters, needs far more than three lines at this
    // width but can break at spaces. The 400 letters in a row have no space, so the label has to
    // break inside the word.
    const Case cases[] = {
        {"one line", QStringLiteral("1 file copied"), false},
        {"many lines", word.repeated(12).trimmed(), true},
        {"one unbroken name", QString(400, QLatin1Char('x')), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model().runs().setNotice(c.text);
        redrawn();
        ClampedLabel* notice = bar.notice();
        EXPECT_EQ(notice->clamped(), c.clamped);
        // The label puts its own line breaks into its text, so splitting gives the lines as drawn,
        // and each can be measured against the room inside the label.
        const QStringList lines = notice->text().split(u'\n');
        const QFontMetrics metrics(notice->font());
        if (c.clamped) {
            EXPECT_LE(lines.size(), 3);
            EXPECT_TRUE(notice->text().endsWith(QChar(0x2026)));
            for (const QString& line : lines)
                EXPECT_LE(metrics.horizontalAdvance(line), notice->contentsRect().width());
            EXPECT_EQ(shownTip(notice->toolTip()), c.text);
            // Three lines of the font plus 4 pixels of slack: the layout must not be asked for
            // room for the uncut text.
            EXPECT_LE(notice->heightForWidth(notice->width()), 3 * metrics.lineSpacing() + 4);
        } else {
            // A text that fits must pass through unaltered, with no tooltip repeating what is
            // already readable.
            EXPECT_EQ(notice->text(), c.text);
            EXPECT_TRUE(notice->toolTip().isEmpty());
        }
    }
}

TEST_F(Views, WithoutABundledInstallerCopyInstallerIsDisabledAndSaysWhy) {
    // Points the resources at the rig's folder, where this test puts no installer. A phone is
    // connected next, so the missing file is the only thing left to disable the button.
    Bundle::setResources(rig.dir.path());
    rig.connect();
    Options options(model().connection(), model().runs(), model().receiving(),
                    model().preferences(), nullptr);
    redrawn();
    auto* installer = options.findChild<QPushButton*>(QStringLiteral("installer"));
    ASSERT_NE(installer, nullptr);
    EXPECT_FALSE(installer->isHidden());
    EXPECT_FALSE(installer->isEnabled());
    EXPECT_EQ(shownTip(installer->toolTip()),
              QStringLiteral("This copy of Ferrily came without the Android installer."));
    Bundle::setResources(QString());
}

TEST_F(Views, OutsideFolderNamesShowLiterallyOnButtonsAndInTooltips) {
    // An ampersand between letters, one between spaces, and text that looks like markup: button
    // labels treat the first as a shortcut, and tooltips would render the last as bold.
    for (const QString& name :
         {QStringLiteral("R&D"), QStringLiteral("Tom & Jerry"), QStringLiteral("<b>bold")}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = rig.dir.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        model().preferences().setDestination(folder);
        Receiver receiver(model().connection(), model().runs(), model().receiving(),
                          model().preferences(), nullptr);
        Options options(model().connection(), model().runs(), model().receiving(),
                        model().preferences(), nullptr);
        redrawn();
        QList<QPushButton*> buttons{receiver.folderButton()};
        // The preferences' button is found by how its tooltip reads. If the path were not escaped,
        // the folder "<b>bold" would read as "bold", nothing would match, and the count below
        // would be 1.
        for (QPushButton* button : options.findChildren<QPushButton*>())
            if (shownTip(button->toolTip()) == folder)
                buttons << button;
        ASSERT_EQ(buttons.size(), 2) << "the receiver's and the preferences' folder buttons";
        for (QPushButton* button : buttons) {
            // What a button draws: "&&" is one ampersand; a lone one would be a shortcut.
            EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty());
            // For the folder "R&D" the label is stored as "R&&D", and undoing the doubling must
            // give back the name. Left single, the ampersand would vanish and make Alt+D a
            // shortcut.
            EXPECT_EQ(QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&")),
                      name);
            EXPECT_EQ(shownTip(button->toolTip()), folder);
        }
    }
}

// One panel lives through all the states, so the button has to follow the model's changes and not
// just the state at construction. The installer is bundled throughout, which leaves the phone and
// the copy as the only reasons for it to be disabled.
TEST_F(Views, InstallerButtonNeedsAPhoneAndNoCopy) {
    const BundledInstaller bundled;
    Options options(model().connection(), model().runs(), model().receiving(),
                    model().preferences(), nullptr);
    auto* installer = options.findChild<QPushButton*>(QStringLiteral("installer"));
    ASSERT_NE(installer, nullptr);
    EXPECT_FALSE(installer->isHidden());
    EXPECT_FALSE(installer->isEnabled()); // no phone
    EXPECT_EQ(options.findChild<QLabel*>(QStringLiteral("version"))->text(),
              QStringLiteral("Connect a phone to check its version"));

    rig.connect();
    redrawn();
    EXPECT_TRUE(installer->isEnabled());
    startCopy();
    EXPECT_FALSE(installer->isEnabled());
    finishCopy();
    redrawn();
    EXPECT_TRUE(installer->isEnabled());
}

// The two tone rows: picker and preview button.
struct ToneRow {
    QComboBox* picker;
    QPushButton* preview;
};

// Finds a row's two widgets by their accessible names, the preview's being built from the row's
// title. A widget that is not found stays null, so callers must check both before use.
ToneRow toneRow(Options& options, const QString& title) {
    ToneRow row{nullptr, nullptr};
    for (auto* picker : options.findChildren<QComboBox*>())
        if (picker->accessibleName() == title)
            row.picker = picker;
    for (auto* button : options.findChildren<QPushButton*>())
        if (button->accessibleName() == QStringLiteral("Play the sound for “%1”").arg(title))
            row.preview = button;
    return row;
}

TEST_F(Views, ToneRowsOfferTheirLabelsAndDisablePreviewWhenOff) {
    rig.settings.setArrivalTone(QStringLiteral("Off"));
    rig.settings.setConnectionTone(QStringLiteral("Trumpet")); // plays as the standard tone
    Options options(model().connection(), model().runs(), model().receiving(),
                    model().preferences(), nullptr);
    const ToneRow connection = toneRow(options, QStringLiteral("Phone connected"));
    const ToneRow arrival = toneRow(options, QStringLiteral("Files received"));
    ASSERT_NE(connection.picker, nullptr);
    ASSERT_NE(arrival.picker, nullptr);
    ASSERT_NE(connection.preview, nullptr);
    ASSERT_NE(arrival.preview, nullptr);

    const auto labels = [](QComboBox* picker) {
        QStringList texts;
        for (int i = 0; i < picker->count(); ++i)
            texts.append(picker->itemText(i));
        return texts;
    };
    // Both lists share one order: index 1 is the standard tone, labelled "Ping" for the connection
    // and "Pop" for arrivals, and index 2 is "Off". The choices below rely on these positions.
    EXPECT_EQ(labels(connection.picker),
              (QStringList{QStringLiteral("Fart"), QStringLiteral("Ping"), QStringLiteral("Off")}));
    EXPECT_EQ(labels(arrival.picker),
              (QStringList{QStringLiteral("Fart"), QStringLiteral("Pop"), QStringLiteral("Off")}));

    EXPECT_EQ(connection.picker->currentText(), QStringLiteral("Ping"));
    EXPECT_TRUE(connection.preview->isEnabled());
    EXPECT_EQ(arrival.picker->currentText(), QStringLiteral("Off"));
    EXPECT_FALSE(arrival.preview->isEnabled());

    // Choosing a tone stores its value, not its label.
    arrival.picker->setCurrentIndex(1);
    // Qt emits activated() only when the user picks an entry, not on setCurrentIndex(), so the
    // test emits it to stand in for the pick. Index 1 reads "Pop" but must be stored as
    // "Standard".
    emit arrival.picker->activated(1);
    EXPECT_EQ(rig.settings.arrivalTone(), QStringLiteral("Standard"));
    redrawn();
    EXPECT_TRUE(arrival.preview->isEnabled());
    connection.picker->setCurrentIndex(2);
    emit connection.picker->activated(2);
    EXPECT_EQ(rig.settings.connectionTone(), QStringLiteral("Off"));
    redrawn();
    EXPECT_FALSE(connection.preview->isEnabled());
}

TEST_F(Views, PreviewPlaysEvenWhenMuted) {
    // The sounds read the standard store; point it at this test's file.
    Settings::standard().useFile(rig.dir.filePath(QStringLiteral("standard.ini")));
    // Mute goes into the store the sounds read, while the tone is set in both stores, since the
    // panel reads the rig's.
    Settings::standard().setMute(true);
    Settings::standard().setConnectionTone(QStringLiteral("Standard"));
    FakeOutput output;
    DropSounds::install(&output);
    rig.settings.setConnectionTone(QStringLiteral("Standard"));
    Options options(model().connection(), model().runs(), model().receiving(),
                    model().preferences(), nullptr);
    redrawn();
    const ToneRow connection = toneRow(options, QStringLiteral("Phone connected"));
    ASSERT_NE(connection.preview, nullptr);
    connection.preview->click();
    // The output is a local of this test, so it is taken out again before it goes out of scope.
    // What it recorded stays readable for the check below.
    DropSounds::install(nullptr);
    Settings::standard().useFile(QString());
    EXPECT_TRUE(
        output.events.contains(FakeOutput::Event{QStringLiteral("Ping"), QStringLiteral("play")}));
}

TEST_F(Views, UseDownloadsIsOffAtDownloadsAndTheFolderRowOffDuringACopy) {
    const QString elsewhere = rig.dir.filePath(QStringLiteral("Inbox"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // Starts at the downloads folder, where there is nothing to return to, so the button must
    // begin disabled and come alive only once another folder is set.
    model().preferences().setDestination(Preferences::downloads());
    Options options(model().connection(), model().runs(), model().receiving(),
                    model().preferences(), nullptr);
    QPushButton* downloads = nullptr;
    QPushButton* change = nullptr;
    for (auto* button : options.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Use Downloads"))
            downloads = button;
        if (button->text() == QStringLiteral("Change\u2026"))
            change = button;
    }
    ASSERT_NE(downloads, nullptr);
    ASSERT_NE(change, nullptr);
    auto* folder = options.findChild<QPushButton*>(QStringLiteral("folder"));
    EXPECT_FALSE(downloads->isEnabled());

    model().preferences().setDestination(elsewhere);
    redrawn();
    EXPECT_TRUE(downloads->isEnabled());
    // The button shows the last folder of the path, not the whole path.
    EXPECT_EQ(folder->text(), QStringLiteral("Inbox"));

    rig.connect();
    startCopy();
    EXPECT_FALSE(downloads->isEnabled());
    EXPECT_FALSE(change->isEnabled());
    EXPECT_FALSE(folder->isEnabled());
    finishCopy();
    redrawn();
    EXPECT_TRUE(change->isEnabled());

    downloads->click();
    // The click has to change the folder in use and the stored one alike, or the choice would be
    // lost at the next start.
    EXPECT_EQ(model().preferences().destination(), Preferences::downloads());
    EXPECT_EQ(rig.settings.receiveFolder(), Preferences::downloads());
}

TEST_F(Views, WindowAndRecoveryTogglesShowTheirSettingsInverted) {
    rig.settings.setQuietWindow(true);
    Options options(model().connection(), model().runs(), model().receiving(),
                    model().preferences(), nullptr);
    QCheckBox* show = nullptr;
    QCheckBox* recovery = nullptr;
    for (auto* box : options.findChildren<QCheckBox*>()) {
        if (box->text() == QStringLiteral("Show this window when a phone connects"))
            show = box;
        if (box->text() ==
            QStringLiteral("Reconnect USB if your file manager’s phone service blocks access"))
            recovery = box;
    }
    ASSERT_NE(show, nullptr);
    ASSERT_NE(recovery, nullptr);
    // The box asks whether to show the window and the setting says to keep quiet, so a stored true
    // reads as unchecked. Recovery is stored as a "disable" flag that this test leaves unset, so
    // its box starts checked.
    EXPECT_FALSE(show->isChecked());
    EXPECT_TRUE(recovery->isChecked());
    // One click each way: the first box becomes checked and quietWindow() false, the second
    // unchecked and disableRecovery() true.
    show->click();
    recovery->click();
    EXPECT_FALSE(rig.settings.quietWindow());
    EXPECT_TRUE(rig.settings.disableRecovery());
}

// Every text twice as long, as a longer language's would be.
class LongWords : public QTranslator {
public:
    // A QTranslator with no file loaded reports itself as empty; this one computes its texts, so
    // it has to say otherwise.
    bool isEmpty() const override { return false; }
    // "Done" becomes "Done Done". Context and count are ignored, so each text looked up while this
    // is installed is doubled.
    QString translate(const char*, const char* source, const char*, int) const override {
        const QString text = QString::fromUtf8(source);
        return text + u' ' + text;
    }
};

// The switches' titles do not wrap: a longer language widens the sheet rather than cutting them.
TEST_F(Views, PreferencesWidenForLongerSwitchTitles) {
    LongWords longer;
    // Installed before the panel is built, because the panel looks its texts up then. It applies
    // to the whole application and is removed as soon as the sheet is on screen.
    QCoreApplication::installTranslator(&longer);
    QDialog sheet;
    auto* layout = new QVBoxLayout(&sheet);
    // Makes the dialog take the size its layout asks for, so longer titles can widen it. With a
    // size of its own it could squeeze the titles instead.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* options = new Options(model().connection(), model().runs(), model().receiving(),
                                model().preferences(), &sheet);
    layout->addWidget(options);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QCoreApplication::removeTranslator(&longer);
    const QList<QCheckBox*> boxes = options->findChildren<QCheckBox*>();
    ASSERT_FALSE(boxes.isEmpty());
    // A box narrower than its size hint would have its title cut off.
    for (const QCheckBox* box : boxes)
        EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
    EXPECT_GE(options->width(), 470);
}

// Offscreen there is no tray, so the note under the switches must not promise one.
TEST_F(Views, TheClosingNoteOnlyPromisesATrayThatExists) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    Options options(model().connection(), model().runs(), model().receiving(),
                    model().preferences(), nullptr);
    auto* note = options.findChild<QLabel*>(QStringLiteral("closingNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Reconnecting can interrupt an import in your file "
                                           "manager or photo app. Closing this window quits "
                                           "Ferrily. Quitting stops transfers."));
    EXPECT_FALSE(note->text().contains(QStringLiteral("tray")));
}

TEST_F(Views, TheNotificationToggleShowsQuietNotificationsInverted) {
    rig.settings.setQuietNotifications(true);
    Options options(model().connection(), model().runs(), model().receiving(),
                    model().preferences(), nullptr);
    auto* notify = options.findChild<QCheckBox*>(QStringLiteral("notifications"));
    ASSERT_NE(notify, nullptr);
    EXPECT_EQ(notify->text(), QStringLiteral("Notify when files arrive or a long copy ends"));
    EXPECT_FALSE(notify->isChecked());
    notify->click();
    EXPECT_FALSE(rig.settings.quietNotifications());
    notify->click();
    EXPECT_TRUE(rig.settings.quietNotifications());
}

TEST_F(Views, DoneClosesThePreferences) {
    // Marks the preferences as open first, so that the click has something to close.
    model().preferences().setOptions(true);
    Options options(model().connection(), model().runs(), model().receiving(),
                    model().preferences(), nullptr);
    options.findChild<QPushButton*>(QStringLiteral("done"))->click();
    EXPECT_FALSE(model().preferences().options());
}

TEST_F(Views, SoundSwitchTogglesMuteAndSaysSo) {
    SoundSwitch sound(model().settings(), nullptr);
    EXPECT_EQ(sound.text(), QStringLiteral("Sound on"));
    EXPECT_EQ(sound.accessibleName(), QStringLiteral("Transfer sounds"));
    // A screen reader hears a switch and its state, not a description to parse.
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(&sound);
    ASSERT_NE(heard, nullptr);
    EXPECT_TRUE(heard->state().checkable);
    EXPECT_TRUE(heard->state().checked);
    EXPECT_TRUE(sound.accessibleDescription().isEmpty());
    sound.click();
    // The click writes the setting at once, while the label follows on the redraw, so the texts
    // are read only after waiting.
    EXPECT_TRUE(rig.settings.mute());
    redrawn();
    EXPECT_EQ(sound.text(), QStringLiteral("Sound off"));
    EXPECT_FALSE(sound.isChecked());
    EXPECT_FALSE(heard->state().checked);

    // A change made elsewhere (the tray menu) shows here too.
    rig.settings.setMute(false);
    redrawn();
    EXPECT_EQ(sound.text(), QStringLiteral("Sound on"));
    EXPECT_TRUE(sound.isChecked());
}

// Offline guide

TEST_F(Views, OfflineTitleAndHintFollowTheConnectionState) {
    Offline guide(model().connection(), nullptr);
    // Collects the labels anew on each call, so the same lambda reads the guide before and after
    // the state changes.
    const auto texts = [&guide] {
        QStringList shown;
        for (const QLabel* label : guide.findChildren<QLabel*>())
            shown.append(label->text());
        return shown;
    };
    EXPECT_TRUE(texts().contains(QStringLiteral("Connect your Android phone")));
    EXPECT_TRUE(
        texts().contains(QStringLiteral("Connect your unlocked phone with a USB-C data cable.")));

    // The second device shares the first one's product and vendor and differs in its registry
    // number, so two phones of the same model must still count as two.
    rig.bus.attach({pixel, USBLink{pixel.registry + 1, pixel.product, pixel.vendor, true}});
    model().connection().poll();
    redrawn();
    EXPECT_TRUE(texts().contains(QStringLiteral("Multiple phones")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Leave just one phone connected.")));
    EXPECT_FALSE(texts().contains(QStringLiteral("Connect your Android phone")));
}

TEST_F(Views, OfflineLongHintWrapsInsideItsWidth) {
    Offline guide(model().connection(), nullptr);
    // The window is wider than the 470 pixels checked below, so the limit must come from the hint
    // itself and not from a lack of room.
    guide.resize(700, 800);
    guide.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&guide));
    QLabel* hint = nullptr;
    // The label is found by its present text and the pointer is kept, since the text will have
    // changed by the time its height is compared.
    for (QLabel* label : guide.findChildren<QLabel*>())
        if (label->text() == model().connection().hint())
            hint = label;
    ASSERT_NE(hint, nullptr);
    const int oneLine = hint->height();
    // A failure text is shown whole as the hint.
    rig.bus.attach({pixel});
    // The answer must be in place before poll(), which notices the phone and starts the attempt
    // that fails with this text.
    rig.opener.answer(FakeOpener::fails(
        QStringLiteral("Unlock your phone to show internal storage. Ferrily will retry. This "
                       "sentence is long enough to need a second and even a third line here.")));
    model().connection().poll();
    settle(model().lane());
    redrawn();
    // The new text also needs a fresh layout; the height still has to catch up before it is
    // measured.
    QApplication::processEvents();
    EXPECT_LE(hint->width(), 470);
    EXPECT_GT(hint->height(), oneLine);
    EXPECT_TRUE(hint->wordWrap());
}

// Status bar

TEST_F(Views, StatusBarShowsTheTransferThenTheNoticeWithItsAction) {
    rig.connect();
    StatusBar bar(model().connection(), model().runs(), nullptr);
    EXPECT_TRUE(bar.isHidden()); // nothing to show

    startCopy();
    EXPECT_FALSE(bar.isHidden());
    EXPECT_FALSE(bar.transferRow()->isHidden());
    EXPECT_TRUE(bar.noticeRow()->isHidden());
    bar.stopButton()->click();
    // Stop marks the job at once, but the run is still held at the gate. It ends only in
    // finishCopy(), where the body sees the mark and throws.
    EXPECT_TRUE(model().runs().jobs().constFirst()->stopped());
    finishCopy();
    redrawn();

    // The stopped run ends with a problem notice; a connected phone offers Reconnect.
    ASSERT_FALSE(model().runs().notice().isEmpty());
    ASSERT_TRUE(model().runs().problem());
    EXPECT_TRUE(bar.transferRow()->isHidden());
    EXPECT_FALSE(bar.noticeRow()->isHidden());
    EXPECT_FALSE(bar.reconnectButton()->isHidden());
    // No folder was given to this run, so there is nothing saved to show, and Reconnect is the one
    // action offered.
    EXPECT_TRUE(bar.showButton()->isHidden());

    bar.findChild<QPushButton*>(QStringLiteral("dismiss"))->click();
    EXPECT_TRUE(model().runs().notice().isEmpty());
    redrawn();
    EXPECT_TRUE(bar.isHidden());
}

TEST_F(Views, StatusBarOffersReconnectOnlyWithAPhoneAttached) {
    StatusBar bar(model().connection(), model().runs(), nullptr);
    model().runs().setNotice(QStringLiteral("Something went wrong."));
    model().runs().setProblem(true);
    redrawn();
    ASSERT_FALSE(bar.noticeRow()->isHidden());
    EXPECT_TRUE(bar.reconnectButton()->isHidden()) << "no phone to reconnect";

    rig.connect();
    // Notice and problem are set again after connecting, so the second half does not depend on
    // whether they outlived the connection's change.
    model().runs().setNotice(QStringLiteral("Something went wrong."));
    model().runs().setProblem(true);
    redrawn();
    ASSERT_FALSE(bar.noticeRow()->isHidden());
    EXPECT_FALSE(bar.reconnectButton()->isHidden());
}

// The percentage never claims more than has arrived: 99.6 % is "99%", and only all is "100%".
TEST_F(Views, StatusBarPercentageIsCutNotRounded) {
    rig.connect();
    StatusBar bar(model().connection(), model().runs(), nullptr);
    const struct {
        quint64 done;
        QString shown;
    } rows[] = {
        {0, QStringLiteral("0%")},    {9, QStringLiteral("0%")},    {505, QStringLiteral("50%")},
        {996, QStringLiteral("99%")}, {999, QStringLiteral("99%")}, {1000, QStringLiteral("100%")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.done);
        // A new gate for each row, because an opened one no longer holds. The run refers to it, so
        // it must live until the lane has settled at the end of the loop.
        Gate held;
        model().runs().run(model().connection().session(), QStringLiteral("Sending 1 item"),
                           std::nullopt, {},
                           [&held, done = row.done](Copier& copier) -> std::optional<QList<Item>> {
                               // Reports a position and keeps it there: 505 of 1000 is 50.5 %, to
                               // be shown as "50%", and 996 is 99.6 %, to be shown as "99%".
                               copier.job().begin(QStringLiteral("a.bin"), done, 1000);
                               held.hold();
                               return std::nullopt;
                           });
        // The position is reported on the lane, so the test waits for the model to know it before
        // it lets the bar redraw.
        ASSERT_TRUE(waitUntil([&] { return model().runs().fraction().has_value(); }));
        redrawn();
        QStringList shown;
        for (const QLabel* label : bar.transferRow()->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().endsWith(u'%'))
                shown.append(label->text());
        }
        // Comparing the whole list also checks that exactly one visible label shows a percentage.
        EXPECT_EQ(shown, QStringList{row.shown});
        held.open();
        settle(model().lane());
    }
}

TEST_F(Views, StatusBarOffersShowInFolderAfterASave) {
    rig.connect();
    StatusBar bar(model().connection(), model().runs(), nullptr);
    const QString saved = rig.dir.filePath(QStringLiteral("Saved"));
    // The run copies nothing. The folder passed here, where startCopy() passes nullopt, is what
    // becomes lastSave() and brings up the Show button. With no problem, Reconnect stays hidden
    // although a phone is attached.
    model().runs().run(model().connection().session(), QStringLiteral("Saving 1 item"), saved, {},
                       [](Copier&) -> std::optional<QList<Item>> { return std::nullopt; });
    settle(model().lane());
    redrawn();
    ASSERT_EQ(model().runs().lastSave(), saved);
    ASSERT_FALSE(model().runs().problem());
    ASSERT_FALSE(model().runs().notice().isEmpty());
    EXPECT_FALSE(bar.noticeRow()->isHidden());
    EXPECT_FALSE(bar.showButton()->isHidden());
    EXPECT_TRUE(bar.reconnectButton()->isHidden());
}

// Brand

TEST(Brand, ImagesComeFromTheResourcesThenTheBrandFolderThenNothing) {
    QTemporaryDir resources;
    QTemporaryDir work;
    ASSERT_TRUE(resources.isValid() && work.isValid());
    Bundle::setResources(resources.path());
    // The fallback folder is looked up from the working folder, which belongs to the whole
    // process, so the old one is kept for the end.
    const QString before = QDir::currentPath();
    QDir::setCurrent(work.path());

    // Neither: a 1 × 1 clear image.
    QPixmap none = Brand::load(QStringLiteral("Drop"));
    EXPECT_EQ(none.size(), QSize(1, 1));
    EXPECT_EQ(none.toImage().pixelColor(0, 0).alpha(), 0);

    // Only the working folder's Brand/Drop.png.
    QImage local(7, 5, QImage::Format_ARGB32);
    // The test images differ in size, 7 × 5 here and 3 × 3 in the resources, so the size alone
    // tells which file was loaded.
    local.fill(Qt::red);
    ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("Brand")));
    ASSERT_TRUE(local.save(work.filePath(QStringLiteral("Brand/Drop.png"))));
    EXPECT_EQ(Brand::load(QStringLiteral("Drop")).size(), QSize(7, 5));

    // The bundle's own wins.
    QImage bundled(3, 3, QImage::Format_ARGB32);
    bundled.fill(Qt::blue);
    ASSERT_TRUE(bundled.save(resources.filePath(QStringLiteral("Drop.png"))));
    // The file in the working folder still exists, so this checks the order of preference. It also
    // shows that the earlier 7 × 5 result is not kept for the same name.
    EXPECT_EQ(Brand::load(QStringLiteral("Drop")).size(), QSize(3, 3));

    // Leaves the temporary folder before it is deleted at the end of the scope, so that later
    // tests do not run in a folder that is gone.
    QDir::setCurrent(before);
    Bundle::setResources(QString());
}

} // namespace
} // namespace ferrily::test
