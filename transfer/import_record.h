#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace ferrily {

// One phone file that an import took: where it was on the phone, what it was, and the local file
// it became (or the one it was found to be already).
struct Imported {
    // The names of its folder below the storage root.
    QStringList folder;
    QString name;
    quint64 size = 0;
    // Seconds since 1970; 0 when the phone gave no date.
    qint64 modified = 0;
    QString local;
    // 32 bytes.
    QByteArray sha256;

    friend bool operator==(const Imported&, const Imported&) = default;
};

// What one phone's imports took, kept in a file of its own. It is read as outside input: a file
// that is not a record of this version reads as empty and is moved aside. Not thread-safe; one
// owner at a time.
class ImportRecord {
public:
    // A record larger than this is not one (about 300,000 photos).
    static constexpr qint64 largest = 64ll * 1024 * 1024;

    enum class State { fresh, read, setAside };

    ImportRecord() = default;
    explicit ImportRecord(QString file);

    // The record file of one phone (Phone::identity, or what stands in for it) in a folder, by
    // default the one useFolder named, else imports/ in the user's application data folder.
    static QString fileFor(const QString& phone, const QString& folder = {});
    // The folder of every phone's record from now on; empty returns to the standard one.
    static void useFolder(const QString& folder);

    // Reads the file. A missing file is a fresh record; an unreadable one is renamed to a name
    // beside it ending in ".unreadable" and the record starts empty. Never throws.
    static ImportRecord load(const QString& file);
    // Writes the whole record to a temporary file, flushes it to disk, then renames it over the
    // file. Throws FileError.
    void save() const;

    const QString& file() const { return file_; }
    State state() const { return state_; }
    // Where an unreadable record went.
    const QString& asideAt() const { return aside_; }

    const QList<Imported>& entries() const { return entries_; }
    bool contains(const QStringList& folder, const QString& name, quint64 size,
                  qint64 modified) const;
    // An entry of another folder or name with this size, date and content: the same photo,
    // renamed or moved on the phone.
    const Imported* sameContent(quint64 size, qint64 modified, const QByteArray& sha256) const;
    // Whether any entry has this size and date, so that a file's content is worth comparing.
    bool alike(quint64 size, qint64 modified) const;
    void add(const Imported& entry);

    // The text of a record and its reading back; nothing when any field is not as written.
    static QByteArray text(const QList<Imported>& entries);
    static std::optional<QList<Imported>> parse(const QByteArray& text);

private:
    void index(qsizetype at);

    QString file_;
    State state_ = State::fresh;
    QString aside_;
    QList<Imported> entries_;
    // Entries by the hash of their place, name, size and date, and by size and date.
    QMultiHash<size_t, qsizetype> byPlace_;
    QMultiHash<std::pair<quint64, qint64>, qsizetype> bySizeDate_;
};

} // namespace ferrily
