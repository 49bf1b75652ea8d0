// The import record, which is read back from disk: whatever the bytes, reading gives entries that
// write and read back as themselves.
#include "transfer/import_record.h"

#include <cstdio>
#include <cstdlib>

using namespace ferrily;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QList<Imported>> entries = ImportRecord::parse(text);
    if (!entries)
        return 0;
    const std::optional<QList<Imported>> again = ImportRecord::parse(ImportRecord::text(*entries));
    if (!again || *again != *entries) {
        std::fprintf(stderr, "a record does not read back as itself\n");
        std::abort();
    }
    return 0;
}
