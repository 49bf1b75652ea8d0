// The record of a kept copy, which is read back from disk: whatever the bytes, reading gives a
// record that writes and reads back as itself, and never more kept bytes than the file has.
#include "transfer/resumable.h"

#include <cstdio>
#include <cstdlib>

using namespace ferrily;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<Kept> kept = parseRecord(text);
    if (!kept)
        return 0;
    if (kept->bytes > kept->origin.size) {
        std::fprintf(stderr, "more kept than the file holds\n");
        std::abort();
    }
    const std::optional<Kept> again = parseRecord(recordText(*kept));
    if (!again || again->origin != kept->origin || again->bytes != kept->bytes ||
        again->sample != kept->sample) {
        std::fprintf(stderr, "a record does not read back as itself\n");
        std::abort();
    }
    return 0;
}
