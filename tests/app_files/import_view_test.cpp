// The photo import in the window: the sidebar's offer and the dialog, on real widgets with the
// in-memory phone.
#include "app/panels/import_dialog.h"
#include "app/panels/side.h"
#include "phone/job.h"
#include "tests/app_files/view_fixture.h"
#include "transfer/byte_count.h"
#include "transfer/import_record.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace ferrily::test {
namespace {

// Runs an import from the offer to the finished files, then checks how the folder preference
// changes the count. The constructor fills the phone held by next, so extra files must also be
// added before plugIn() connects it. Widgets and model share the fixture's settings, which is how
// a ticked box or an edited field reaches the import. The sidebar exists after build(), and
// offer() and dialog() search its child tree, so they need build() first; the preference test
// works without it.
class ImportViewTest : public ViewTest {
protected:
    ImportViewTest()
        : pictures(folder(QStringLiteral("Pictures"))) {
        settings.setImportFolder(pictures);
        ImportRecord::useFolder(folder(QStringLiteral("records")));
        const quint32 dcim = next->addFolder(QStringLiteral("DCIM"));
        camera = next->addFolder(QStringLiteral("Camera"), dcim);
        // The two pictures have different sizes and dates 40 days apart, so that totals, date
        // range and month folders can be told apart. The text file sits beside them to show that
        // the count skips it: three files, two offered.
        next->addFile(QStringLiteral("IMG_1.jpg"), QByteArray(1000, 'a'), camera,
                      phoneTime(1772366400));
        next->addFile(QStringLiteral("IMG_2.jpg"), QByteArray(2000, 'b'), camera,
                      phoneTime(1772366400 + 40 * 86400));
        next->addFile(QStringLiteral("notes.txt"), "not a photo", camera);
    }
    // The record folder is set on the class, not on an object, so it would outlast this fixture
    // and reach later tests in the same process.
    ~ImportViewTest() override { ImportRecord::useFolder({}); }

    ImportOffer* offer() const { return side->findChild<ImportOffer*>(); }
    void build() {
        side = std::make_unique<Side>(model().connection(), model().browsing(), model().runs(),
                                      model().preferences());
        side->addBelowCard(new ImportOffer(model(), side.get()));
        side->resize(226, 800);
        side->show();
        settle();
    }
    ImportDialog* dialog() const { return side->findChild<ImportDialog*>(); }
    // EXPECT_NE does not stop the test, so a missing label is reported by name and an empty text
    // is returned instead of following a null pointer.
    QString text(QWidget* in, const char* name) const {
        auto* label = in->findChild<QLabel*>(QLatin1String(name));
        EXPECT_NE(label, nullptr) << name;
        return label ? label->text() : QString();
    }

    QString pictures;
    quint32 camera = 0;
    // Destroyed before the base fixture's members, as derived members go first, so the widgets
    // never outlive what the base holds for them.
    std::unique_ptr<Side> side;
};

// Without browsing anywhere, the count shows once the phone is connected, and is gone after the
// import; the notice tells the outcome.
TEST_F(ImportViewTest, TheSidebarOffersWhatIsNewAndTheDialogImportsIt) {
    build();
    ASSERT_NE(offer(), nullptr);
    EXPECT_TRUE(offer()->isHidden()) << "no phone yet";
    plugIn();
    settle();
    // Only the connection's own listing ran: this phone has no Download folder, so the root's.
    EXPECT_EQ(model().browsing().path().size(), 1);
    EXPECT_FALSE(offer()->isHidden());
    EXPECT_EQ(offer()->text(), QStringLiteral("Import 2 new photos and videos…"));

    QTest::mouseClick(offer(), Qt::LeftButton);
    settle();
    ImportDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    // 3000 is 1000 + 2000 bytes; notes.txt adds nothing to the count or the size.
    EXPECT_EQ(text(shown, "summary"),
              QStringLiteral("2 new photos and videos") + separator + byteCount(3000));
    const QLocale locale;
    // The expected dates use the default locale's short format and local time, so the check holds
    // on machines with other regional settings.
    EXPECT_EQ(
        text(shown, "dates"),
        QStringLiteral("Taken from %1 to %2")
            .arg(locale.toString(QDateTime::fromSecsSinceEpoch(1772366400).date(),
                                 QLocale::ShortFormat),
                 locale.toString(QDateTime::fromSecsSinceEpoch(1772366400 + 40 * 86400).date(),
                                 QLocale::ShortFormat)));
    EXPECT_EQ(shownTip(shown->findChild<QPushButton*>(QStringLiteral("folder"))->toolTip()),
              QDir::toNativeSeparators(pictures));
    // This phone has just DCIM, yet the line names the three default folders: it shows the
    // setting, not what was found.
    EXPECT_TRUE(text(shown, "sources").startsWith(QStringLiteral("From DCIM, Pictures, Movies ")));
    auto* months = shown->findChild<QCheckBox*>(QStringLiteral("byMonth"));
    EXPECT_FALSE(months->isChecked());
    // The tick is stored at once, before the import starts, and decides the month path checked
    // below.
    months->click();
    EXPECT_TRUE(settings.importByMonth());

    shown->findChild<QPushButton*>(QStringLiteral("import"))->click();
    settle();
    // findChild() also returns hidden dialogs, so null means the dialog was destroyed, not merely
    // closed.
    EXPECT_EQ(dialog(), nullptr) << "the dialog closes once the import starts";
    // The progress line counts items and bytes.
    const QString title = QStringLiteral("Importing from ") + model().connection().info()->name;
    // The moment the second file begins: IMG_1.jpg's 1000 bytes are done out of 3000, and
    // IMG_2.jpg is the item in hand.
    EXPECT_TRUE(transfers.contains(title + separator + QStringLiteral("2 of 2") + separator +
                                   byteCount(1000) + QStringLiteral(" of ") + byteCount(3000) +
                                   separator + QStringLiteral("IMG_2.jpg")))
        << transfers.join(u'\n').toStdString();
    EXPECT_FALSE(model().runs().problem()) << model().runs().notice().toStdString();
    EXPECT_EQ(model().runs().notice(), QStringLiteral("2 photos and videos imported") + separator +
                                           byteCount(3000) + separator +
                                           QStringLiteral("Pictures"));
    // The time is noon UTC on 1 March 2026, which gives "2026/2026-03", a year folder with a month
    // folder inside.
    const QString march = QDateTime::fromSecsSinceEpoch(1772366400)
                              .toLocalTime()
                              .toString(QStringLiteral("yyyy/yyyy-MM"));
    EXPECT_TRUE(QFileInfo::exists(pictures + u'/' + march + QStringLiteral("/IMG_1.jpg")));
    EXPECT_TRUE(offer()->isHidden());

    // Nothing new: the menu's way in says so rather than open an empty dialog.
    ImportDialog::offer(model(), side.get());
    settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(model().runs().notice(),
              QStringLiteral("No new photos or videos on ") + model().connection().info()->name);
}

// The preferences' folders to look in: shown as the defaults until changed, and a change counts
// again at once.
TEST_F(ImportViewTest, TheFoldersToLookInAreAPreference) {
    const quint32 shots = next->addFolder(QStringLiteral("Pictures"));
    next->addFile(QStringLiteral("Shot.png"), QByteArray(500, 'c'), shots);
    plugIn();
    settle();
    // Two pictures under DCIM and one in the root's Pictures folder.
    EXPECT_EQ(model().importing().count(), 3);
    // The widget gets the settings and not the model, so the new counts below show that the model
    // follows the stored setting.
    ImportSources sources(settings, nullptr);
    auto* field = sources.findChild<QLineEdit*>(QStringLiteral("sourcesField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("DCIM, Pictures, Movies"));
    field->setText(QStringLiteral(" Pictures ,, DCIM/Camera/ "));
    // setText() does not emit editingFinished(), so the test sends the signal that leaving the
    // field or pressing Return would.
    emit field->editingFinished();
    settle();
    // Splitting at the commas gives " Pictures ", an empty part and " DCIM/Camera/ ". Spaces are
    // trimmed and the empty part is dropped, but the trailing slash is kept as typed.
    EXPECT_EQ(settings.importSources(),
              (QStringList{QStringLiteral("Pictures"), QStringLiteral("DCIM/Camera/")}));
    // Still 1 + 2: the path with its trailing slash finds the camera's two pictures.
    EXPECT_EQ(model().importing().count(), 3);
    field->setText(QStringLiteral("Pictures"));
    emit field->editingFinished();
    settle();
    // Without DCIM just Shot.png is left, which proves a recount, as the previous edit left the
    // total at 3.
    EXPECT_EQ(model().importing().count(), 1);
    EXPECT_EQ(model().importing().sources(), QStringList{QStringLiteral("Pictures")});
}

} // namespace
} // namespace ferrily::test
