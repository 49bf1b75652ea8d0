#include "phone/local_path.h"

namespace ferrily {

namespace {

constexpr char16_t escapeBase = 0xDC00;

// A kept byte is a low surrogate on its own; after a high one it is half of a real character.
bool isEscape(const QString& text, qsizetype at) {
    const char16_t unit = text[at].unicode();
    if (unit < escapeBase + 0x80 || unit > escapeBase + 0xFF)
        return false;
    return at == 0 || !QChar::isHighSurrogate(text[at - 1].unicode());
}

// The length of the valid UTF-8 sequence at data[at], or 0 when the bytes there are not one.
int sequence(const QByteArray& data, qsizetype at, char32_t& code) {
    const auto byte = [&](qsizetype index) { return static_cast<unsigned char>(data[index]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > data.size())
        return 0;
    for (int index = 1; index < length; ++index) {
        const unsigned char next = byte(at + index);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, encoded surrogates and values past Unicode are not valid UTF-8.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

QString localPath(const QByteArray& bytes) {
    QString path;
    path.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t code = 0;
        const int length = sequence(bytes, at, code);
        if (length == 0) {
            path.append(
                QChar(static_cast<char16_t>(escapeBase + static_cast<unsigned char>(bytes[at]))));
            ++at;
            continue;
        }
        path.append(QString::fromUcs4(&code, 1));
        at += length;
    }
    return path;
}

QByteArray localBytes(const QString& path) {
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype start = 0;
    for (qsizetype at = 0; at < path.size(); ++at) {
        if (!isEscape(path, at))
            continue;
        const char16_t unit = path[at].unicode();
        bytes += path.mid(start, at - start).toUtf8();
        bytes += static_cast<char>(unit - escapeBase);
        start = at + 1;
    }
    bytes += path.mid(start).toUtf8();
    return bytes;
}

QString shownName(const QString& name) {
    QString shown = name;
    for (qsizetype at = 0; at < name.size(); ++at)
        if (isEscape(name, at))
            shown[at] = QChar(QChar::ReplacementCharacter);
    return shown;
}

} // namespace ferrily
