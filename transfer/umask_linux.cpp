#include "transfer/umask.h"

#include <QByteArray>
#include <QFile>

namespace ferrily {

// The kernel reports the mask among the process's status lines, without /proc nothing.
std::optional<mode_t> currentUmask() {
    // It reports a size of 0, so it is read whole rather than up to its end.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Umask:"))
            continue;
        bool ok = false;
        const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok)
            return static_cast<mode_t>(mask & 0777);
    }
    return std::nullopt;
}

} // namespace ferrily
