#pragma once

#include <QLocale>
#include <QString>

namespace ferrily {

// A file size as people read it, in decimal units (1 KB = 1000 bytes): "999 bytes", "3 MB",
// "1.5 MB", "2.35 GB". Kilobytes show no decimals, megabytes one, larger units two; trailing
// zeros are dropped. The units are translated and the number follows the locale ("1,5 MB").
QString byteCount(quint64 bytes, const QLocale& locale = QLocale());

} // namespace ferrily
