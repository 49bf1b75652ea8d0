#pragma once

#include <QString>

namespace ferrily::sentences {

// What several layers tell the user about the same situation, worded once.

// Any copy, listing or check that its job's stop flag ended.
inline const QString stopped = QStringLiteral("Copy stopped. Completed files were kept.");
// Lane work whose phone went away before it could start.
inline const QString disconnected =
    QStringLiteral("The phone disconnected. Select your files again.");
// A failure that carries no sentence of its own.
inline const QString unexpected =
    QStringLiteral("Something went wrong during the copy. Try again.");

} // namespace ferrily::sentences
