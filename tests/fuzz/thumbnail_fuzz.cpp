// A thumbnail as the phone sends it, which is outside input: whatever the bytes, decoding gives a
// null image or one within the bounds asked for, and never takes long or much memory.
#include "app/files/thumbnail_decode.h"

#include <cstdio>
#include <cstdlib>

using namespace ferrily;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const int edge : {21, 128}) {
        const QImage image = decodeThumbnail(bytes, edge);
        if (!image.isNull() && (image.width() > edge || image.height() > edge ||
                                image.width() <= 0 || image.height() <= 0)) {
            std::fprintf(stderr, "a thumbnail beyond its bounds\n");
            std::abort();
        }
    }
    return 0;
}
