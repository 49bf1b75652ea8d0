/*
 * Pins the text byteCount() gives for a size, row by row, in decimal units where 1 KB is 1000
 * bytes. The first table covers the wording, the rounding and the steps between units; the second
 * passes a locale and checks that only the number changes with it. A failing row adds its byte
 * count to the message, in the second test after its locale.
 */
#include "tests/support/test_support.h"
#include "transfer/byte_count.h"

#include <limits>

using namespace ferrily;

TEST(ByteCount, ReadsLikeDecimalFileSizes) {
    struct Row {
        quint64 bytes;
        const char* text;
    };
    // KB is whole, MB shows up to one decimal and larger units up to two, with trailing zeros
    // dropped: 1'500 is 2 KB, 3'000'000 is 3 MB. The unit is settled after rounding, so
    // 999'960'000, which rounds to 1000.0 MB, becomes 1 GB.
    const Row rows[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        // Rounds to 1000 KB, shown one unit up instead.
        {999'500, "1 MB"},
        {1'000'000, "1 MB"},
        {1'050'000, "1.1 MB"},
        {3'000'000, "3 MB"},
        {12'345'678, "12.3 MB"},
        {999'960'000, "1 GB"},
        {1'234'567'890, "1.23 GB"},
        {2'500'000'000, "2.5 GB"},
        {4'000'000'000'000, "4 TB"},
        {static_cast<quint64>(std::numeric_limits<qint64>::max()), "9.22 EB"},
        {std::numeric_limits<quint64>::max(), "18.45 EB"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(byteCount(row.bytes), QString::fromUtf8(row.text)) << row.bytes;
}

TEST(ByteCount, NumbersFollowTheLocale) {
    struct Row {
        const char* locale;
        quint64 bytes;
        const char* text;
    };
    // Without a catalogue the units stay English; the number is the locale's.
    const Row rows[] = {
        {"de_DE", 0, "Zero KB"},
        {"de_DE", 999, "999 bytes"},
        {"de_DE", 1'499, "1 KB"},
        {"de_DE", 1'050'000, "1,1 MB"},
        {"de_DE", 12'345'678, "12,3 MB"},
        {"de_DE", 2'500'000'000, "2,5 GB"},
        {"de_DE", 1'234'567'890, "1,23 GB"},
        {"de_DE", std::numeric_limits<quint64>::max(), "18,45 EB"},
        {"fr_FR", 1'050'000, "1,1 MB"},
        {"en_US", 1'050'000, "1.1 MB"},
        // Neither a group separator nor the locale's own digits make a number one unit wrong.
        {"de_CH", 999'499, "999 KB"},
        {"ar_EG", 1'050'000, "١٫١ MB"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(byteCount(row.bytes, QLocale(QString::fromLatin1(row.locale))),
                  QString::fromUtf8(row.text))
            << row.locale << " " << row.bytes;
}
