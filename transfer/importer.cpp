#include "transfer/importer.h"

#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/sentences.h"
#include "phone/transfer_error.h"
#include "transfer/copier.h"

#include <QDir>

#include <cerrno>
#include <chrono>

namespace ferrily {

namespace {

// How often a long import writes down what it took, so a crash loses little; what it loses is
// found again by the destination check. A large record costs more to write, so it is never
// written for more than a fiftieth of the time.
constexpr std::chrono::steady_clock::duration saveEvery = std::chrono::seconds(2);
constexpr int saveShare = 50;

} // namespace

Importer::Importer(Copier& copier, ImportRecord& record, QString destination, bool byMonth)
    : copier_(copier)
    , record_(record)
    , destination_(std::move(destination))
    , byMonth_(byMonth)
    , index_(destination_) {}

void Importer::run(const QList<Found>& fresh) {
    auto saved = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration took{};
    try {
        for (qsizetype at = 0; at < fresh.size(); ++at) {
            if (starting)
                starting(at);
            take(fresh[at]);
            if (std::chrono::steady_clock::now() - saved >= std::max(saveEvery, saveShare * took)) {
                const auto start = std::chrono::steady_clock::now();
                record_.save();
                saved = std::chrono::steady_clock::now();
                took = saved - start;
            }
        }
    } catch (...) {
        // What was taken before the stop or the error stays taken.
        try {
            record_.save();
        } catch (...) {
        }
        throw;
    }
    record_.save();
}

void Importer::take(const Found& found) {
    const Item& item = found.item;
    const qint64 seconds = importSeconds(item);
    const QString folder = importFolder(destination_, item, byMonth_);
    if (!QDir().mkpath(folder))
        throw FileError(errno != 0 ? errno : EACCES);
    QString already;
    // Only a file the size of one already here, or of one imported under another name, is
    // compared, and only with those.
    const bool compare = index_.mayHold(item.size) || record_.alike(item.size, seconds);
    Job& job = copier_.job();
    copier_.setKeep([&](const QByteArray& digest) {
        if (!compare)
            return true;
        if (const Imported* same = record_.sameContent(item.size, seconds, digest))
            already = same->local;
        else if (const std::optional<QString> held = index_.holding(item.size, digest, [&] {
                     if (job.stopped())
                         throw TransferError(sentences::stopped());
                 }))
            already = *held;
        return already.isEmpty();
    });
    const qsizetype placed = copier_.placed().size();
    copier_.setSource(found.folder);
    copier_.download(QList<Item>{item}, folder, 0);
    Imported entry{found.folder, item.name, item.size, seconds, {}, copier_.digest()};
    if (copier_.placed().size() > placed) {
        entry.local = copier_.placed().last();
        index_.add(entry.local, item.size, entry.sha256);
        imported_ += 1;
        bytes_ += item.size;
    } else {
        entry.local = already;
        already_ += 1;
        alreadyBytes_ += item.size;
        // A month folder made for a copy that was not needed goes again.
        if (folder != destination_)
            QDir(destination_).rmpath(QDir(destination_).relativeFilePath(folder));
    }
    record_.add(entry);
}

} // namespace ferrily
