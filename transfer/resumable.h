#pragma once

#include "phone/unique_fd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <sys/stat.h>

namespace ferrily {

// How long and how many kept copies a folder holds before the oldest go.
inline constexpr std::chrono::hours resumeLife{24 * 7};
inline constexpr int resumablePerFolder = 3;

// What makes a phone file the same file in another session or after a restart.
struct Origin {
    // Phone::identity.
    QString phone;
    // The names of its folder below the storage root.
    QStringList folder;
    QString name;
    quint64 size = 0;
    // Seconds since 1970; absent when the phone gives no date.
    std::optional<qint64> modified;

    friend bool operator==(const Origin&, const Origin&) = default;
};

// The kept record of an interrupted copy: which file, how many of its first bytes are safely on
// disk in the hidden file beside the record, and a digest of those bytes' first and last
// mebibyte, so that another file put at the hidden name is not taken for the kept one.
struct Kept {
    Origin origin;
    quint64 bytes = 0;
    QByteArray sample;
};

// The sample of a file's first bytes, read through fd; empty when it cannot be read.
QByteArray sampleOf(int fd, quint64 bytes);

// Files that lie in the user's folders between two runs are outside input: opened without
// following a link and without waiting for a pipe's other end, and taken only when the
// descriptor is a regular file of this user's with no other name. status is the descriptor's.
UniqueFd openOutside(const QString& path, int flags, struct stat& status);
// Such a file read whole; absent when it is anything else or larger than limit.
std::optional<QByteArray> readOutside(const QString& path, qint64 limit);
// Writes a whole file under the name writing, flushes it and renames it over path, so that path
// holds either the old text or the new, never a part of it, and whatever stood at path (a link
// included) is replaced, never written through.
bool replaceAtomically(const QString& path, const QString& writing, const QByteArray& bytes);

// The record's text, and its reading back. Anything that is not a record of this version, or
// whose byte count exceeds the size, reads as none.
QByteArray recordText(const Kept& kept);
std::optional<Kept> parseRecord(const QByteArray& text);

// The hidden file that a large copy is written into, at a name made from its phone, folder and
// name so that the next save of that file into the same folder finds it, and the record kept
// beside it when
// the copy is interrupted. Neither ever takes a final name; the leftover sweep removes the ones
// that are too old or too many. Lane only.
class Resumable {
public:
    Resumable(const QString& folder, const Origin& origin);

    // ".ferrily-resume-" + 32 hexadecimal digits + ".part", and the record's ".record".
    const QString& path() const { return path_; }
    const QString& record() const { return record_; }

    // How many bytes a copy can keep: the recorded count when the record belongs to this origin
    // and the hidden file holds at least that many, with the sample recorded, and the file cut to
    // it, which file() then holds open. Any other case, or usable false, removes both and gives 0;
    // what cannot be removed (a folder, say) still stands at the name then. Never throws.
    quint64 take(bool usable);
    // The file take checked, open for reading and writing; -1 before and after.
    int file() const { return file_.get(); }
    // Closes it; false when the data written may not have reached the file system.
    bool closeFile() { return file_.close(); }
    // Flushes the hidden file to disk, then records its length atomically and drops the oldest
    // kept copies past the folder's bound. False, with both removed, when that fails.
    bool keep();
    // Removes the record; the file goes with the copy's temporary-file guard.
    void forget();
    // Removes both.
    void remove();
    // Removes the kept copies of this phone file in every other folder that ever held one.
    void removeElsewhere() const;

private:
    QString folder_;
    Origin origin_;
    QString path_;
    QString record_;
    UniqueFd file_;
};

// Whether a name is one of a kept copy's files: ".part", ".record", or a record being written.
enum class ResumableFile { none, part, record, writing };
ResumableFile resumableFile(const QString& name);

// Now as the file system stamps a file's times: its coarse clock, which lags the precise one by
// up to a tick, so that a file made after this moment never reads as made before it.
std::chrono::system_clock::time_point fileTimeNow();

// The sweep of a folder's kept copies: records without their file, files without their record
// last changed before started, kept copies older than resumeLife at now, and the oldest past
// resumablePerFolder; in the same reading of the folder, regular files whose name leftover
// accepts, last changed before started. Returns how many files went. Never throws.
int removeResumables(const QString& folder, std::chrono::system_clock::time_point started,
                     std::chrono::system_clock::time_point now,
                     bool (*leftover)(const char* name) = nullptr);

// The file that lists the folders where kept copies were left, so that a copy saved elsewhere
// removes them. By default in the user's application data folder.
void useResumableIndex(const QString& file);

} // namespace ferrily
