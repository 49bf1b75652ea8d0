#include "transfer/byte_count.h"

#include <QCoreApplication>

#include <array>
#include <cmath>

namespace ferrily {

namespace {

// The unit after a number; each a whole phrase, since some languages place the unit first.
QString withUnit(int unit, const QString& number) {
    switch (unit) {
    case 0:
        //: A size in kilobytes (1000 bytes); %1 is the number.
        return QCoreApplication::translate("ByteCount", "%1 KB").arg(number);
    case 1:
        return QCoreApplication::translate("ByteCount", "%1 MB").arg(number);
    case 2:
        return QCoreApplication::translate("ByteCount", "%1 GB").arg(number);
    case 3:
        return QCoreApplication::translate("ByteCount", "%1 TB").arg(number);
    case 4:
        return QCoreApplication::translate("ByteCount", "%1 PB").arg(number);
    default:
        return QCoreApplication::translate("ByteCount", "%1 EB").arg(number);
    }
}

// Decimals shown per unit: KB, MB, GB, TB, PB, EB.
constexpr std::array<int, 6> decimals{0, 1, 2, 2, 2, 2};

} // namespace

QString byteCount(quint64 bytes, const QLocale& locale) {
    if (bytes == 0)
        //: The size of an empty file or folder.
        return QCoreApplication::translate("ByteCount", "Zero KB");
    if (bytes < 1000)
        return QCoreApplication::translate("ByteCount", "%n bytes", nullptr, int(bytes));

    double scaled = static_cast<double>(bytes);
    for (size_t i = 0; i < decimals.size(); ++i) {
        scaled /= 1000.0;
        const double step = std::pow(10.0, decimals[i]);
        const double rounded = std::round(scaled * step) / step;
        // 999,999 bytes round to 1000 KB, which reads better one unit up.
        if (rounded < 1000.0 || i + 1 == decimals.size()) {
            // Below 1000 (and 18.45 EB at most) a number has no group separator.
            QString text = locale.toString(rounded, 'f', decimals[i]);
            const QString point = locale.decimalPoint();
            if (text.contains(point)) {
                const QString zero = locale.zeroDigit();
                while (text.endsWith(zero))
                    text.chop(zero.size());
                if (text.endsWith(point))
                    text.chop(point.size());
            }
            return withUnit(int(i), text);
        }
    }
    return {};
}

} // namespace ferrily
