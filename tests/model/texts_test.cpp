// What the core says, as a user reads it: the platform's words in English, and the German
// catalogue over the same paths.
#include "phone/file_error.h"
#include "phone/interface_busy.h"
#include "phone/job.h"
#include "phone/sentences.h"
#include "phone/words.h"
#include "shares/inbox.h"
#include "tests/model/runs_fixture.h"
#include "transfer/byte_count.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

using namespace ferrily;
using namespace ferrily::test;

namespace {

// The design's words for the platform it was first written for, which no Linux user should read.
void expectLinuxWords(const QStringList& texts) {
    // Word boundaries let a longer word such as Machine pass. The terms in the list below are
    // matched as plain substrings, and both kinds of match are case-sensitive.
    static const QRegularExpression mac(QStringLiteral("\\bMac\\b"));
    const QStringList foreign{QStringLiteral("Finder"),
                              QStringLiteral("menu bar"),
                              QStringLiteral("⌘"),
                              QStringLiteral("Preview"),
                              QStringLiteral("Photos"),
                              QStringLiteral("Image Capture"),
                              QStringLiteral("camera service")};
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains(mac)) << text.toStdString();
        for (const QString& word : foreign)
            EXPECT_FALSE(text.contains(word)) << text.toStdString();
    }
}

// Every text the vocabulary gives, in each of its forms.
QStringList vocabulary() {
    // The holders differ in their last flag, so the busy text is built for both kinds of process.
    const Holder service{77, QStringLiteral("gvfsd-mtp"), true};
    const Holder other{4321, QStringLiteral("phone-backup"), false};
    // The list is kept by hand: a new function in words is only checked once it is added here.
    QStringList texts{
        words::thisComputer(),   words::onThisComputer(),   words::toThisComputer(),
        words::fileManager(),    words::fromFileManager(),  words::toFileManager(),
        words::showInFolder(),   words::saveToComputer(),   words::receiveOnComputer(),
        words::dragHint(),       words::dragBetween(),      words::shortcut(QStringLiteral("R")),
        words::recoveryOption(), words::recoveryNote(true), words::recoveryNote(false)};
    // Each camera value gives three texts, without a holder and with each of the two, so the loop
    // adds six to the fifteen above.
    for (bool camera : {true, false}) {
        texts << InterfaceBusy(camera).description() << InterfaceBusy(camera, service).description()
              << InterfaceBusy(camera, other).description();
    }
    return texts;
}

class Texts : public RunsFixture {
protected:
    Texts() {
        // Collecting on each change also catches texts that are replaced again before settle()
        // returns, which a look at the model afterwards would miss. Repeated and empty texts stay
        // in the list, as the checks only search it.
        QObject::connect(&model(), &Model::changed, &model(), [this] {
            seen << model().connection().status() << model().connection().hint()
                 << model().runs().notice();
        });
    }

    // Drags item out onto a file that is already there; answers the completion's text.
    QString dragOntoExisting(const Item& item) {
        const QString target = folder(QStringLiteral("Out")) + QLatin1Char('/') + item.name;
        writeFile(target, "kept");
        QString said;
        // The callback writes to a local by reference, so settle() has to run it before this
        // function returns. If it never ran, the answer would stay empty and the caller's
        // comparison would fail.
        model().runs().promise({item}, {target}, Runs::Landing::target,
                               model().connection().session(),
                               [&](const std::exception_ptr& error) { said = describe(error); });
        settle();
        // The refusal must also leave the file alone: the old content shows that nothing was
        // written over it.
        EXPECT_EQ(readFile(target), QByteArray("kept"));
        return said;
    }

    // Every status, hint and notice the model published while the test ran.
    QStringList seen;
};

// The German core catalogue and number format, for the time of one test.
class GermanTexts : public Texts {
protected:
    // The default locale is read here, before the body replaces it, so that the destructor can put
    // it back.
    GermanTexts()
        : saved_(QLocale()) {
        // The result is only stored, because the fatal ASSERT macros cannot be used in a
        // constructor. Each test therefore asserts loaded_ first; without the catalogue the texts
        // would stay English and each comparison would fail separately.
        loaded_ = german_.load(QStringLiteral(":/i18n/ferrily_core_de.qm"));
        QCoreApplication::installTranslator(&german_);
        // The catalogue translates the sentences, while the default locale formats numbers, such
        // as the comma in \"1,1 MB\". The tests need both.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Translator and default locale belong to the whole process. Left in place, they would turn
    // the texts of later tests German.
    ~GermanTexts() override {
        QCoreApplication::removeTranslator(&german_);
        QLocale::setDefault(saved_);
    }

    bool loaded_ = false;

private:
    QTranslator german_;
    QLocale saved_;
};

} // namespace

TEST(PlatformWords, TheVocabularyNamesLinuxThings) {
    expectLinuxWords(vocabulary());
}

TEST_F(Texts, ConnectingCopyingAndFailingSayNothingOfAnotherPlatform) {
    const QList<Item> items = downloadFiles({{QStringLiteral("a.jpg"), "abc"}});
    // The stage is what logic compares; the status is only its text.
    EXPECT_EQ(model().connection().stage(), Connection::Stage::waiting);
    // Two links at once lead to the multiple stage. The status it publishes is looked up in seen
    // at the end of the test.
    bus.attach({USBLink{1, 0x4ee1, 0x18d1, true}, USBLink{2, 0x4ee2, 0x18d1, true}});
    model().connection().poll();
    settle();
    EXPECT_EQ(model().connection().stage(), Connection::Stage::multiple);
    // A single link whose last flag is false gives noFiles, yet the status reads \"USB
    // connected\". The text alone does not tell that files are out of reach.
    bus.attach({USBLink{3, 0x6860, 0x04e8, false}});
    model().connection().poll();
    settle();
    EXPECT_EQ(model().connection().stage(), Connection::Stage::noFiles);
    EXPECT_EQ(model().connection().status(), QStringLiteral("USB connected"));
    plugIn();
    EXPECT_EQ(model().connection().stage(), Connection::Stage::connected);
    select(items);

    // The panel's answer has to be queued before chooseSave() asks for a folder. The later
    // saveSelection() gets no answer of its own.
    panels->folders.push_back(folder(QStringLiteral("Chosen")));
    model().runs().chooseSave();
    settle();
    model().runs().saveSelection();
    settle();
    const QString exists = dragOntoExisting(items.first());
    EXPECT_EQ(exists, QStringLiteral("That name already exists. Use Save to computer to keep both "
                                     "copies."));
    // A relative path does not count as a local file, so the upload ends in a notice.
    model().runs().upload({QStringLiteral("relative/a.txt")}, std::nullopt, std::nullopt);
    settle();
    EXPECT_EQ(model().runs().notice(),
              QStringLiteral("Choose local files from your file manager."));
    // Nothing is compared here; whatever notice this leads to lands in seen and goes through the
    // word check at the end.
    model().browsing().browse(std::nullopt, Place::pickup, false, false);
    settle();

    QStringList versions;
    const quint32 download = phone->find(QStringLiteral("Download"))->id;
    const quint32 inbox = phone->addFolder(QStringLiteral("Ferrily"), download);
    for (int build = 1; build <= 12; ++build) {
        // arg() replaces both markers with the same number, so build 3 gives DSV_3_3.txt. Files of
        // earlier rounds stay in the folder, and the version text is collected after each check.
        phone->addFile(QStringLiteral("DSV_%1_%1.txt").arg(build), "12345678", inbox);
        model().receiving().checkInbox();
        settle();
        versions << model().receiving().phoneVersion();
    }
    EXPECT_TRUE(versions.contains(QStringLiteral("Android build 12 · newer than this computer")));

    EXPECT_TRUE(seen.contains(QStringLiteral("Multiple phones")));
    EXPECT_TRUE(transfers.contains(QStringLiteral("Copying to this computer")));
    EXPECT_TRUE(transfers.contains(QStringLiteral("Copying to your file manager")));
    // Covers what was collected up to this point, so further steps of the test belong above this
    // line.
    expectLinuxWords(seen + transfers + versions + QStringList{exists});
}

TEST_F(GermanTexts, CountsSizesAndErrorsComeOutGerman) {
    ASSERT_TRUE(loaded_);
    // The sizes are chosen for the rounding: 1,100,000 bytes read as 1,1 MB only with a megabyte
    // of 1,000,000, and 400 + 600 bytes make exactly 1 KB of 1000.
    const QList<Item> items = downloadFiles({{QStringLiteral("a.bin"), QByteArray(1'100'000, 'a')},
                                             {QStringLiteral("b.bin"), QByteArray(400, 'b')},
                                             {QStringLiteral("c.bin"), QByteArray(600, 'c')}});
    plugIn();
    EXPECT_EQ(model().connection().stage(), Connection::Stage::connected);
    EXPECT_EQ(model().connection().status(), QStringLiteral("USB verbunden"));

    select({items[0]});
    panels->folders.push_back(folder(QStringLiteral("Eins")));
    model().runs().chooseSave();
    // Read before settle(), while the copy is still under way; this text describes the running
    // transfer, not its result.
    EXPECT_EQ(model().runs().transfer(), QStringLiteral("Kopieren auf diesen Computer"));
    settle();
    EXPECT_EQ(model().runs().notice(),
              QStringList({QStringLiteral("1 Datei kopiert"), QStringLiteral("1,1 MB"),
                           QStringLiteral("Eins")})
                  .join(separator));

    // Two items ask the catalogue for the plural form, \"2 Dateien\", after the single file above
    // gave \"1 Datei\".
    select({items[1], items[2]});
    panels->folders.push_back(folder(QStringLiteral("Zwei")));
    model().runs().chooseSave();
    settle();
    EXPECT_EQ(model().runs().notice(), QStringList({QStringLiteral("2 Dateien kopiert"),
                                                    QStringLiteral("1 KB"), QStringLiteral("Zwei")})
                                           .join(separator));

    EXPECT_EQ(dragOntoExisting(items[1]),
              QStringLiteral("Dieser Name ist schon vergeben. Nutzen Sie „Auf Computer "
                             "speichern“, um beide Kopien zu behalten."));
    // The shortcut's own name in the sentence is the one the sidebar shows.
    model().browsing().browse(std::nullopt, Place::music, false, false);
    settle();
    EXPECT_EQ(model().runs().notice(),
              QStringLiteral("Es gibt noch keinen Ordner Music. Öffnen Sie „Interner Speicher“ zum "
                             "Durchsuchen oder legen Sie eine Datei auf diese Verknüpfung, um den "
                             "Ordner anzulegen."));
    EXPECT_EQ(Place(Place::all).title(), QStringLiteral("Interner Speicher"));
    EXPECT_EQ(sentences::stopped(),
              QStringLiteral("Kopieren gestoppt. Fertige Dateien wurden behalten."));
    // Zero is written as a word, Null, and in KB. The 999 below is the last size before the step
    // to KB, which the 1000 bytes copied above have already reached.
    EXPECT_EQ(byteCount(0), QStringLiteral("Null KB"));
    EXPECT_EQ(byteCount(999), QStringLiteral("999 Byte"));
    EXPECT_EQ(words::recoveryNote(false),
              QStringLiteral("Neu verbinden kann einen Import im Dateimanager oder in einer "
                             "Foto-App unterbrechen. Schließen des Fensters beendet Ferrily. "
                             "Beenden stoppt Übertragungen."));
    // vocabulary() is called while the German catalogue is installed, so these are the translated
    // words. \"Foto-App\" passes because the list only holds the English Photos.
    expectLinuxWords(seen + transfers + vocabulary());
}

// Shares that did not arrive are counted and named, each in the language's quotation marks, in
// the language's own list.
TEST_F(Texts, SharesThatDidNotArriveAreCountedAndNamed) {
    // The second field holds the shares that failed, the third those still being written. Each
    // list gets its own count and sentence, here one in the singular and one in the plural.
    const Delivery delivery{
        0, {QStringLiteral("a.jpg")}, {QStringLiteral("b.mp4"), QStringLiteral("c.mp4")}};
    EXPECT_EQ(delivery.sentence(),
              QStringLiteral("1 share couldn’t be received: “a.jpg”. Receive now tries again. 2 "
                             "shares were incomplete, the phone is still writing them: “b.mp4”, "
                             "“c.mp4”. They arrive once finished."));
}

TEST_F(GermanTexts, SharesThatDidNotArriveAreCountedAndNamed) {
    ASSERT_TRUE(loaded_);
    // The counts are the reverse of the English case, two failed and one incomplete, so the other
    // form of each sentence is used. Two names are joined with \"und\" here, where the English
    // text has a comma.
    const Delivery delivery{
        0, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}, {QStringLiteral("c.mp4")}};
    EXPECT_EQ(delivery.sentence(),
              QStringLiteral("2 geteilte Dateien konnten nicht empfangen werden: „a.jpg“ und "
                             "„b.jpg“. „Jetzt empfangen“ versucht es erneut. 1 geteilte Datei war "
                             "unvollständig, das Telefon schreibt sie noch: „c.mp4“. Sie kommt, "
                             "sobald sie fertig ist."));
}
