/*
 * Fallbacks for a phone that cannot continue or stream a copy: an interrupted send restarts whole,
 * received blocks are replayed from the finished local file, and continuing a receive is refused.
 */
#include "phone/phone.h"

#include "phone/job.h"
#include "phone/read_chunks.h"
#include "phone/sentences.h"
#include "phone/transfer_error.h"

#include <QCoreApplication>

namespace ferrily {

quint64 Phone::resume(const QString& file, const Item& partial, quint64 size, quint32 parent,
                      Job& job) {
    // If this throws, the send never starts.
    remove(partial);
    send(file, partial.name, size, parent, job);
    return 0;
}

void Phone::receive(const Item& item, const QString& file, Job& job, const Received& received) {
    receive(item, file, job);
    if (!received)
        return;
    readChunks(file, [&](QByteArrayView chunk) {
        // The file is already fully copied here, yet a stop during this second read still ends the
        // receive with a throw.
        if (job.stopped())
            throw TransferError(sentences::stopped());
        received(chunk);
    });
}

void Phone::receiveFrom(const Item& item, int, quint64, Job&, const Received&) {
    // Never reached through readsFrom; a copy that gets here must start again.
    throw TransferError(
        QCoreApplication::translate("Copier", "The copy of %1 was incomplete. Try again.")
            .arg(item.name));
}

} // namespace ferrily
