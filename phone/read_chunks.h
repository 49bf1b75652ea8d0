#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace ferrily {

// Reads a local file from start to end and hands each piece to each, so that large files never sit
// in memory whole. An exception thrown by each ends the read. Throws FileError.
void readChunks(const QString& file, const std::function<void(QByteArrayView chunk)>& each);

// The whole of a small local file, such as the installer. Throws FileError.
QByteArray readAll(const QString& file);

} // namespace ferrily
