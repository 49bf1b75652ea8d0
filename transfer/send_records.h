#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ferrily {

// What is remembered of a large send to the phone that the cable or the phone cut off, so that
// the next send of the same file into the same folder can go on where it stopped.
struct SendRecord {
    QString phone;      // the phone's serial (or its name when it gives none)
    QStringList folder; // the phone folder, as the names of its path
    QString name;       // the object the send made there
    QString local;      // the local file, its size and its modification time (ns since 1970)
    quint64 size = 0;
    qint64 modified = 0;
    QDateTime noted; // when the send was cut off

    friend bool operator==(const SendRecord&, const SendRecord&) = default;
};

// A few records in a small file, one per local file, none older than a week. Reading a file that
// is missing or not readable gives no records. Lane only.
class SendRecords {
public:
    static constexpr int most = 8;
    static constexpr qint64 keptDays = 7;

    explicit SendRecords(QString file = standardFile());

    // The application's data folder's record file.
    static QString standardFile();
    const QString& file() const { return file_; }

    // The record of this local file, when one is kept, and only when it names the same phone,
    // folder, size and modification time. A send of the file anywhere ends its record, so it is
    // removed either way.
    std::optional<SendRecord> take(const QString& phone, const QStringList& folder,
                                   const QString& local, quint64 size, qint64 modified);
    // Keeps a record in place of any earlier one of the same local file; the oldest go when
    // there are more than most.
    void note(const SendRecord& record);

    // The records kept now, dropping those past a week.
    QList<SendRecord> all() const;

private:
    void save(const QList<SendRecord>& records) const;

    QString file_;
};

} // namespace ferrily
