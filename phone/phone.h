#pragma once

#include "phone/device_info.h"
#include "phone/item.h"
#include "phone/phone_event.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace ferrily {

class Job;

// What browsing, transfers and shares use to reach the phone. Lane only.
class Phone {
public:
    // Items read so far and the folder's total number of entries.
    using Partial = std::function<void(const QList<Item>& items, int total)>;
    // The bytes of a receive, in order, each block once it is written. Must not throw.
    using Received = std::function<void(QByteArrayView bytes)>;

    virtual ~Phone() = default;

    virtual DeviceInfo info() const = 0;
    // The same phone and storage in every session and after a restart (its serial number with the
    // storage); empty when the phone gives no serial.
    virtual QString identity() const { return {}; }
    // The entries of one folder (rootId for the root). Throws TransferError.
    virtual QList<Item> list(quint32 parent, Job& job, const Partial& partial) = 0;
    // The same, taking the records in known (by id) as they are and reading only the others from
    // the phone, for a folder read again and again. Reading everything is always right, so that
    // is what a phone without the means to do better does.
    virtual QList<Item> listKnown(quint32 parent, Job& job, const QHash<quint32, Item>& known) {
        Q_UNUSED(known);
        return list(parent, job, {});
    }
    // Creates one folder and returns its id. Throws TransferError.
    virtual quint32 mkdir(const QString& name, quint32 parent) = 0;
    // Copies one local file into a phone folder and confirms its size. Throws TransferError;
    // SendCut when the phone may keep part of the file.
    virtual void send(const QString& file, const QString& name, quint64 size, quint32 parent,
                      Job& job) = 0;
    // Goes on with an interrupted send of file into partial, the object an earlier send of it
    // left in parent, from the bytes the phone kept once they are found to be the file's own.
    // Where the phone cannot, or they are not, partial is deleted and the file sent from the
    // start under partial's name. Answers the bytes that needed no sending again. Throws
    // TransferError; SendCut when the phone may again keep part of it.
    virtual quint64 resume(const QString& file, const Item& partial, quint64 size, quint32 parent,
                           Job& job);
    // The phone's serial number, which names it from one session to the next; empty when it
    // gives none.
    virtual QString serial() const { return {}; }
    // The item's size as a copy must end at it, asked of the phone where a listing may have shown
    // less (a responder that gives the low 32 bits of a size past 4 GiB). Throws TransferError.
    virtual quint64 sizeOf(const Item& item) { return item.size; }
    // Copies one phone file into a new local file. Throws TransferError.
    virtual void receive(const Item& item, const QString& file, Job& job) = 0;
    // As receive, handing every block to received as it is written, so that nobody needs to read
    // the file again. A phone that cannot stream hands over the finished file instead.
    virtual void receive(const Item& item, const QString& file, Job& job, const Received& received);
    // Whether this item can be read from an offset, so that an interrupted copy can go on.
    virtual bool readsFrom(const Item& item) const {
        Q_UNUSED(item);
        return false;
    }
    // Goes on with a copy: appends the item's bytes from offset onward to a local file that holds
    // exactly its first offset bytes, open for writing as file (the caller's descriptor, which it
    // closes), handing each block to received. Only where readsFrom. Throws TransferError.
    virtual void receiveFrom(const Item& item, int file, quint64 offset, Job& job,
                             const Received& received);
    // Gives one file or folder a new name in its folder. Throws TransferError.
    virtual void rename(const Item& item, const QString& name) = 0;
    // Deletes one file or folder. A folder should be empty: some phones refuse any other.
    // Throws TransferError.
    virtual void remove(const Item& item) = 0;

    // What the inbox and transfer runs need beyond copying.

    // A bounded search for a folder by name. checked holds the ids already ruled out and is kept
    // by the caller between calls. Throws TransferError.
    virtual std::optional<quint32> findFolder(const QString& name, quint32 parent,
                                              QSet<quint32>& checked, Job& job) = 0;
    // Rewrites a pending confirmation request file in place to "DONE " + key. True when the file
    // holds that text on return; never throws.
    virtual bool confirm(const Item& item, const QString& key) = 0;
    // Reads the storage figures again; a failure keeps the old ones.
    virtual void refreshStorage() = 0;
    // Makes the next read of this object's metadata ask the phone.
    virtual void forget(quint32 id) = 0;

    // The largest thumbnail taken from a phone: anything bigger is not a thumbnail.
    static constexpr qsizetype thumbMax = 256 * 1024;
    // The phone's own small picture of an object, as it sent it (most phones: a JPEG). Absent
    // when it has none, refuses, or sends more than thumbMax. Never throws.
    virtual std::optional<QByteArray> thumbnail(quint32 id) {
        Q_UNUSED(id);
        return std::nullopt;
    }
    // Whether the phone says when its objects change, so that what is shown of it need not be
    // read again and again to notice.
    virtual bool tellsChanges() const { return false; }
    // What the phone said since the last call, waiting at most waitMs for the first word. Never
    // throws; a phone that says nothing gives none.
    virtual QList<PhoneEvent> events(int waitMs) {
        Q_UNUSED(waitMs);
        return {};
    }
    // One object as the phone holds it now, with the folder it is in; absent when it is gone.
    // Throws TransferError for an unreadable name.
    virtual std::optional<std::pair<quint32, Item>> object(quint32 id) {
        Q_UNUSED(id);
        return std::nullopt;
    }

protected:
    Phone() = default;
    Phone(const Phone&) = default;
    Phone& operator=(const Phone&) = default;
};

} // namespace ferrily
