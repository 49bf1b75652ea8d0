#pragma once

#include <QByteArray>
#include <QString>

namespace ferrily {

// Local paths are bytes, and Linux names need not be UTF-8. Qt's own conversions replace such
// bytes and so lose the file; these keep every byte. A byte that is not part of valid UTF-8
// becomes the lone surrogate U+DC00 + byte (as Python's surrogateescape does) and comes back
// unchanged, so a path can travel as a QString from the directory entry or URL to open().
QString localPath(const QByteArray& bytes);
QByteArray localBytes(const QString& path);

// A name as a person, or the phone, reads it: every kept byte shows as U+FFFD.
QString shownName(const QString& name);

} // namespace ferrily
