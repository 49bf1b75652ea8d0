#pragma once

#include "phone/item.h"
#include "transfer/verification.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace ferrily {

class Job;

// One file the companion app left in the phone's inbox for Ferrily to copy.
struct Share {
    // The inbox file, named as the shared file itself after name safety; never a folder.
    Item item;
    // 32 lowercase hex digits from the file name, or 64 computed from a legacy file's identity.
    QString key;
    // The first 12 bytes of the content's SHA-256 as the phone computed them, in lowercase hex;
    // absent for legacy shares.
    std::optional<QString> stamp;

    // The share an inbox entry stands for; nothing when it is not one.
    static std::optional<Share> make(const Item& item, bool legacy);

    // Checks a completed local copy against the stamp, then marks it for the system's safety
    // checks. False when the file system keeps no user attributes, so the copy stays unmarked.
    // Throws TransferError or FileError.
    bool verify(const QString& file, Job& job) const;
    // The same for a copy whose SHA-256 was taken while it was written, so the file is not read.
    bool verify(const QString& file, QByteArrayView digest) const;

    // What the copier proves of a copy of this share: the stamp, then the mark. Implicit, so a
    // share is handed to Copier::download as it is.
    operator Verification() const;
};

// Each byte as two lowercase hexadecimal digits.
QString hex(QByteArrayView bytes);

} // namespace ferrily
