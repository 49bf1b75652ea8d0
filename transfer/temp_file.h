#pragma once

#include <QString>

#include <sys/types.h>

namespace ferrily {

// The hidden file a copy is written into beside its destination, so that the destination's name
// never holds a partial file. Whatever is left at the hidden name is removed when the guard goes,
// unless it was moved into place.
class TempFile {
public:
    // Chooses a fresh hidden name in the destination's folder; creates nothing.
    explicit TempFile(const QString& destination);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const QString& path() const { return path_; }

    // Gives the file the mode a new file of the user's gets, then moves it to the destination,
    // never replacing what is there. Throws FileError.
    void commit();

private:
    QString path_;
    QString destination_;
    bool moved_ = false;
};

// The mode the process's umask gives a newly created file (0644 under the usual 022).
mode_t newFileMode();

// Renames without ever replacing an existing entry at to (EEXIST then). Throws FileError.
void moveNoReplace(const QString& from, const QString& to);
// The same through a hard link, for file systems that refuse the no-replace rename.
void linkNoReplace(const QString& from, const QString& to);

} // namespace ferrily
