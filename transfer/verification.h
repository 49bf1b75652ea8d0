#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace ferrily {

// What a download proves of a complete copy before the copy takes its name, beyond its size. A
// share brings one (shares/share.h): its stamp, then the mark for the system's safety checks.
struct Verification {
    // The proof needs the content's SHA-256, which the copy then takes as the bytes arrive.
    bool digest = false;
    // Checks the copy, given its SHA-256 when digest asks for one (else empty), and marks it.
    // False when the file system keeps no mark. Throws TransferError or FileError.
    std::function<bool(const QString& file, QByteArrayView digest)> check;
};

} // namespace ferrily
