#include "shares/share.h"

#include "phone/clock.h"
#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/sentences.h"
#include "phone/transfer_error.h"
#include "transfer/names.h"
#include "transfer/read_chunks.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUuid>

#include <charconv>
#include <sys/xattr.h>
#include <unistd.h>

namespace ferrily {

namespace {

// Linux keeps attributes that programs may set in the user namespace.
constexpr char quarantineAttribute[] = "user.com.apple.quarantine";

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
    if (!time)
        return QStringLiteral("0.0");
    const double seconds = static_cast<double>(time->toMSecsSinceEpoch()) / 1000.0;
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QString legacyKey(const Item& item) {
    const QString identity = item.name + QChar(u'\0') + QString::number(item.size) + QChar(u'\0') +
                             secondsText(item.modified);
    return hex(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256));
}

QString digestPrefix(const QString& file, Job& job) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    readChunks(file, [&](QByteArrayView chunk) {
        if (job.stopped())
            throw TransferError(sentences::stopped);
        hash.addData(chunk);
    });
    return hex(hash.resultView().first(12));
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
        const QStringView whole(item.name);
        const qsizetype first = whole.indexOf(u'_');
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
        key = keyText.toString().toLower();
        stamp = stampText.toString().toLower();
        name = whole.sliced(third + 1).toString();
    }

    if (name.startsWith(u'.') || name.contains(u'\\'))
        return std::nullopt;
    try {
        name = cleanName(name);
    } catch (const TransferError&) {
        return std::nullopt;
    }
    return Share{Item{item.id, name, false, item.size, item.modified}, key, stamp};
}

bool Share::verify(const QString& file, Job& job) const {
    if (stamp && digestPrefix(file, job) != *stamp)
        throw TransferError(QStringLiteral("The copy of ") + item.name +
                            QStringLiteral(" didn\u2019t match the original. Reconnect to retry."));

    const qint64 now = Clock::current().now().toSecsSinceEpoch();
    const QString value = QStringLiteral("0083;") + QString::number(now, 16) +
                          QStringLiteral(";Ferrily;") +
                          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray bytes = value.toUtf8();
    if (::setxattr(QFile::encodeName(file).constData(), quarantineAttribute, bytes.constData(),
                   static_cast<size_t>(bytes.size()), 0) == 0)
        return true;
    // FAT and exFAT keep no attributes at all; nothing on this system reads the mark, so the
    // share is still delivered, and the notice says it is unmarked.
    if (errno == ENOTSUP)
        return false;
    throw TransferError(QStringLiteral(
        "Unable to mark this download for Mac safety checks. Check Downloads access."));
}

} // namespace ferrily
