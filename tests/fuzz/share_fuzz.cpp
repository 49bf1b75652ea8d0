// Share recognition against a second, independent reading of the inbox file-name rules.
#include "fuzz_input.h"
#include "shares/share.h"

#include <QCryptographicHash>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

using namespace ferrily;

namespace {

// What a share should look like by this file's own reading of the name. The stamp stays empty for
// a legacy share, whose name carries none.
struct Expected {
    std::string key;
    std::optional<std::string> stamp;
    std::string name;
};

// Empty text passes, so the caller has to check the length as well.
bool hexDigits(const std::string& text) {
    for (const char c : text) {
        const bool digit =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit)
            return false;
    }
    return true;
}

// Changes ASCII letters alone, which is enough for the hex digits it is given.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The file's own name after the safety rules, or nothing when they refuse it.
std::optional<std::string> safe(std::string name) {
    if (name.empty() || name[0] == '.' || name.find('\\') != std::string::npos)
        return std::nullopt;
    if (name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    // Replacement comes after the refusals and keeps the length: "a:b" becomes "a-b".
    for (char& c : name) {
        if (c == ':')
            c = '-';
        else if (c == '\n')
            c = ' ';
    }
    return name;
}

// Splits at the first three underscores, so later ones belong to the file's own name:
// DS1_key_stamp_my_cat.jpg gives "my_cat.jpg".
std::optional<Expected> current(const std::string& name) {
    const auto first = name.find('_');
    if (first == std::string::npos)
        return std::nullopt;
    const auto second = name.find('_', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    const auto third = name.find('_', second + 1);
    if (third == std::string::npos)
        return std::nullopt;
    const std::string prefix = name.substr(0, first);
    const std::string key = name.substr(first + 1, second - first - 1);
    const std::string stamp = name.substr(second + 1, third - second - 1);
    // The prefix must match in case, while the hex digits may be in either case and are lowered in
    // the result.
    if (prefix != "DS1" || key.size() != 32 || stamp.size() != 24 || !hexDigits(key) ||
        !hexDigits(stamp))
        return std::nullopt;
    // Nothing after the third underscore means an empty name, which safe() refuses, so there is no
    // share.
    const std::optional<std::string> own = safe(name.substr(third + 1));
    if (!own)
        return std::nullopt;
    return Expected{lower(key), lower(stamp), *own};
}

std::optional<Expected> legacy(const std::string& name, quint64 size, qint64 seconds) {
    const std::optional<std::string> own = safe(name);
    if (!own)
        return std::nullopt;
    // The key hashes the name as listed, not the cleaned one. For "a.txt", 5 bytes and 12 seconds
    // the text is a.txt, NUL, 5, NUL, 12.0. safe() has already refused names with a NUL, so the
    // parts cannot run into each other.
    std::string identity = name;
    identity += '\0';
    identity += std::to_string(size);
    identity += '\0';
    // A date at or before zero seconds gives "0.0", the same as a missing date, which the caller
    // passes as 0.
    identity += (seconds > 0 ? std::to_string(seconds) : std::string("0")) + ".0";
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(identity.data(), static_cast<qsizetype>(identity.size())),
        QCryptographicHash::Sha256);
    return Expected{digest.toHex().toStdString(), std::nullopt, *own};
}

// Names the broken promise's line, so a crash report says which one.
void check(bool condition, int line = __builtin_LINE()) {
    if (condition)
        return;
    std::fprintf(stderr, "promise broken at line %d\n", line);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t flags = input.byte();
    Item item;
    item.id = static_cast<quint32>(input.number(4));
    item.folder = flags & 1;
    // Five bytes reach sizes beyond 32 bits, up to 2^40 - 1.
    item.size = input.number(5);
    // Phone dates are whole seconds that fit the protocol's date strings.
    const qint64 seconds = static_cast<qint64>(input.number(4)) - 1000;
    // The offset of 1000 lets the time go below zero, down to -1000, so dates before 1970 are
    // tried too.
    item.modified = phoneTime(seconds);
    item.name = QString::fromUtf8(input.field());
    const bool isLegacy = flags & 2;

    // These are the bytes of the decoded name, not the raw input: invalid UTF-8 was already
    // replaced in decoding, and both readings must start from the same name.
    const std::string bytes = item.name.toStdString();
    // Folders and names with a leading dot are never shares, in either form.
    std::optional<Expected> expected;
    if (!item.folder && !(bytes.size() > 0 && bytes[0] == '.'))
        expected =
            isLegacy ? legacy(bytes, item.size, item.modified ? seconds : 0) : current(bytes);

    const std::optional<Share> share = Share::make(item, isLegacy);
    // Both readings must agree on whether this is a share at all; the comparisons below rely on it
    // when they read the expected value.
    check(share.has_value() == expected.has_value());
    if (!share)
        return 0;
    check(share->key.toStdString() == expected->key);
    check(share->stamp.has_value() == expected->stamp.has_value());
    if (share->stamp)
        check(share->stamp->toStdString() == *expected->stamp);
    check(share->item.name.toStdString() == expected->name);
    // Recognition may change the name alone; the id, size and date must stay those of the listed
    // item.
    check(share->item.id == item.id && share->item.size == item.size && !share->item.folder &&
          share->item.modified == item.modified);
    return 0;
}
