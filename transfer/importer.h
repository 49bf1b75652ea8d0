#pragma once

#include "transfer/import_plan.h"
#include "transfer/import_record.h"

#include <QList>
#include <QString>

#include <functional>

namespace ferrily {

class Copier;

// The copying of one import: each new item through the copier into the destination (or its
// month's folder), oldest first, unless a file already there or an entry of the record under
// another name holds the same content; every item goes into the record, which is written as the
// import goes and once more at its end, also when it fails. Lane only; nothing on the phone
// changes. Throws what the copier throws, or FileError.
class Importer {
public:
    Importer(Copier& copier, ImportRecord& record, QString destination, bool byMonth);

    // Told as each item begins: its place in the list.
    std::function<void(qsizetype at)> starting;

    void run(const QList<Found>& fresh);

    // Items copied, their bytes, and items found to be here already.
    int imported() const { return imported_; }
    quint64 bytes() const { return bytes_; }
    int already() const { return already_; }
    quint64 alreadyBytes() const { return alreadyBytes_; }

private:
    void take(const Found& found);

    Copier& copier_;
    ImportRecord& record_;
    QString destination_;
    bool byMonth_;
    DestinationIndex index_;
    int imported_ = 0;
    quint64 bytes_ = 0;
    int already_ = 0;
    quint64 alreadyBytes_ = 0;
};

} // namespace ferrily
