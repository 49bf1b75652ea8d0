// The transfer runs: every copy in either direction goes through Model::run.
#include "model/model.h"

#include "model/panels.h"
#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/phone.h"
#include "phone/sentences.h"
#include "phone/task.h"
#include "phone/transfer_error.h"
#include "phone/words.h"
#include "transfer/byte_count.h"
#include "transfer/copier.h"
#include "transfer/names.h"
#include "transfer/resolve.h"
#include "transfer/sleep_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace ferrily {

namespace {

// Describes a finished run from the copier's counters; a run that copied no files, such as one of
// an empty folder, is reported as a folder.
QString summary(const Copier& copier) {
    QString text;
    if (copier.files() > 0) {
        // The byte total is unsigned; capping it at the largest qint64 keeps it from turning
        // negative as a signed number.
        const quint64 limit = static_cast<quint64>(std::numeric_limits<qint64>::max());
        text = Model::tr("%n files copied", nullptr, copier.files()) + separator +
               byteCount(std::min(copier.bytes(), limit));
    } else {
        text = Model::tr("Folder copied");
    }
    if (copier.renamed() > 0)
        text += separator + Model::tr("Kept both copies");
    if (copier.resumed() > 0)
        text += separator + Model::tr("Resumed where the last copy stopped");
    if (copier.unmarked() > 0)
        text += separator + Model::tr("Not marked: this drive keeps no file attributes");
    return text;
}

// What the lane hands back to the main thread at the end of a run.
struct Outcome {
    // Null after a success. When it is set, the main thread shows its description and does not
    // read summary or placed.
    std::exception_ptr error;
    // The phone folder an upload went into, empty for downloads; when set, it is browsed at the
    // end.
    std::optional<QList<Item>> path;
    QString summary;
    QStringList placed;
    std::optional<DeviceInfo> info;
};

} // namespace

// Wraps work in a chore for launch(). The copier is created on the lane for this run alone, and
// its counters are read only after work returns; if work throws, no summary is made and launch()
// reports the error.
void Model::run(const QUuid& id, const QString& title, const std::optional<QString>& save,
                Completion completion, Work work) {
    launch(
        id, title, save, std::move(completion),
        [work = std::move(work)](Phone& phone, Job& job) {
            Copier copier(phone, job);
            Done done;
            done.path = work(copier);
            done.summary = summary(copier);
            done.placed = copier.placed();
            return done;
        },
        sentences::stopped());
}

// Prepares the run on the main thread, posts the chore to the lane and finishes on the main thread
// again. The same job object is held by the task, by jobs_ and, weakly, by its own progress
// callback, which is how a late callback recognises its run.
void Model::launch(const QUuid& id, const QString& title, const std::optional<QString>& save,
                   Completion completion, Chore chore, const QString& stopped) {
    const Task task(id);
    const std::shared_ptr<Job>& job = task.shared();
    // A listing in progress is given up for the run, so this is remembered to browse again at the
    // end.
    const bool wasLoading = loading_;
    if (listing_)
        listing_->cancel();
    listing_.reset();
    setLoading(false);
    setPlacing(std::nullopt);

    // Only the first of several overlapping runs clears the last result and starts the sleep
    // guard; later ones join it, and the last to end releases it.
    if (jobs_.isEmpty()) {
        setNotice(QString());
        setProblem(false);
        setLastSave(std::nullopt);
        preventSleep_ = std::make_shared<SleepGuard>( //: Why the computer must not sleep, as the
                                                      //: desktop shows it.
            tr("Copying files over USB"));
    }
    jobs_.append(job);
    shownRun_ = title;
    setTransfer(title);
    setFraction(std::nullopt);

    // Lane side: only hops to the main thread, where the run must still be in progress.
    std::weak_ptr<Job> weak = job;
    // The job stores this callback, so a shared pointer inside it would keep the job alive
    // forever; the weak one also lets updates that arrive after the run be dropped.
    job->progress = [this, title, weak](const QString& detail, std::optional<double> fraction) {
        toMain(this, [this, title, weak, detail, fraction] {
            const std::shared_ptr<Job> running = weak.lock();
            // A stopped run's line says it is stopping until the run ends.
            if (!running || !jobs_.contains(running) || running->stopped())
                return;
            shownRun_ = title;
            setTransfer(title + separator + detail);
            setFraction(fraction);
        });
    };

    lane_.post([this, task, save, wasLoading, stopped, completion = std::move(completion),
                chore = std::move(chore)] {
        Outcome outcome;
        Phone* const phone = task.phone(lane_);
        // Tested before the phone, so a run stopped while waiting for its turn says so even when
        // the phone is gone too. The chore is not started in either case.
        if (task.job().stopped()) {
            outcome.error = std::make_exception_ptr(TransferError(stopped));
        } else if (!phone) {
            outcome.error = std::make_exception_ptr(TransferError(sentences::disconnected()));
        } else {
            // Exceptions are carried to the main thread in the outcome instead of escaping into
            // the lane.
            try {
                Done done = chore(*phone, task.job());
                outcome.path = std::move(done.path);
                outcome.summary = std::move(done.summary);
                outcome.placed = std::move(done.placed);
                // A run that changed a phone folder changed its free space too.
                if (outcome.path)
                    phone->refreshStorage();
                outcome.info = phone->info();
            } catch (...) {
                outcome.error = std::current_exception();
                // refreshStorage() or info() may throw after the chore has set the path, and a
                // failed run must not open its target.
                outcome.path.reset();
            }
        }
        toMain(this, [this, task, save, wasLoading, completion, outcome] {
            // Comes before the session check, so the caller hears of the end even when the
            // connection has changed. It also comes before the job leaves jobs_, so the run still
            // counts as in progress while completion runs.
            if (completion)
                completion(outcome.error);
            jobs_.removeOne(task.shared());
            if (jobs_.isEmpty()) {
                setTransfer(QString());
                setFraction(std::nullopt);
                preventSleep_.reset();
            }
            // A stopped run still reports, so the user reads why it ended.
            if (!task.belongs(session_))
                return;
            if (outcome.info)
                setInfo(outcome.info);
            if (outcome.error) {
                setNotice(describe(outcome.error));
                setProblem(true);
            } else if (!problem_) {
                // Reached only while no problem is shown, so a success does not cover the failure
                // of another run that overlapped it.
                setNotice(save ? outcome.summary + separator + lastComponent(*save)
                               : outcome.summary);
                setLastSave(save, outcome.placed);
            }
            // Only a run that leaves nothing busy browses: to the folder it uploaded into, or else
            // when it had interrupted a listing or failed. A plain successful download leaves the
            // rows as they are.
            if (busy())
                return;
            if (outcome.path)
                browse(outcome.path, std::nullopt, false, true);
            else if (wasLoading || outcome.error)
                browse(std::nullopt, std::nullopt, false, true);
        });
    });
}

QString Model::promiseTitle() {
    return tr("Copying %1").arg(words::toFileManager());
}

void Model::promise(const Item& item, const QString& file, const QUuid& id, Completion completion) {
    // id is the session the promise was made in. After a reconnect no run starts, and completion
    // gets the error at once, within this call.
    if (session_ != id || !info_) {
        if (completion)
            completion(
                std::make_exception_ptr(TransferError(tr("Reconnect the phone and try again."))));
        return;
    }
    // A drag may have begun in a folder no longer shown; its phone folder is known only while
    // the shown one lists it.
    const bool shown =
        std::any_of(rows_.begin(), rows_.end(), [&](const Item& row) { return row == item; });
    const std::optional<QStringList> source = shown ? std::optional(components()) : std::nullopt;
    // The folder holding file is passed as the save location, so the summary names that folder.
    run(id, promiseTitle(), QFileInfo(file).absolutePath(), std::move(completion),
        [item, file, source](Copier& copier) -> std::optional<QList<Item>> {
            if (source)
                copier.setSource(*source);
            copier.download(item, file, 0, std::nullopt);
            return std::nullopt;
        });
}

// Uses the given items, or the selection when there are none given; a list that is given but empty
// does nothing.
void Model::chooseSave(const std::optional<QList<Item>>& items) {
    const QList<Item> chosen = items ? *items : selectedItems();
    if (busy() || chosen.isEmpty() || !panels_)
        return;
    // The connection can change while the dialog is open, and the chosen items belong to this
    // session, so it is compared again afterwards.
    const QUuid noted = session_;
    const std::optional<QString> folder = panels_->chooseFolder(tr("Copy here"), {});
    if (!folder || folder->isEmpty() || session_ != noted)
        return;
    //: %1 is "to this computer" or "to your file manager".
    const QString title = tr("Copying %1").arg(words::toThisComputer());
    // components() is evaluated here on the main thread and captured as a copy, so the lane does
    // not read the model's path.
    run(noted, title, *folder, nullptr,
        [chosen, target = *folder,
         source = components()](Copier& copier) -> std::optional<QList<Item>> {
            copier.setSource(source);
            copier.download(chosen, target, 0);
            return std::nullopt;
        });
}

void Model::saveSelection() {
    const QList<Item> chosen = selectedItems();
    // Copied, so changing the destination later does not redirect a run that is still waiting on
    // the lane.
    const QString target = destination_;
    if (busy() || chosen.isEmpty())
        return;
    run(session_, tr("Saving to %1").arg(lastComponent(target)), target, nullptr,
        [chosen, target, source = components()](Copier& copier) -> std::optional<QList<Item>> {
            copier.setSource(source);
            copier.download(chosen, target, 0);
            return std::nullopt;
        });
}

// Sends to the place when one is given, otherwise to the shown folder or, with folder, to that one
// inside it. When a place is given, folder has no effect.
void Model::upload(const QStringList& locations, const std::optional<Place>& place,
                   const std::optional<Item>& folder) {
    if (locations.isEmpty() || busy() || !info_)
        return;
    // While placing_ is set, only a call that names its place may send; path_ is not used as the
    // target.
    if (!place && placing_)
        return;
    QList<Item> target = path_;
    if (folder)
        target.append(*folder);
    // The shortcut's folder names are read here, not on the lane.
    const std::optional<QStringList> names = place ? std::optional(place->path()) : std::nullopt;
    run(session_, tr("Sending to phone"), std::nullopt, nullptr,
        [locations, target, names](Copier& copier) -> std::optional<QList<Item>> {
            // Resolving needs the phone, so it happens on the lane as part of the run, and its
            // errors end the run like a failed copy.
            const QList<Item> into =
                names ? resolve(copier.phone(), *names, true, copier.job()) : target;
            copier.upload(locations, into);
            // Returning the folder makes launch() refresh the free space and browse there.
            return into;
        });
}

void Model::chooseSend() {
    if (!info_ || busy() || placing_ || !panels_)
        return;
    // A path of one entry or none has no folder name to show, so the title of Place::all is used.
    const QString shown = path_.size() <= 1 ? Place(Place::all).title() : path_.last().name;
    const QUuid noted = session_;
    const QStringList chosen = panels_->chooseFiles(tr("Copy to %1").arg(shown));
    if (chosen.isEmpty() || session_ != noted)
        return;
    // upload() checks info_, busy() and placing_ again, as they may have changed during the
    // dialog.
    upload(chosen, std::nullopt, std::nullopt);
}

void Model::chooseDestination() {
    if (busy() || !panels_)
        return;
    const std::optional<QString> folder = panels_->chooseFolder(tr("Receive here"), destination_);
    // A cancelled dialog or an empty answer keeps the present destination.
    if (folder && !folder->isEmpty())
        setDestination(*folder);
}

} // namespace ferrily
