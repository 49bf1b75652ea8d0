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
            throw TransferError(sentences::stopped());
        received(chunk);
    });
}

} // namespace ferrily
