#include "transfer/byte_count.h"

#include <QLatin1StringView>

#include <array>
#include <cmath>

namespace ferrily {

namespace {

struct Unit {
    QLatin1StringView name;
    int decimals = 0;
};

constexpr std::array<Unit, 6> units{{
    {QLatin1StringView("KB"), 0},
    {QLatin1StringView("MB"), 1},
    {QLatin1StringView("GB"), 2},
    {QLatin1StringView("TB"), 2},
    {QLatin1StringView("PB"), 2},
    {QLatin1StringView("EB"), 2},
}};

} // namespace

QString byteCount(quint64 bytes) {
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" bytes");

    double scaled = static_cast<double>(bytes);
    for (size_t i = 0; i < units.size(); ++i) {
        scaled /= 1000.0;
        const double step = std::pow(10.0, units[i].decimals);
        const double rounded = std::round(scaled * step) / step;
        // 999,999 bytes round to 1000 KB, which reads better one unit up.
        if (rounded < 1000.0 || i + 1 == units.size()) {
            QString text = QString::number(rounded, 'f', units[i].decimals);
            if (text.contains(QLatin1Char('.'))) {
                while (text.endsWith(QLatin1Char('0')))
                    text.chop(1);
                if (text.endsWith(QLatin1Char('.')))
                    text.chop(1);
            }
            return text + QLatin1Char(' ') + units[i].name;
        }
    }
    return {};
}

} // namespace ferrily
