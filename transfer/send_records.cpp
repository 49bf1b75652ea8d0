/*
 * Keeps notes about interrupted sends as one JSON array, newest first, and hands a note back when
 * the same send is tried again. Nothing is cached: take and note each read the file through all,
 * change the list and write it back whole through save, so their calls must not overlap. Age and
 * count are checked on reading, so an expired entry stays in the file until the next save.
 */
#include "transfer/send_records.h"

#include "phone/clock.h"
#include "transfer/resumable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>

namespace ferrily {

namespace {

// Size and modified go out as text because a double is exact only up to 2^53, about 9.0e15: a
// nanosecond time near 1.7e18 would lose its last digits and fail the exact comparison in take.
// The milliseconds in noted, near 1.7e12, fit.
QJsonObject toJson(const SendRecord& record) {
    return {{QStringLiteral("phone"), record.phone},
            {QStringLiteral("folder"), QJsonArray::fromStringList(record.folder)},
            {QStringLiteral("name"), record.name},
            {QStringLiteral("local"), record.local},
            {QStringLiteral("size"), QString::number(record.size)},
            {QStringLiteral("modified"), QString::number(record.modified)},
            {QStringLiteral("noted"), record.noted.toMSecsSinceEpoch()}};
}

std::optional<SendRecord> fromJson(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    SendRecord record;
    bool sized = false;
    bool dated = false;
    record.phone = object.value(QStringLiteral("phone")).toString();
    for (const QJsonValue& name : object.value(QStringLiteral("folder")).toArray())
        record.folder.append(name.toString());
    record.name = object.value(QStringLiteral("name")).toString();
    record.local = object.value(QStringLiteral("local")).toString();
    record.size = object.value(QStringLiteral("size")).toString().toULongLong(&sized);
    record.modified = object.value(QStringLiteral("modified")).toString().toLongLong(&dated);
    const QJsonValue noted = object.value(QStringLiteral("noted"));
    // A missing or wrongly typed value reads as empty text, which fails the number parse or the
    // isEmpty checks, so one bad entry is dropped alone. An empty folder list is accepted.
    if (!sized || !dated || !noted.isDouble() || record.phone.isEmpty() || record.name.isEmpty() ||
        record.local.isEmpty())
        return std::nullopt;
    record.noted = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(noted.toDouble()), Qt::UTC);
    return record;
}

} // namespace

SendRecords::SendRecords(QString file)
    : file_(std::move(file)) {}

QString SendRecords::standardFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/interrupted-sends.json");
}

QList<SendRecord> SendRecords::all() const {
    // A record file is a few hundred bytes; anything much larger is not one.
    const std::optional<QByteArray> bytes = readOutside(file_, 1 << 20);
    if (!bytes)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    const QDateTime oldest = Clock::current().now().addDays(-keptDays);
    QList<SendRecord> records;
    for (const QJsonValue& value : document.array()) {
        const std::optional<SendRecord> record = fromJson(value);
        // The array is newest first, so once eight are taken the ones passed over are the oldest.
        // A record exactly seven days old still counts.
        if (record && record->noted >= oldest && records.size() < most)
            records.append(*record);
    }
    return records;
}

std::optional<SendRecord> SendRecords::take(const QString& phone, const QStringList& folder,
                                            const QString& local, quint64 size, qint64 modified) {
    QList<SendRecord> records = all();
    std::optional<SendRecord> found;
    const auto mine = [&](const SendRecord& record) { return record.local == local; };
    const auto at = std::find_if(records.begin(), records.end(), mine);
    if (at == records.end())
        return std::nullopt;
    // The object's name is not compared, since the caller learns it from the record returned. The
    // copy into found comes before removeIf, which invalidates at.
    if (at->phone == phone && at->folder == folder && at->size == size && at->modified == modified)
        found = *at;
    records.removeIf(mine);
    save(records);
    return found;
}

void SendRecords::note(const SendRecord& record) {
    QList<SendRecord> records = all();
    records.removeIf([&](const SendRecord& kept) { return kept.local == record.local; });
    // Putting the new record in front keeps the order that lets removeLast drop the oldest: with
    // eight kept, a ninth file pushes out the last.
    records.prepend(record);
    while (records.size() > most)
        records.removeLast();
    save(records);
}

void SendRecords::save(const QList<SendRecord>& records) const {
    // No file and an empty list mean the same to all, so nothing is left behind once the last
    // record is taken.
    if (records.isEmpty()) {
        QFile::remove(file_);
        return;
    }
    QJsonArray array;
    for (const SendRecord& record : records)
        array.append(toJson(record));
    QDir().mkpath(QFileInfo(file_).absolutePath());
    // Written whole or not at all, and never through a link; a record that cannot be kept costs
    // only a resume.
    (void)replaceAtomically(file_, file_ + QStringLiteral(".new"),
                            QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace ferrily
