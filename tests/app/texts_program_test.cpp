// The real program, offscreen against a virtual phone, with a probe that walks its screens (the
// offline guide, a browsed folder, the notice after a save, the preferences, the menus and the tray
// menu) and reports every text on them. Run under a pseudo-translation made from all sources, no
// text may show untranslated; in English none may name the Mac's programs; in German the app's
// texts and Qt's own show translated.
#include "tests/rig/virtual_phone.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <csignal>

namespace ferrily::test {
namespace {

struct Shown {
    QString screen;
    QString from;
    QString kind;
    QString text;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << shown.screen.toStdString() << " / " << shown.from.toStdString() << " "
               << shown.kind.toStdString() << ": \"" << shown.text.toStdString() << "\"";
}

// What the walk saw, and the names that are the phone's or the computer's own, not the program's.
struct Walk {
    QList<Shown> texts;
    QSet<QString> names;
    QStringList steps; // the probe's steps, in the order it finished them
    bool finished = false;
    bool endedWell = false; // quit on request, exit code 0 (the sanitizers' checks included)

    QList<Shown> on(const QString& screen) const {
        QList<Shown> found;
        for (const Shown& shown : texts)
            if (shown.screen == screen)
                found << shown;
        return found;
    }
    bool shows(const QString& text) const {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const Shown& shown) { return shown.text == text; });
    }
};

const char* const cameraFile = "IMG_0001.jpg";

// Starts the program with no phone, plugs one once the offline guide has been read, and lets the
// probe walk to its end.
Walk walk(const QHash<QString, QString>& language) {
    Walk result;
    QTemporaryDir home;
    if (!home.isValid())
        return result;
    const QString received = home.filePath(QStringLiteral("Received"));
    QDir().mkpath(received);
    QDir().mkpath(home.filePath(QStringLiteral("config")));
    QDir().mkpath(home.filePath(QStringLiteral("tmp")));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeFile(home.filePath(QStringLiteral("config/user-dirs.dirs")),
              "XDG_DOWNLOAD_DIR=\"" + received.toUtf8() + "\"\n");
    result.names << received << QDir::toNativeSeparators(received) << QStringLiteral("Received");

    rig::VirtualRig rig;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : rig.environment())
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    for (const QString& name :
         {QStringLiteral("LANGUAGE"), QStringLiteral("LC_ALL"), QStringLiteral("LC_MESSAGES"),
          QStringLiteral("LANG"), QStringLiteral("FERRILY_TRANSLATIONS")})
        environment.remove(name);
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    for (auto it = language.begin(); it != language.end(); ++it)
        environment.insert(it.key(), it.value());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_MEDIA_BACKEND"), QStringLiteral("gstreamer"));
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(FERRILY_PROBE_PLUGINS));
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"),
                       QStringLiteral("ferrilytextprobe"));
    const QString out = home.filePath(QStringLiteral("texts.jsonl"));
    const QString plugged = home.filePath(QStringLiteral("plugged"));
    environment.insert(QStringLiteral("FERRILY_PROBE_OUT"), out);
    environment.insert(QStringLiteral("FERRILY_PROBE_PLUGGED"), plugged);

    QProcess ferrily;
    ferrily.setProcessEnvironment(environment);
    ferrily.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ferrily.start(QStringLiteral(FERRILY_PROGRAM), {});
    if (!ferrily.waitForStarted())
        return result;

    const auto reached = [&out](const char* step) {
        return readFile(out).contains(QByteArray("{\"step\":\"") + step + "\"}");
    };
    if (waitUntil([&] { return reached("offline"); }, 30'000)) {
        rig::PhoneOptions options;
        options.files[std::string("DCIM/Camera/") + cameraFile] = "not much of a photo";
        options.files["Music/Intro.mp3"] = "la";
        rig.plug(options);
        writeFile(plugged, "yes");
        for (const char* name : {"DCIM", "Camera", cameraFile, "Music", "Intro.mp3"})
            result.names << QString::fromLatin1(name);
        // The phone folders the import looks in by default, as its preference lists them.
        result.names << QStringLiteral("Pictures") << QStringLiteral("Movies");
        result.names << QString::fromStdString(options.storageName)
                     << QString::fromStdString(options.product)
                     << QString::fromStdString(options.manufacturer);
        result.finished = waitUntil([&] { return reached("done"); }, 90'000);
    }

    for (int attempt = 0; attempt < 15 && ferrily.state() != QProcess::NotRunning; ++attempt) {
        ::kill(static_cast<pid_t>(ferrily.processId()), SIGTERM);
        ferrily.waitForFinished(2000);
    }
    result.endedWell = ferrily.state() == QProcess::NotRunning &&
                       ferrily.exitStatus() == QProcess::NormalExit && ferrily.exitCode() == 0;
    if (ferrily.state() != QProcess::NotRunning) {
        ferrily.kill();
        ferrily.waitForFinished();
    }

    for (const QByteArray& line : readFile(out).split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.contains(QStringLiteral("step")))
            result.steps << object.value(QStringLiteral("step")).toString();
        if (!object.contains(QStringLiteral("text")))
            continue;
        result.texts << Shown{object.value(QStringLiteral("screen")).toString(),
                              object.value(QStringLiteral("from")).toString(),
                              object.value(QStringLiteral("kind")).toString(),
                              object.value(QStringLiteral("text")).toString()};
        // The phone's own name, as the sidebar's card shows it.
        if (result.texts.constLast().from == QStringLiteral("QLabel#phoneName"))
            result.names << result.texts.constLast().text;
    }
    return result;
}

// The text with the phone's and the computer's own names taken out, longest first so that a
// path goes before its last folder.
QString withoutNames(QString text, const QSet<QString>& names) {
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& name : sorted)
        text.remove(name);
    return text;
}

// ---- The pseudo-translation ------------------------------------------------------------------

const QString open = QStringLiteral("⟦");
const QString close = QStringLiteral("⟧");

// Every ASCII letter becomes an accented one, so that a text left untranslated, or an untranslated
// piece set into a translated one, still shows plain letters.
QString accented(const QString& source) {
    static const QString lower = QStringLiteral("áƀçðéƒĝĥíĵķļɱñöþʠŕšţüṽŵẋýž");
    static const QString upper = QStringLiteral("ÁƁÇÐÉƑĜĤÍĴĶĻṀÑÖÞǪŔŠŢÜṼŴẊÝŽ");
    // %1, %L1, %n and %Ln stay as they are: the program fills them in.
    static const QRegularExpression placeholder(QStringLiteral("%L?(\\d+|n)"));
    QString result;
    qsizetype at = 0;
    auto it = placeholder.globalMatch(source);
    const auto convert = [&](QStringView piece) {
        for (const QChar c : piece) {
            if (c >= u'a' && c <= u'z')
                result += lower.at(c.unicode() - u'a');
            else if (c >= u'A' && c <= u'Z')
                result += upper.at(c.unicode() - u'A');
            else
                result += c;
        }
    };
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        convert(QStringView(source).mid(at, match.capturedStart() - at));
        result += match.captured();
        at = match.capturedEnd();
    }
    convert(QStringView(source).mid(at));
    return open + result + close;
}

struct Catalogue {
    QString file;
    QString problems; // what lupdate and lrelease complained about
};

bool run(const QString& program, const QStringList& arguments, QString& said) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ran = process.waitForFinished(120'000) &&
                     process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    said += QString::fromUtf8(process.readAll());
    return ran;
}

// lupdate over every source folder into a scratch catalogue, each translation made pseudo, and
// lrelease into folder/ferrily_eo.qm, where the program's loader finds it for LANGUAGE=eo.
Catalogue pseudoCatalogue(const QString& folder) {
    Catalogue made;
    const QString source = QStringLiteral(FERRILY_SOURCE_DIR);
    const QString extracted = QDir(folder).filePath(QStringLiteral("extracted.ts"));
    const QString pseudo = QDir(folder).filePath(QStringLiteral("pseudo.ts"));
    QString said;
    QStringList arguments{QStringLiteral("-I"),
                          source,
                          QStringLiteral("-locations"),
                          QStringLiteral("none"),
                          QStringLiteral("-source-language"),
                          QStringLiteral("en"),
                          QStringLiteral("-target-language"),
                          QStringLiteral("en")};
    for (const char* area : {"app", "model", "phone", "transfer", "shares"})
        arguments << QDir(source).filePath(QString::fromLatin1(area));
    arguments << QStringLiteral("-ts") << extracted;
    if (!run(QStringLiteral(FERRILY_LUPDATE), arguments, said)) {
        made.problems = said;
        return made;
    }
    for (const QString& line : said.split(u'\n'))
        if (line.contains(QStringLiteral("warning"), Qt::CaseInsensitive) ||
            line.contains(QStringLiteral("Cannot"), Qt::CaseSensitive))
            made.problems += line + u'\n';

    QFile in(extracted);
    QFile outFile(pseudo);
    if (!in.open(QIODevice::ReadOnly) || !outFile.open(QIODevice::WriteOnly)) {
        made.problems += QStringLiteral("cannot rewrite the catalogue\n");
        return made;
    }
    QXmlStreamReader reader(&in);
    QXmlStreamWriter writer(&outFile);
    writer.setAutoFormatting(true);
    QString lastSource;
    bool numerus = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("message")) {
            numerus = reader.attributes().value(QStringLiteral("numerus")) == QLatin1String("yes");
            writer.writeCurrentToken(reader);
        } else if (reader.isStartElement() && reader.name() == QLatin1String("source")) {
            lastSource = reader.readElementText();
            writer.writeTextElement(QStringLiteral("source"), lastSource);
        } else if (reader.isStartElement() && reader.name() == QLatin1String("translation")) {
            reader.skipCurrentElement();
            writer.writeStartElement(QStringLiteral("translation"));
            if (numerus) {
                // English plural rules: one form for 1, one for the rest.
                writer.writeTextElement(QStringLiteral("numerusform"), accented(lastSource));
                writer.writeTextElement(QStringLiteral("numerusform"), accented(lastSource));
            } else {
                writer.writeCharacters(accented(lastSource));
            }
            writer.writeEndElement();
        } else {
            writer.writeCurrentToken(reader);
        }
    }
    outFile.close();
    if (reader.hasError()) {
        made.problems += reader.errorString();
        return made;
    }
    const QString qm = QDir(folder).filePath(QStringLiteral("ferrily_eo.qm"));
    said.clear();
    if (!run(QStringLiteral(FERRILY_LRELEASE), {pseudo, QStringLiteral("-qm"), qm}, said) ||
        !said.contains(QStringLiteral(" 0 unfinished")))
        made.problems += said;
    made.file = qm;
    return made;
}

// A tooltip's text without the rich-text wrapping that keeps it from being read as markup.
QString plain(QString text) {
    static const QRegularExpression tag(QStringLiteral("</?qt>"));
    text.remove(tag);
    return text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// Core texts that are not yet translatable, as the pieces they put into a text. Each leaves this
// list once the core's catalogue reaches it; the test says so when one no longer shows.
const QStringList notYetTranslatable = {};

// What a text shows of the program's own words that the pseudo-translation did not reach: plain
// letters left once the phone's and the computer's names, the keys of a shortcut and the locale's
// month names are taken out. Pieces of notYetTranslatable that it held go into pending.
QString untranslated(const Shown& shown, const QSet<QString>& names, QSet<QString>& pending) {
    // The menus' shortcuts are Qt's own key names, which Qt's catalogue translates.
    if (shown.kind == QStringLiteral("shortcut"))
        return {};
    // The first column is the phone's file name.
    if (shown.kind == QStringLiteral("fileName"))
        return names.contains(shown.text) ? QString() : shown.text;
    QString text = plain(shown.text);
    for (const QString& piece : notYetTranslatable)
        if (text.contains(piece)) {
            pending.insert(piece);
            text.remove(piece);
        }
    // A shortcut's own title is the program's, even where it matches a folder on the phone.
    const bool title = shown.from.startsWith(QStringLiteral("ferrily::PlaceRow#")) &&
                       shown.kind != QStringLiteral("toolTip");
    if (!title)
        text = withoutNames(text, names);
    // Keys in a translated shortcut hint: "Ctrl+R", "Ctrl+Shift+N".
    static const QRegularExpression keys(QStringLiteral("(Shift|Alt|Meta)?\\+[A-Z0-9]?\\b"));
    text.remove(keys);
    // The table's dates: the locale names the month.
    if (shown.kind == QStringLiteral("cell"))
        for (int month = 1; month <= 12; ++month)
            text.remove(QLocale().monthName(month, QLocale::ShortFormat));
    static const QRegularExpression ascii(QStringLiteral("[A-Za-z]"));
    if (text.contains(ascii))
        return text;
    const bool letters =
        std::any_of(text.begin(), text.end(), [](const QChar c) { return c.isLetter(); });
    return letters && !text.contains(open) ? text : QString();
}

TEST(TextsProgram, ShowsNoUntranslatedTextUnderAPseudoTranslation) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const Catalogue catalogue = pseudoCatalogue(scratch.path());
    ASSERT_FALSE(catalogue.file.isEmpty()) << catalogue.problems.toStdString();
    EXPECT_TRUE(catalogue.problems.isEmpty()) << catalogue.problems.toStdString();

    const Walk seen = walk({{QStringLiteral("LANGUAGE"), QStringLiteral("eo")},
                            {QStringLiteral("FERRILY_TRANSLATIONS"), scratch.path()}});
    ASSERT_TRUE(seen.finished) << "the walk stopped after: "
                               << seen.steps.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(seen.endedWell);
    for (const char* screen : {"offline", "browsed", "notice", "preferences", "menus", "tray"})
        EXPECT_FALSE(seen.on(QString::fromLatin1(screen)).isEmpty()) << screen;

    QSet<QString> names = seen.names;
    // The shortcuts' folders on the phone, as their tooltips name them.
    for (const Shown& shown : seen.texts)
        if (shown.from.startsWith(QStringLiteral("ferrily::PlaceRow#place.")))
            names << u'/' + shown.from.mid(QStringLiteral("ferrily::PlaceRow#place.").size());
    QSet<QString> pending;
    for (const Shown& shown : seen.texts) {
        const QString left = untranslated(shown, names, pending);
        if (!left.isEmpty())
            ADD_FAILURE() << "untranslated: " << shown << " (left: \"" << left.toStdString()
                          << "\")";
    }
    for (const QString& piece : notYetTranslatable)
        EXPECT_TRUE(pending.contains(piece))
            << "no longer shown untranslated, take it off the list: \"" << piece.toStdString()
            << "\"";
}

TEST(TextsProgram, NamesNoMacProgramInEnglish) {
    const Walk seen = walk({});
    ASSERT_TRUE(seen.finished) << "the walk stopped after: "
                               << seen.steps.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(seen.endedWell);
    static const QRegularExpression mac(
        QStringLiteral("\\bMac\\b|Finder|menu bar|⌘|Preview|Photos|Image Capture"));
    for (const Shown& shown : seen.texts)
        EXPECT_FALSE(withoutNames(plain(shown.text), seen.names).contains(mac)) << shown;

    // The platform's words, and English plurals from the plural-only catalogue.
    for (const char* text : {"Save to computer", "Show in Folder", "Receive on this computer",
                             "1 item", "1 selected", "Connect your Android phone"})
        EXPECT_TRUE(seen.shows(QString::fromUtf8(text))) << text;
}

// The German catalogue's own pairs, to tell an English text of the app from a German one.
QHash<QString, QString> germanPairs() {
    QHash<QString, QString> pairs;
    QFile file(QStringLiteral(FERRILY_SOURCE_DIR "/i18n/ferrily_de.ts"));
    if (!file.open(QIODevice::ReadOnly))
        return pairs;
    QXmlStreamReader reader(&file);
    QString source;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("source"))
            source = reader.readElementText();
        else if (reader.name() == QLatin1String("translation"))
            pairs.insert(source, reader.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    return pairs;
}

TEST(TextsProgram, ShowsTheAppAndQtInGerman) {
    const QHash<QString, QString> pairs = germanPairs();
    ASSERT_FALSE(pairs.isEmpty());
    const Walk seen = walk({{QStringLiteral("LANGUAGE"), QStringLiteral("de")}});
    ASSERT_TRUE(seen.finished) << "the walk stopped after: "
                               << seen.steps.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(seen.endedWell);
    for (const Shown& shown : seen.texts) {
        const QString text = plain(shown.text);
        const auto pair = pairs.constFind(text);
        // The core's texts come from the core's catalogue, which may not know them yet.
        if (pair != pairs.constEnd() && *pair != text && !seen.names.contains(text) &&
            !notYetTranslatable.contains(text))
            ADD_FAILURE() << "English under German: " << shown;
    }
    for (const char* text : {"An Telefon senden", "1 Objekt", "1 ausgewählt", "Erste Schritte",
                             "Android-Telefon verbinden", "Fertig"})
        EXPECT_TRUE(seen.shows(QString::fromUtf8(text))) << text;
    // Qt's own catalogue: the key names of the menus' shortcuts.
    EXPECT_TRUE(seen.shows(QStringLiteral("Strg+Q")));
}

} // namespace
} // namespace ferrily::test
