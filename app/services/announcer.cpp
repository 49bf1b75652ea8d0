#include "app/services/announcer.h"

#include "app/services/notifier.h"
#include "model/runs.h"
#include "model/settings.h"
#include "phone/clock.h"
#include "phone/job.h"
#include "phone/words.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace ferrily {

namespace {

// Written once for every share a delivery puts in place.
const QString receiptKey = QStringLiteral("latestReceipt");

} // namespace

Announcer::Announcer(const Runs& runs, const Settings& settings, Notifier& notifier,
                     std::function<bool()> attending, std::function<void()> forward, Reveal reveal,
                     QObject* parent)
    : QObject(parent)
    , runs_(runs)
    , settings_(settings)
    , notifier_(notifier)
    , attending_(std::move(attending))
    , forward_(std::move(forward))
    , reveal_(std::move(reveal)) {
    connect(&runs_, &Runs::changed, this, &Announcer::changed);
    // Emitted on the lane during a delivery; queued here ahead of the run's own end.
    connect(&settings_, &Settings::changed, this, [this](const QString& key) {
        if (busy_ && key == receiptKey)
            received_ = true;
    });
}

void Announcer::changed() {
    if (!runs_.jobs().isEmpty()) {
        if (!busy_) {
            busy_ = true;
            began_ = Clock::current().uptime();
            received_ = false;
            seen_.clear();
        }
        for (const std::shared_ptr<Job>& job : runs_.jobs())
            if (!seen_.contains(job))
                seen_.append(job);
        return;
    }
    if (!busy_)
        return;
    busy_ = false;
    // The run sets its notice after its job is gone; read it once the run's step is over.
    const double took = Clock::current().uptime() - began_;
    QMetaObject::invokeMethod(
        this,
        [this, took, received = received_, seen = std::exchange(seen_, {})] {
            ended(took, received, seen);
        },
        Qt::QueuedConnection);
}

void Announcer::ended(double took, bool received, const QList<std::shared_ptr<Job>>& seen) {
    // A batch that began meanwhile has cleared this one's notice; the user is there anyway.
    if (busy_ || settings_.quietNotifications() || attending_())
        return;
    const bool problem = runs_.problem();
    const bool stopped =
        std::any_of(seen.begin(), seen.end(), [](const auto& job) { return job->stopped(); });
    const bool long_ = took >= longCopy;

    Note note;
    note.body = runs_.notice();
    note.chosen = forward_;
    if (received && !problem) {
        // One file is named, as the desktop's notifications name what arrived.
        const QStringList& placed = runs_.lastItems();
        const QFileInfo only(placed.size() == 1 ? placed.constFirst() : QString());
        //: %1 is the name of the one file received.
        note.summary =
            only.isFile() ? tr("%1 received").arg(only.fileName()) : tr("Files received");
        note.category = QStringLiteral("transfer.complete");
    } else if (!long_) {
        return;
    } else if (stopped) {
        note.summary = tr("Copy stopped");
        note.category = QStringLiteral("transfer");
    } else if (problem) {
        note.summary = tr("Copy failed");
        note.category = QStringLiteral("transfer.error");
    } else {
        note.summary = tr("Copy finished");
        note.category = QStringLiteral("transfer.complete");
    }
    if (!problem && runs_.lastSave()) {
        note.actionLabel = words::showInFolder();
        note.action = [reveal = reveal_, folder = *runs_.lastSave(), items = runs_.lastItems()] {
            reveal(folder, items);
        };
    }
    notifier_.notify(std::move(note));
}

} // namespace ferrily
