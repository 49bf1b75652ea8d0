#pragma once

#include "model/part.h"
#include "phone/item.h"
#include "phone/place.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace ferrily {

class Copier;
class Job;
class Model;
class Phone;

// The transfer runs: every copy in either direction, its progress line and the notice line that
// tells how the last piece of the user's work ended.
class Runs : public Part {
    Q_DECLARE_TR_FUNCTIONS(ferrily::Model)
public:
    // The work of a transfer run, on the lane: returns the phone folder it changed, if any.
    using Work = std::function<std::optional<QList<Item>>(Copier& copier)>;
    // The end of a run: null on success, else its error.
    using Completion = std::function<void(std::exception_ptr error)>;
    // What other long phone work hands back: the phone folder it changed (shown afresh), and the
    // notice of its success.
    struct Done {
        std::optional<QList<Item>> path;
        QString summary;
        // What a copy put in place at its top level, for Show in Folder.
        QStringList placed;
    };
    // Long phone work that is not a copy, run on the lane like one.
    using Chore = std::function<Done(Phone& phone, Job& job)>;
    // Where rows dragged out to the file manager go: the file the drop target named, or files
    // of a staging folder that the target is handed once they are written.
    enum class Landing { target, staging };

    explicit Runs(Model& model);

    // Published fields.
    const QString& notice() const { return notice_; }
    bool problem() const { return problem_; }
    // Whether the problem shown is a refusal (Refusal, a name, a target that could not wait),
    // which reconnecting the phone cannot help.
    bool refusal() const { return refusal_; }
    const QString& transfer() const { return transfer_; }
    std::optional<double> fraction() const { return fraction_; }
    const std::optional<QString>& lastSave() const { return lastSave_; }
    // What the last save put at the top of lastSave, for the file manager to select.
    const QStringList& lastItems() const { return lastItems_; }

    const QList<std::shared_ptr<Job>>& jobs() const { return jobs_; }
    // True while a transfer run is in progress; the views offer no new work then.
    bool busy() const { return !jobs_.isEmpty(); }

    // What the views set directly.
    void setNotice(const QString& text);
    // A problem is taken as one reconnecting may help, until setRefusal says otherwise.
    void setProblem(bool problem);
    void setRefusal(bool refusal);

    // Sets the stop flag of every transfer run in progress.
    void stopRuns();

    // Every copy goes through here. Returns the run's job.
    std::shared_ptr<Job> run(const QUuid& id, const QString& title,
                             const std::optional<QString>& save, Completion completion, Work work);
    // Every run goes through here; run wraps its work in a chore that copies.
    // stopped is the outcome of a run stopped before the lane took it up.
    std::shared_ptr<Job> launch(const QUuid& id, const QString& title,
                                const std::optional<QString>& save, Completion completion,
                                Chore chore, const QString& stopped);
    // The one door for rows dragged out to the file manager: copies items[i] to exactly
    // files[i] in one run titled promiseTitle(). completion is always called exactly once, on
    // the main thread; at once, with "Reconnect the phone and try again.", when the drag began
    // in an earlier connection, and the result is then null. Otherwise returns the run's job.
    std::shared_ptr<Job> promise(const QList<Item>& items, const QStringList& files,
                                 Landing landing, const QUuid& id, Completion completion);
    // The title of a run that copies phone files dragged out to the file manager.
    static QString promiseTitle();
    void chooseSave(const std::optional<QList<Item>>& items = std::nullopt);
    void saveSelection();
    void chooseSend();
    void upload(const QStringList& locations, const std::optional<Place>& place,
                const std::optional<Item>& folder);

private:
    // A new connection and a browse clear the notice; new folders, renames and share checks
    // point the notice at a folder.
    friend class Browsing;
    friend class Connection;
    friend class Entries;
    friend class Receiving;

    void setTransfer(const QString& text);
    void setFraction(std::optional<double> fraction);
    void setLastSave(const std::optional<QString>& folder, const QStringList& items = {});

    Model& m_;
    QString notice_;
    bool problem_ = false;
    bool refusal_ = false;
    QString transfer_;
    // The title of the run the progress line shows.
    QString shownRun_;
    std::optional<double> fraction_;
    std::optional<QString> lastSave_;
    QStringList lastItems_;
    QList<std::shared_ptr<Job>> jobs_;
    // Held while transfer runs are in progress; dropping it lets the computer sleep again.
    std::shared_ptr<void> preventSleep_;
};

} // namespace ferrily
