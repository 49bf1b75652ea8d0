#include "phone/phone.h"

#include "phone/job.h"
#include "phone/read_chunks.h"
#include "phone/sentences.h"
#include "phone/transfer_error.h"

namespace ferrily {

void Phone::receive(const Item& item, const QString& file, Job& job, const Received& received) {
    receive(item, file, job);
    if (!received)
        return;
    readChunks(file, [&](QByteArrayView chunk) {
        if (job.stopped())
            throw TransferError(sentences::stopped);
        received(chunk);
    });
}

void Phone::receiveFrom(const Item& item, const QString&, quint64, Job&, const Received&) {
    // Never reached through readsFrom; a copy that gets here must start again.
    throw TransferError(QStringLiteral("The copy of ") + item.name +
                        QStringLiteral(" was incomplete. Try again."));
}

} // namespace ferrily
