#pragma once

#include "phone/item.h"
#include "transfer/resumable.h"
#include "transfer/send_records.h"
#include "transfer/verification.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ferrily {

class Job;
class Phone;

// The recursive copy engine of one transfer run, in both directions. Lane only.
// Copies never replace: local files go through a hidden temporary file and names in use are
// numbered. The first error ends the whole call tree; whatever was completed stays.
class Copier {
public:
    // The deepest nesting copied; the items of depth 0 are the ones the user chose.
    static constexpr int maxDepth = 95;
    // A copy of a file this large that the cable or the phone cuts off is remembered, either way,
    // and the next copy of the same file into the same folder goes on from what was kept. Below
    // it, a copy over USB 2 starts again within a few seconds.
    static constexpr quint64 resumeFrom = 64 * 1024 * 1024;

    Copier(Phone& phone, Job& job);
    Copier(const Copier&) = delete;
    Copier& operator=(const Copier&) = delete;

    // Copies one phone item to exactly this local path, which must not exist yet. A file with a
    // verification (a share) is verified before the copy takes its name. Throws TransferError or
    // FileError. The verification has no default, so that download({item}, folder, 0) can only
    // mean the list form.
    void download(const Item& item, const QString& exactly, int depth,
                  const std::optional<Verification>& verification);
    // Copies phone items into an existing local folder, each under a name nothing there uses.
    void download(const QList<Item>& items, const QString& into, int depth);
    // Copies local files and folders into a phone folder, numbering names already in use there
    // without regard to case or Unicode composition.
    void upload(const QStringList& locations, quint32 parent, int depth);
    // The same into the last folder of path, whose names let a large send that is cut off
    // resume later, also in another session.
    void upload(const QStringList& locations, const QList<Item>& path);

    // The phone folder the items of the following downloads are in, as its names below the
    // storage root. Only a large copy whose folder is known can go on after an interruption.
    void setSource(const QStringList& folder) { source_ = folder; }

    // Asked with the SHA-256 of each received file, taken while it arrived, before the file takes
    // its name: false drops the copy (counted in dropped()) as one that is not needed.
    using Keep = std::function<bool(const QByteArray& sha256)>;
    void setKeep(Keep keep) { keep_ = std::move(keep); }
    // The SHA-256 of the last file received while a keep test is set.
    const QByteArray& digest() const { return digest_; }
    int dropped() const { return dropped_; }

    Phone& phone() const { return phone_; }
    Job& job() const { return job_; }

    // Files completely copied (folders do not count), their bytes, the items numbered because
    // their name was in use, and those stored under their name only made safe for where it went.
    int files() const { return files_; }
    quint64 bytes() const { return bytes_; }
    int renamed() const { return renamed_; }
    int cleaned() const { return cleaned_; }
    // Whether this copier sent to the phone, which is what cleaned names were made safe for.
    bool sent() const { return sent_; }
    // Files whose send went on from what an interrupted one had left on the phone.
    int resumed() const { return resumed_; }
    // Shares delivered without the safety mark, on file systems that keep no attributes.
    int unmarked() const { return unmarked_; }
    // The local files and folders that the copy put in place at its top level, in order.
    const QStringList& placed() const { return placed_; }

private:
    // The path the file took, or nothing when the keep test dropped it.
    std::optional<QString> downloadFile(const Item& item, const QString& exactly,
                                        const std::optional<Verification>& verification);
    void checkStopped() const;
    // Counts an item stored as name, whose own name is own and whose safe form is clean.
    void count(const QString& own, const QString& clean, const QString& name);
    // Sends one file, going on from an interrupted send where one is remembered here.
    void sendFile(const QString& location, const QString& own, quint64 size, qint64 modified,
                  quint32 parent, const QList<Item>& children, QSet<QString>& taken);
    // What identifies the item for a copy that can go on later; absent for small files, an
    // unknown folder or a phone without a serial.
    std::optional<Origin> originOf(const Item& item) const;

    Phone& phone_;
    Job& job_;
    int files_ = 0;
    quint64 bytes_ = 0;
    int renamed_ = 0;
    int cleaned_ = 0;
    bool sent_ = false;
    int unmarked_ = 0;
    int resumed_ = 0;
    int dropped_ = 0;
    Keep keep_;
    QByteArray digest_;
    std::optional<QStringList> source_;
    QStringList placed_;
    // The names of the phone folder being filled, when known.
    std::optional<QStringList> where_;
    SendRecords records_;
};

} // namespace ferrily
