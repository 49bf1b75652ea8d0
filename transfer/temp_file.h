#pragma once

#include <QString>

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

    // Moves the file to the destination, never replacing what is there. Throws FileError.
    void commit();
    // The same to another name in the destination's folder.
    void commit(const QString& destination);

    const QString& destination() const { return destination_; }

private:
    QString path_;
    QString destination_;
    bool moved_ = false;
};

// Renames without ever replacing an existing entry at to (EEXIST then). Throws FileError.
void moveNoReplace(const QString& from, const QString& to);
// The same through a hard link, for file systems that refuse the no-replace rename; where they
// keep no links either, through reserveNoReplace.
void linkNoReplace(const QString& from, const QString& to);
// The same for file systems with neither (FAT): takes the name with an exclusive create, then
// renames over that reservation while it is still the empty file this call made.
void reserveNoReplace(const QString& from, const QString& to);

} // namespace ferrily
