#include "transfer/names.h"

#include "phone/sentences.h"
#include "phone/transfer_error.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>

namespace ferrily {

namespace {

constexpr int maxCopies = 10000;

int utf8Length(QStringView text) {
    return static_cast<int>(text.toUtf8().size());
}

// Where each whole character of text ends, with the UTF-8 length of the text up to there.
struct Cut {
    qsizetype end;
    int bytes;
};

QList<Cut> characterEnds(const QString& text) {
    QList<Cut> cuts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    int bytes = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        // After an Indic letter the finder can part the next surrogate pair; a cut there would
        // leave half a character, and its length would not add up.
        if (end == start ||
            (end < text.size() && text[end].isLowSurrogate() && text[end - 1].isHighSurrogate()))
            continue;
        bytes += utf8Length(QStringView(text).sliced(start, end - start));
        cuts.append({end, bytes});
        start = end;
    }
    return cuts;
}

} // namespace

QString lastComponent(const QString& path) {
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    const QStringView trimmed = QStringView(path).first(end);
    if (trimmed == u"/")
        return QStringLiteral("/");
    return trimmed.sliced(trimmed.lastIndexOf(u'/') + 1).toString();
}

QString cleanName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..")
        throw TransferError(QCoreApplication::translate("Names", "A filename was unsafe to copy."));
    if (name.contains(u'/') || name.toUtf8().contains('\0'))
        throw TransferError(QCoreApplication::translate("Names", "A filename was unsafe to copy."));
    QString clean = name;
    clean.replace(u':', u'-');
    clean.replace(u'\n', u' ');
    return clean;
}

namespace {

// The numbering of uniqueName for a cleaned name; shown is the name as the caller passed it.
QString numbered(const QString& clean, const QString& shown,
                 const std::function<bool(const QString&)>& taken);

} // namespace

QString uniqueName(const QString& name, const std::function<bool(const QString&)>& taken) {
    return numbered(cleanName(name), name, taken);
}

namespace {

// ":" is in cleanName's rule too; the rest only in the phone's.
constexpr char16_t refusedOnPhone[] = {u':', u'?', u'*', u'"', u'<', u'>', u'|', u'\\'};

} // namespace

QString phoneName(const QString& name) {
    QString mapped = cleanName(name);
    for (const char16_t refused : refusedOnPhone)
        mapped.replace(QChar(refused), u'-');
    return mapped;
}

QString phoneRefused() {
    QStringList shown;
    for (const char16_t refused : refusedOnPhone)
        shown.append(QString(QChar(refused)));
    return shown.join(u' ');
}

bool hasPhoneRefused(const QString& name) {
    return std::any_of(std::begin(refusedOnPhone), std::end(refusedOnPhone),
                       [&](char16_t refused) { return name.contains(QChar(refused)); });
}

QString uniquePhoneName(const QString& name, const std::function<bool(const QString&)>& taken) {
    return numbered(phoneName(name), name, taken);
}

namespace {

QString numbered(const QString& clean, const QString& shown,
                 const std::function<bool(const QString&)>& taken) {
    // A leading dot starts no extension (".profile"), and neither does a trailing one: splitting
    // "notes." at its last dot would drop that dot. A name of dots only thus stays one stem.
    const qsizetype dot = clean.lastIndexOf(u'.');
    const bool split = dot > 0 && dot < clean.size() - 1;
    const QString stem = split ? clean.first(dot) : clean;
    const QString dotted = split ? clean.sliced(dot) : QString();

    const QList<Cut> cuts = characterEnds(stem);
    const int stemBytes = cuts.isEmpty() ? 0 : cuts.last().bytes;

    for (int n = 1; n <= maxCopies; ++n) {
        const QString suffix = n == 1 ? QString() : QStringLiteral(" (%1)").arg(n);
        const QString tail = suffix + dotted;
        if (stem.isEmpty())
            throw TransferError(sentences::tooLong());

        // Every number starts again from the whole stem and drops whole characters from its end.
        const int room = maxNameBytes - utf8Length(tail);
        QString candidate;
        if (stemBytes <= room) {
            candidate = stem + tail;
        } else {
            qsizetype keep = cuts.size() - 1;
            while (keep > 0 && cuts[keep - 1].bytes > room)
                --keep;
            if (keep == 0)
                throw TransferError(sentences::tooLong());
            candidate = stem.first(cuts[keep - 1].end) + tail;
            // Only a stem of dots cut short with nothing after it could come to this.
            if (candidate == u"." || candidate == u"..")
                throw TransferError(sentences::tooLong());
        }
        if (!taken(candidate))
            return candidate;
    }
    throw TransferError(
        QCoreApplication::translate("Names", "Too many copies of %1 in this folder.").arg(shown));
}

} // namespace

QString phoneKey(const QString& name) {
    return name.normalized(QString::NormalizationForm_C).toLower();
}

} // namespace ferrily
