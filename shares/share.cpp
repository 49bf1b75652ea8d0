/*
 * Turns inbox entries into shares and proves their local copies. A stamped entry carries its key,
 * stamp and visible name in its file name, while a legacy entry gets a key hashed from its name,
 * size and time. The verify overload that takes a job hashes the file and passes the digest to the
 * other, which compares the stamp before it writes the quarantine mark. The conversion to
 * Verification wraps that second overload for the copier.
 */
#include "shares/share.h"

#include "phone/clock.h"
#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/read_chunks.h"
#include "phone/sentences.h"
#include "phone/transfer_error.h"
#include "phone/words.h"
#include "shares/quarantine.h"
#include "transfer/file_fault.h"
#include "transfer/names.h"
#include "transfer/sha256.h"

#include <QCoreApplication>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>

namespace ferrily {

namespace {

// Empty text passes, so callers must check the length as well.
bool isHexDigits(QStringView text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

// The shortest decimal that reads back as the same double, with ".0" on whole numbers.
QString secondsText(const std::optional<QDateTime>& time) {
    // A missing time gives the same text as the epoch. Otherwise 1700000000500 ms becomes
    // "1700000000.5" and 1700000000000 ms becomes "1700000000.0".
    if (!time)
        return QStringLiteral("0.0");
    const double seconds = static_cast<double>(time->toMSecsSinceEpoch()) / 1000.0;
    // Milliseconds in 64 bits leave at most 16 digits before the point, so the text fits with room
    // to spare.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

// The NUL separators keep the fields apart: name "a1" with size 2 and name "a" with size 12 would
// otherwise both begin "a12". A change to this layout changes the keys, so those recorded earlier
// would no longer match.
QString legacyKey(const Item& item) {
    const QString identity = item.name + QChar(u'\0') + QString::number(item.size) + QChar(u'\0') +
                             secondsText(item.modified);
    return hex(SHA256::of(identity.toUtf8()));
}

QByteArray digestOf(const QString& file, Job& job) {
    SHA256 hash;
    // Throwing from the callback is what ends the read early, so a stop takes effect at the next
    // chunk.
    readChunks(file, [&](QByteArrayView chunk) {
        if (job.stopped())
            throw TransferError(sentences::stopped());
        hash.add(chunk);
    });
    return hash.finish();
}

} // namespace

QString hex(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

std::optional<Share> Share::make(const Item& item, bool legacy) {
    if (item.folder || item.name.startsWith(u'.'))
        return std::nullopt;

    QString name;
    QString key;
    std::optional<QString> stamp;
    if (legacy) {
        name = item.name;
        key = legacyKey(item);
    } else {
        // Only the first three underscores split the name, so a shared file called my_photo.jpg
        // keeps its own.
        const QStringView whole(item.name);
        const qsizetype first = whole.indexOf(u'_');
        // A failed search must pass -1 on. In "DS1_x" the second search fails, and a third one
        // starting at -1 + 1 would find the first underscore again.
        const qsizetype second = first < 0 ? -1 : whole.indexOf(u'_', first + 1);
        const qsizetype third = second < 0 ? -1 : whole.indexOf(u'_', second + 1);
        if (third < 0 || whole.first(first) != u"DS1")
            return std::nullopt;
        const QStringView keyText = whole.sliced(first + 1, second - first - 1);
        const QStringView stampText = whole.sliced(second + 1, third - second - 1);
        // Hex digits are one byte each, so once all are hex the lengths are byte lengths.
        if (keyText.size() != 32 || stampText.size() != 24 || !isHexDigits(keyText) ||
            !isHexDigits(stampText))
            return std::nullopt;
        // hex() writes lowercase, so the stamp must be lowercase too for the comparison in verify.
        key = keyText.toString().toLower();
        stamp = stampText.toString().toLower();
        name = whole.sliced(third + 1).toString();
    }

    // The dot test above saw the whole inbox name; this one sees what follows the prefix, which
    // can start with a dot itself.
    if (name.startsWith(u'.') || name.contains(u'\\'))
        return std::nullopt;
    try {
        name = cleanName(name);
    } catch (const TransferError&) {
        return std::nullopt;
    }
    // The entry keeps its id, size and time, and only the name changes.
    return Share{Item{item.id, name, false, item.size, item.modified}, key, stamp};
}

Share::operator Verification() const {
    // The flag is true just for stamped shares, whose digest gets compared. The lambda holds its
    // own copy of the share, so it stays valid after this object is gone.
    return Verification{stamp.has_value(),
                        [share = *this](const QString& file, QByteArrayView digest) {
                            return share.verify(file, digest);
                        }};
}

bool Share::verify(const QString& file, Job& job) const {
    // A legacy share has no stamp to compare, so its file is not read and the empty digest goes
    // unused.
    const QByteArray digest = stamp ? digestOf(file, job) : QByteArray();
    return verify(file, digest);
}

bool Share::verify(const QString& file, QByteArrayView digest) const {
    // Twelve bytes make the stamp's 24 hex digits. The minimum keeps first() in range for a
    // shorter digest, which then fails the comparison.
    if (stamp && hex(digest.first(std::min<qsizetype>(digest.size(), 12))) != *stamp)
        throw FileFault(FileFault::Kind::mismatch,
                        QCoreApplication::translate("Share", "The copy of %1 didn’t match the "
                                                             "original. Reconnect to retry.")
                            .arg(item.name));

    const qint64 now = Clock::current().now().toSecsSinceEpoch();
    // The time is written in hex seconds: 1700000000 becomes "6553f100".
    const QString value = QStringLiteral("0083;") + QString::number(now, 16) +
                          QStringLiteral(";Ferrily;") +
                          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const int failure = markQuarantine(file, value.toUtf8());
    if (failure == 0)
        return true;
    // FAT and exFAT keep no attributes at all; nothing on this system reads the mark, so the
    // share is still delivered, and the notice says it is unmarked.
    if (failure == ENOTSUP)
        return false;
    //: %1 is "on this computer".
    throw TransferError(QCoreApplication::translate("Share",
                                                    "Unable to mark this download for safety "
                                                    "checks %1. Check Downloads access.")
                            .arg(words::onThisComputer()));
}

} // namespace ferrily
