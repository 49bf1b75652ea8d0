// The transfer runs: every copy in either direction goes through Runs::run.
#include "model/runs.h"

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

// Carries every copy from the main thread to the phone lane and back. run wraps copying work in a
// chore with its own Copier; launch registers the job, posts the chore to the lane and returns its
// outcome to the main thread, where the notice, the last save and the shown folder are updated.
// jobs_ holds the runs in progress: it decides busy(), and its first and last entries open and
// close shared state such as the sleep guard. The entry points check their conditions and capture
// what the browser shows before the work is posted.
QString summary(const Copier& copier) {
    QString text;
    if (copier.files() > 0) {
        // Caps the total at the largest signed 64-bit value. The cast gives std::min two arguments
        // of the same unsigned type.
        const quint64 limit = static_cast<quint64>(std::numeric_limits<qint64>::max());
        text = Model::tr("%n files copied", nullptr, copier.files()) + separator +
               byteCount(std::min(copier.bytes(), limit));
    } else {
        // Chosen whenever no file was counted, so a run that only made folders does not read as "0
        // files copied".
        text = Model::tr("Folder copied");
    }
    if (copier.renamed() > 0)
        text += separator + Model::tr("Kept both copies");
    // Not a second copy: the name held what the other side cannot store.
    if (copier.cleaned() > 0)
        text +=
            separator + (copier.sent()
                             ? Model::tr("Renamed for the phone")
                             //: %1 is "on this computer".
                             : Model::tr("Names changed to work %1").arg(words::onThisComputer()));
    if (copier.resumed() > 0)
        text += separator + Model::tr("Resumed where the last copy stopped");
    if (copier.unmarked() > 0)
        text += separator + Model::tr("Not marked: this drive keeps no file attributes");
    return text;
}

// What the lane hands back to the main thread at the end of a run.
struct Outcome {
    std::exception_ptr error;
    // Set only when the work succeeded and changed a phone folder; the end of the run then shows
    // that folder.
    std::optional<QList<Item>> path;
    QString summary;
    QStringList placed;
    // Stays empty when the chore failed or never started, and the connection then keeps the info
    // it has.
    std::optional<DeviceInfo> info;
};

} // namespace

Runs::Runs(Model& model)
    : m_(model) {}

std::shared_ptr<Job> Runs::run(const QUuid& id, const QString& title,
                               const std::optional<QString>& save, Completion completion,
                               Work work) {
    return launch(
        id, title, save, std::move(completion),
        [work = std::move(work)](Phone& phone, Job& job) {
            // Each run gets a new Copier, so the summary and the placed names cover this run
            // alone.
            Copier copier(phone, job);
            Done done;
            // The work must come first, since the two lines below read what the copier tallied
            // during it. If it throws, no Done is made and launch reports the exception instead.
            done.path = work(copier);
            done.summary = summary(copier);
            done.placed = copier.placed();
            return done;
        },
        sentences::stopped());
}

// Works in three steps: the main thread sets up the shown state, the lane runs the chore, and the
// main thread takes the outcome. It does not check busy(), so runs can overlap in jobs_.
std::shared_ptr<Job> Runs::launch(const QUuid& id, const QString& title,
                                  const std::optional<QString>& save, Completion completion,
                                  Chore chore, const QString& stopped) {
    const Task task(id);
    const std::shared_ptr<Job>& job = task.shared();
    Browsing& browsing = m_.browsing();
    // Read before setLoading(false) below wipes it. The run cuts off a listing in progress, and
    // its end uses this to know that it must browse again.
    const bool wasLoading = browsing.loading_;
    if (browsing.listing_)
        browsing.listing_->cancel();
    browsing.listing_.reset();
    browsing.setLoading(false);
    browsing.setPlacing(std::nullopt);

    // Only the first of several overlapping runs clears the old outcome. A later one leaves it
    // alone, so the failure of a run that ended meanwhile stays visible.
    if (jobs_.isEmpty()) {
        setNotice(QString());
        setProblem(false);
        setLastSave(std::nullopt);
        preventSleep_ = std::make_shared<SleepGuard>( //: Why the computer must not sleep, as the
                                                      //: desktop shows it.
            tr("Copying files over USB"));
    }
    // Added after the check above, which must see only the earlier runs.
    jobs_.append(job);
    shownRun_ = title;
    setTransfer(title);
    setFraction(std::nullopt);

    // Lane side: only hops to the main thread, where the run must still be in progress.
    std::weak_ptr<Job> weak = job;
    // The job owns this closure, so the closure holds the job weakly; a shared pointer here would
    // be a cycle that keeps the job alive for good.
    job->progress = [this, title, weak](const QString& detail, std::optional<double> fraction) {
        toMain(this, [this, title, weak, detail, fraction] {
            const std::shared_ptr<Job> running = weak.lock();
            // A stopped run's line says it is stopping until the run ends.
            if (!running || !jobs_.contains(running) || running->stopped())
                return;
            // With overlapping runs the line shows whichever reported last, and shownRun_ follows
            // it so that stopRuns can name the same run.
            shownRun_ = title;
            setTransfer(title + separator + detail);
            setFraction(fraction);
        });
    };

    m_.lane().post([this, task, save, wasLoading, stopped, completion = std::move(completion),
                    chore = std::move(chore)] {
        Outcome outcome;
        Phone* const phone = task.phone(m_.lane());
        // Tested before the phone pointer: a run stopped while it waited reports that it was
        // stopped, even if the phone has gone as well.
        if (task.job().stopped()) {
            outcome.error = std::make_exception_ptr(TransferError(stopped));
        } else if (!phone) {
            outcome.error = std::make_exception_ptr(TransferError(sentences::disconnected()));
        } else {
            // Whatever the chore throws is kept as an exception_ptr and carried to the main
            // thread, where it is turned into text.
            try {
                Done done = chore(*phone, task.job());
                outcome.path = std::move(done.path);
                outcome.summary = std::move(done.summary);
                outcome.placed = std::move(done.placed);
                // A run that changed a phone folder changed its free space too.
                if (outcome.path)
                    phone->refreshStorage();
                // Read after refreshStorage, so that a run that changed a phone folder hands back
                // info taken after the refresh.
                outcome.info = phone->info();
            } catch (...) {
                outcome.error = std::current_exception();
                // The path may already be set when refreshStorage or info throws. Clearing it
                // keeps a failed run from also reporting a changed folder.
                outcome.path.reset();
            }
        }
        toMain(this, [this, task, save, wasLoading, completion, outcome] {
            // Called before the session check below, so the caller hears of the end even when the
            // phone has been reconnected. The job is still in jobs_ here, so busy() is true inside
            // the completion.
            if (completion)
                completion(outcome.error);
            // Also ahead of the session check; otherwise a run from an earlier connection would
            // stay in jobs_ and busy() would remain true.
            jobs_.removeOne(task.shared());
            if (jobs_.isEmpty()) {
                setTransfer(QString());
                setFraction(std::nullopt);
                preventSleep_.reset();
            }
            // A stopped run still reports, so the user reads why it ended.
            if (!task.belongs(m_.connection().session()))
                return;
            if (outcome.info)
                m_.connection().setInfo(outcome.info);
            if (outcome.error) {
                setNotice(describe(outcome.error));
                setProblem(true);
                // Must follow setProblem, which resets refusal_ to false.
                setRefusal(refused(outcome.error));
            } else if (!problem_) {
                // Reached only while no problem is shown: if one of two overlapping runs fails and
                // the other then succeeds, the failure stays on display.
                setNotice(save ? outcome.summary + separator + lastComponent(*save)
                               : outcome.summary);
                // A run with no save folder passes nullopt here, which clears the earlier folder
                // and its items too.
                setLastSave(save, outcome.placed);
            }
            // Browsing is left to the run that empties jobs_.
            if (busy())
                return;
            // A changed phone folder is shown afresh. Without one, browse is called only to make
            // up for the listing this run cut off, or after an error.
            if (outcome.path)
                m_.browsing().browse(outcome.path, std::nullopt, false, true);
            else if (wasLoading || outcome.error)
                m_.browsing().browse(std::nullopt, std::nullopt, false, true);
        });
    });
    return job;
}

QString Runs::promiseTitle() {
    return tr("Copying %1").arg(words::toFileManager());
}

// items and files must have the same length, since files is indexed by the position in items.
// There is no busy() check, so a drag may add its run to others in progress.
std::shared_ptr<Job> Runs::promise(const QList<Item>& items, const QStringList& files,
                                   Landing landing, const QUuid& id, Completion completion) {
    const Browsing& browsing = m_.browsing();
    // No run exists yet on this path, so the completion is called directly here; past this point
    // launch calls it.
    if (m_.connection().session() != id || !m_.connection().info()) {
        if (completion)
            completion(
                std::make_exception_ptr(TransferError(tr("Reconnect the phone and try again."))));
        return nullptr;
    }
    // A drag may have begun in a folder no longer shown; its phone folder is known only while
    // the shown one lists it.
    const QList<Item>& rows = browsing.rows();
    // One row missing from the shown folder is enough to leave the source unset for the whole
    // drag.
    const bool shown = std::all_of(items.begin(), items.end(), [&](const Item& item) {
        return std::any_of(rows.begin(), rows.end(), [&](const Item& row) { return row == item; });
    });
    // A staging folder is no place to point the notice at, and its copies are only on their way.
    const bool staging = landing == Landing::staging;
    const std::optional<QStringList> source =
        shown && !staging ? std::optional(browsing.components()) : std::nullopt;
    // The folder of the first file stands for the whole run: "/home/u/Pics/a.jpg" gives
    // "/home/u/Pics".
    const std::optional<QString> save =
        staging || files.isEmpty() ? std::nullopt
                                   : std::optional(QFileInfo(files.first()).absolutePath());
    return run(id, promiseTitle(), save, std::move(completion),
               [items, files, source](Copier& copier) -> std::optional<QList<Item>> {
                   if (source)
                       copier.setSource(*source);
                   // A download that throws ends the loop, so the items after it are not tried and
                   // the run ends with that error.
                   for (qsizetype index = 0; index < items.size(); ++index)
                       copier.download(items[index], files[index], 0, std::nullopt);
                   // Nothing on the phone changed, so there is no folder to show afresh.
                   return std::nullopt;
               });
}

void Runs::chooseSave(const std::optional<QList<Item>>& items) {
    const Browsing& browsing = m_.browsing();
    const QList<Item> chosen = items ? *items : browsing.selectedItems();
    if (busy() || chosen.isEmpty() || !m_.panels())
        return;
    // Noted before the panel opens and compared after it closes: a choice made for a connection
    // that has since been replaced is dropped.
    const QUuid noted = m_.connection().session();
    const std::optional<QString> folder = m_.panels()->chooseFolder(tr("Copy here"), {});
    if (!folder || folder->isEmpty() || m_.connection().session() != noted)
        return;
    //: %1 is "to this computer" or "to your file manager".
    const QString title = tr("Copying %1").arg(words::toThisComputer());
    run(noted, title, *folder, nullptr,
        [chosen, target = *folder,
         source = browsing.components()](Copier& copier) -> std::optional<QList<Item>> {
            copier.setSource(source);
            copier.download(chosen, target, 0);
            return std::nullopt;
        });
}

// Like chooseSave, but the folder comes from the preferences, so no panel opens and no session
// needs comparing.
void Runs::saveSelection() {
    const QList<Item> chosen = m_.browsing().selectedItems();
    const QString target = m_.preferences().destination();
    if (busy() || chosen.isEmpty())
        return;
    run(m_.connection().session(), tr("Saving to %1").arg(lastComponent(target)), target, nullptr,
        [chosen, target,
         source = m_.browsing().components()](Copier& copier) -> std::optional<QList<Item>> {
            copier.setSource(source);
            copier.download(chosen, target, 0);
            return std::nullopt;
        });
}

void Runs::upload(const QStringList& locations, const std::optional<Place>& place,
                  const std::optional<Item>& folder) {
    if (locations.isEmpty() || busy() || !m_.connection().info())
        return;
    if (!place && m_.browsing().placing())
        return;
    // A copy of the shown path, extended by folder when one is given: a path of two items then
    // becomes three. A place overrides both, as its names are resolved instead.
    QList<Item> target = m_.browsing().path();
    if (folder)
        target.append(*folder);
    // The shortcut's folder names are read here, not on the lane.
    const std::optional<QStringList> names = place ? std::optional(place->path()) : std::nullopt;
    run(m_.connection().session(), tr("Sending to phone"), std::nullopt, nullptr,
        [locations, target, names](Copier& copier) -> std::optional<QList<Item>> {
            // Resolving takes the phone and the job, so it is part of the work on the lane.
            const QList<Item> into =
                names ? resolve(copier.phone(), *names, true, copier.job()) : target;
            copier.upload(locations, into);
            // Returning the folder makes launch refresh the storage info and show the folder when
            // the run ends.
            return into;
        });
}

void Runs::chooseSend() {
    const QList<Item>& path = m_.browsing().path();
    if (!m_.connection().info() || busy() || m_.browsing().placing() || !m_.panels())
        return;
    // last() is reached only with two or more items in the path; an empty path or a single item
    // takes the title of Place::all.
    const QString shown = path.size() <= 1 ? Place(Place::all).title() : path.last().name;
    const QUuid noted = m_.connection().session();
    const QStringList chosen = m_.panels()->chooseFiles(tr("Copy to %1").arg(shown));
    if (chosen.isEmpty() || m_.connection().session() != noted)
        return;
    // upload tests the connection, busy() and placing again before it starts the run.
    upload(chosen, std::nullopt, std::nullopt);
}

void Runs::stopRuns() {
    // Cancelling removes nothing from jobs_. Each job leaves when its end reaches the main thread,
    // so busy() stays true until then.
    for (const auto& job : jobs_)
        job->cancel();
    // What the line said (a phone finishing a file, say) is over; the lane may take a while to
    // get back.
    if (!jobs_.isEmpty()) {
        // Built from the bare title, which drops the last progress detail. Later reports from
        // stopped jobs are ignored by the progress closure, so this text is not overwritten by
        // them.
        setTransfer(shownRun_ + separator + tr("Stopping…"));
        setFraction(std::nullopt);
    }
}

void Runs::setNotice(const QString& text) {
    notice_ = text;
    emit changed();
}

void Runs::setProblem(bool problem) {
    problem_ = problem;
    // Each call resets the refusal, so a caller that wants one must call setRefusal afterwards.
    refusal_ = false;
    emit changed();
}

void Runs::setRefusal(bool refusal) {
    refusal_ = refusal;
    emit changed();
}

void Runs::setTransfer(const QString& text) {
    transfer_ = text;
    emit changed();
}

void Runs::setFraction(std::optional<double> fraction) {
    fraction_ = fraction;
    emit changed();
}

void Runs::setLastSave(const std::optional<QString>& folder, const QStringList& items) {
    lastSave_ = folder;
    // Items mean nothing without their folder, so they are kept only together with one.
    lastItems_ = folder ? items : QStringList();
    emit changed();
}

} // namespace ferrily
