#pragma once

#include "phone/item.h"

#include <QList>

namespace ferrily {

class Job;
class Phone;

// Deletes phone items with everything in them, each folder's entries before the folder, as
// phones that refuse to delete a folder still holding anything need. Lane only. A stop or the
// first error ends it; what was deleted stays deleted and the sentence says how far it got.
class Eraser {
public:
    // One object to delete and the folder it is in.
    struct Entry {
        Item item;
        quint32 parent = rootId;
    };

    Eraser(Phone& phone, Job& job);
    Eraser(const Eraser&) = delete;
    Eraser& operator=(const Eraser&) = delete;

    // The items of folder parent with everything they hold, in the order they can be deleted.
    // Reads every folder of the trees and deletes nothing. Throws TransferError.
    QList<Entry> plan(const QList<Item>& items, quint32 parent);
    // Deletes the planned entries in order. Throws TransferError.
    void erase(const QList<Entry>& plan);

    // The entries deleted so far, in order.
    const QList<Entry>& erased() const { return erased_; }

private:
    QString howFar(qsizetype total) const;

    Phone& phone_;
    Job& job_;
    QList<Entry> erased_;
};

} // namespace ferrily
