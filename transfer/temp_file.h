#pragma once

#include <QString>

#include <chrono>
#include <sys/types.h>

namespace ferrily {

// The hidden file a copy is written into beside its destination, so that the destination's name
// never holds a partial file. Whatever is left at the hidden name is removed when the guard goes,
// unless it was moved into place.
class TempFile {
public:
    // Chooses a fresh hidden name in the destination's folder; creates nothing.
    explicit TempFile(const QString& destination);
    // The same at a hidden name the caller chose in the destination's folder.
    TempFile(const QString& destination, const QString& hidden);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const QString& path() const { return path_; }

    // Gives the file the mode a new file of the user's gets, then moves it to the destination,
    // never replacing what is there. Throws FileError.
    void commit();
    // The same to another name in the destination's folder.
    void commit(const QString& destination);

    const QString& destination() const { return destination_; }

    // Leaves the file where it is when the guard goes, for a copy that can go on later.
    void keep() { moved_ = true; }

private:
    QString path_;
    QString destination_;
    bool moved_ = false;
};

// Removes the hidden files of copies that a killed or crashed run of Ferrily left in folder:
// only names of the temporary-file form, only regular files, and only those last written before
// this process started, so a copy running now is never touched; and the kept copies of interrupted
// copies that are too old or too many (removeResumables). Each folder is swept once per process;
// later calls for it do nothing. Returns how many files went. Never throws.
int sweepLeftovers(const QString& folder);
// The sweep itself, for files whose status last changed before the given time, with kept copies
// judged at now.
int removeLeftovers(const QString& folder, std::chrono::system_clock::time_point before,
                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// The mode the process's umask gives a newly created file (0644 under the usual 022).
mode_t newFileMode();

// Renames without ever replacing an existing entry at to (EEXIST then). Throws FileError.
void moveNoReplace(const QString& from, const QString& to);
// The same through a hard link, for file systems that refuse the no-replace rename; where they
// keep no links either, through reserveNoReplace.
void linkNoReplace(const QString& from, const QString& to);
// The same for file systems with neither (FAT): takes the name with an exclusive create, then
// renames over that reservation while it is still the empty file this call made.
void reserveNoReplace(const QString& from, const QString& to);

} // namespace ferrily
