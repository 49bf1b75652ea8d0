#pragma once

#include <QByteArray>
#include <QString>

namespace ferrily {

// Writes the quarantine mark, value, on file. Returns 0, or the errno value of the failure
// (ENOTSUP where the file system keeps no attributes).
int markQuarantine(const QString& file, const QByteArray& value);

} // namespace ferrily
