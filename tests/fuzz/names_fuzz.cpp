// Name safety's promises, whatever the name: a result is safe, short enough, never taken, and
// cleaning is idempotent.
#include "fuzz_input.h"
#include "phone/transfer_error.h"
#include "transfer/names.h"

#include <QSet>
#include <QString>

#include <cstdio>
#include <cstdlib>

using namespace ferrily;

namespace {

// Names the broken promise's line, so a crash report says which one.
void check(bool condition, int line = __builtin_LINE()) {
    if (condition)
        return;
    std::fprintf(stderr, "promise broken at line %d\n", line);
    std::abort();
}

bool safeResult(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u':') && !name.contains(u'\n') && !name.toUtf8().contains('\0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    // How many of the first candidates are taken, besides the names listed after the name.
    const int takeFirst = input.byte() % 40;
    const QString name = QString::fromUtf8(input.field());
    QSet<QString> listed;
    while (!input.empty() && listed.size() < 16)
        listed.insert(QString::fromUtf8(input.field()));

    std::optional<QString> clean;
    try {
        clean = cleanName(name);
    } catch (const TransferError& error) {
        check(error.reason() == u"A filename was unsafe to copy.");
    }
    if (clean) {
        check(safeResult(*clean));
        check(cleanName(*clean) == *clean);
    }

    int asked = 0;
    QSet<QString> refused;
    // Like a folder's contents, the answer for one name never changes within a call: a name once
    // taken stays taken.
    const auto taken = [&](const QString& candidate) {
        const bool yes =
            refused.contains(candidate) || listed.contains(candidate) || asked++ < takeFirst;
        if (yes)
            refused.insert(candidate);
        return yes;
    };
    try {
        const QString unique = uniqueName(name, taken);
        check(clean.has_value());
        check(safeResult(unique));
        check(cleanName(unique) == unique);
        check(unique.toUtf8().size() <= maxNameBytes);
        check(!refused.contains(unique) && !listed.contains(unique));
        // The first free candidate is the name itself whenever it is free and short enough.
        if (takeFirst == 0 && !listed.contains(*clean) && clean->toUtf8().size() <= maxNameBytes)
            check(unique == *clean);
    } catch (const TransferError& error) {
        const QString& reason = error.reason();
        if (!clean)
            check(reason == u"A filename was unsafe to copy.");
        else
            check(reason == u"Shorten the filename and try again." ||
                  reason == QStringLiteral("Too many copies of ") + name +
                                QStringLiteral(" in this folder."));
    }
    return 0;
}
