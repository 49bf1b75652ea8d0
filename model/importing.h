#pragma once

#include "model/part.h"
#include "transfer/import_plan.h"
#include "transfer/import_record.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace ferrily {

class Job;
class Model;
class Task;

// The photo import: what the phone's camera and picture folders hold that no import from this
// phone took before, and the run that copies only that into a local folder.
class Importing : public Part {
    Q_DECLARE_TR_FUNCTIONS(ferrily::Model)
public:
    explicit Importing(Model& model);

    // Published fields: the photos and videos that are new, once the phone's folders were read.
    std::optional<int> count() const;
    quint64 bytes() const { return plan_.bytes; }
    const std::optional<QDateTime>& oldest() const { return plan_.oldest; }
    const std::optional<QDateTime>& newest() const { return plan_.newest; }
    // What the window offers, "Import 412 new photos and videos…"; empty when nothing is new.
    QString offer() const;

    // The user's choices, kept in the settings.
    QStringList sources() const;
    void setSources(const QStringList& folders);
    bool byMonth() const;
    void setByMonth(bool on);
    // Where this phone's imports go: the chosen folder, else Pictures/Ferrily/<phone name>.
    QString destination() const;
    void setDestination(const QString& folder);
    void chooseDestination();
    static QString defaultDestination(const QString& phoneName);

    // Reads the sources on the lane and counts what is new.
    void survey();
    // Copies what is new in a transfer run, oldest first; says so when nothing is.
    void start();

    // The record of the phone surveyed last, for tests and the command line.
    const ImportRecord& record() const { return record_; }
    // The record file of the connected phone, when known.
    const QString& recordFile() const { return record_.file(); }

private:
    // A new connection forgets the phone's items; a listing's end reads them again.
    friend class Browsing;
    friend class Connection;

    struct Survey;
    struct Run;
    void forget();
    // After a listing: the first survey of a connection, or one of a source's folder.
    void listed(const QStringList& shown);
    void surveyed(const Survey& result);
    void ran(const std::shared_ptr<Run>& run, const Task& task, bool ok);
    void replan();

    Model& m_;
    bool owed_ = false;
    bool surveying_ = false;
    std::shared_ptr<Job> job_;
    // The phone's key for its record and its name.
    QString phone_;
    QString phoneName_;
    QList<Found> found_;
    // What the last survey of this connection listed, so that the next reads only what is new.
    QHash<quint32, Item> known_;
    QStringList surveyedSources_;
    ImportRecord record_;
    ImportPlan plan_;
    bool counted_ = false;
};

} // namespace ferrily
