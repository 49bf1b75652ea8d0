// The photo import: the model's count of what is new and the run that copies it.
#include "model/importing.h"

#include "model/model.h"
#include "model/panels.h"
#include "model/settings.h"
#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/phone.h"
#include "phone/sentences.h"
#include "phone/task.h"
#include "phone/transfer_error.h"
#include "transfer/byte_count.h"
#include "transfer/copier.h"
#include "transfer/importer.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

namespace ferrily {

namespace {

// A folder of the user's, cleaned of what a phone's name cannot be in a path.
QString folderName(const QString& name) {
    QString clean = name;
    clean.replace(u'/', u'-');
    clean.remove(QChar(0));
    clean = clean.trimmed();
    if (clean.isEmpty() || clean == u"." || clean == u"..")
        return QStringLiteral("Phone");
    return clean;
}

} // namespace

// What one survey hands back to the main thread.
struct Importing::Survey {
    Task task;
    QStringList sources;
    bool ok = false;
    // The phone whose record the main thread holds already.
    QString known;
    QString phone;
    QString name;
    QList<Found> found;
    // Read beside the survey, off the main thread, when the phone is not the known one.
    std::optional<ImportRecord> record;
    // The entries listed by the last survey of this connection, and by this one.
    QHash<quint32, Item> earlier;
    QHash<quint32, Item> seen;
};

// The state of one import run, filled on the lane and read back once the run ended.
struct Importing::Run {
    ImportRecord record;
    ImportPlan plan;
    QString destination;
    bool byMonth = false;
    int imported = 0;
    int already = 0;
    quint64 bytes = 0;
    QString phoneName;
};

Importing::Importing(Model& model)
    : m_(model) {
    // The user's browsing goes first: a survey on its way starts again once the listing ends.
    connect(&model.browsing(), &Part::changed, this, [this] {
        if (job_ && m_.browsing().loading()) {
            job_->cancel();
            owed_ = true;
        }
    });
    // New folders to look in change what is new.
    connect(&model.settings(), &Settings::changed, this, [this] {
        if (counted_ && sources() != surveyedSources_)
            survey();
    });
}

std::optional<int> Importing::count() const {
    if (!counted_)
        return std::nullopt;
    return static_cast<int>(plan_.fresh.size());
}

QString Importing::offer() const {
    if (!counted_ || plan_.fresh.isEmpty())
        return {};
    return tr("Import %Ln new photos and videos…", nullptr, static_cast<int>(plan_.fresh.size()));
}

QStringList Importing::sources() const {
    const std::optional<QStringList> chosen = m_.settings().importSources();
    return chosen && !chosen->isEmpty() ? *chosen : defaultImportSources();
}

void Importing::setSources(const QStringList& folders) {
    QStringList clean;
    for (const QString& folder : folders) {
        const QString trimmed = folder.split(u'/', Qt::SkipEmptyParts).join(u'/').trimmed();
        if (!trimmed.isEmpty() && !clean.contains(trimmed))
            clean.append(trimmed);
    }
    // The settings' change surveys the phone again.
    m_.settings().setImportSources(clean);
    emit changed();
}

bool Importing::byMonth() const {
    return m_.settings().importByMonth();
}

void Importing::setByMonth(bool on) {
    m_.settings().setImportByMonth(on);
    emit changed();
}

QString Importing::defaultDestination(const QString& phoneName) {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) +
                   QStringLiteral("/Pictures");
    return pictures + QStringLiteral("/Ferrily/") + folderName(phoneName);
}

QString Importing::destination() const {
    if (const std::optional<QString> chosen = m_.settings().importFolder())
        return *chosen;
    const QString name = m_.connection().info() ? m_.connection().info()->name : phoneName_;
    return defaultDestination(name);
}

void Importing::setDestination(const QString& folder) {
    m_.settings().setImportFolder(folder);
    emit changed();
}

void Importing::chooseDestination() {
    if (m_.runs().busy() || !m_.panels())
        return;
    const std::optional<QString> folder =
        m_.panels()->chooseFolder(tr("Import here"), destination());
    if (folder && !folder->isEmpty())
        setDestination(*folder);
}

void Importing::survey() {
    if (!m_.connection().info() || m_.runs().busy() || surveying_)
        return;
    Survey survey{
        Task(m_.connection().session()), sources(), false, phone_, {}, {}, {}, {}, known_, {}};
    surveying_ = true;
    owed_ = false;
    job_ = survey.task.shared();
    m_.lane().post([this, survey]() mutable {
        Phone* const phone = survey.task.phone(m_.lane());
        if (phone && !survey.task.job().stopped()) {
            // A phone without a serial is known by its name alone.
            survey.phone = phone->identity();
            survey.name = phone->info().name;
            if (survey.phone.isEmpty())
                survey.phone = QStringLiteral("name:") + survey.name;
            try {
                survey.found = surveyPhone(*phone, survey.sources, survey.task.job(),
                                           survey.earlier, &survey.seen);
                survey.earlier.clear();
                survey.ok = true;
                if (survey.phone != survey.known)
                    survey.record = ImportRecord::load(ImportRecord::fileFor(survey.phone));
            } catch (...) {
                // A failed survey leaves the count as it was; the next listing tries again.
            }
        }
        toMain(this, [this, survey] { surveyed(survey); });
    });
}

void Importing::surveyed(const Survey& result) {
    // A survey of an earlier connection leaves the current one's alone.
    if (job_ != result.task.shared())
        return;
    surveying_ = false;
    job_.reset();
    if (!result.task.belongs(m_.connection().session()))
        return;
    if (!result.ok || result.task.job().stopped()) {
        // Stopped for a listing that has already ended: its end found this survey in the way.
        if (owed_ && !m_.browsing().loading())
            survey();
        return;
    }
    phoneName_ = result.name;
    found_ = result.found;
    known_ = result.seen;
    surveyedSources_ = result.sources;
    if (result.phone != phone_) {
        phone_ = result.phone;
        record_ =
            result.record ? *result.record : ImportRecord::load(ImportRecord::fileFor(phone_));
        if (record_.state() == ImportRecord::State::setAside) {
            m_.runs().setNotice(
                tr("The record of earlier imports from %1 couldn’t be read and was set aside. "
                   "Photos already in the import folder are still skipped.")
                    .arg(phoneName_));
            m_.runs().setProblem(true);
        }
    }
    replan();
    // The folders changed while the phone was read.
    if (sources() != surveyedSources_)
        survey();
}

void Importing::replan() {
    plan_ = planImport(found_, record_);
    counted_ = true;
    emit changed();
}

void Importing::listed(const QStringList& shown) {
    if (owed_) {
        survey();
        return;
    }
    // A folder of the sources shown afresh may hold photos taken since.
    for (const QString& source : sources()) {
        const QStringList names = source.split(u'/', Qt::SkipEmptyParts);
        if (!names.isEmpty() && shown.size() >= names.size() &&
            shown.mid(0, names.size()).join(u'/').compare(names.join(u'/'), Qt::CaseInsensitive) ==
                0) {
            survey();
            return;
        }
    }
}

void Importing::start() {
    const std::optional<DeviceInfo>& info = m_.connection().info();
    if (!info || m_.runs().busy() || !counted_)
        return;
    if (plan_.fresh.isEmpty()) {
        m_.runs().setProblem(false);
        m_.runs().setNotice(tr("No new photos or videos on %1").arg(info->name));
        return;
    }
    auto run = std::make_shared<Run>();
    run->record = record_;
    run->plan = plan_;
    run->destination = destination();
    run->byMonth = byMonth();
    run->already = plan_.known;
    run->phoneName = info->name;
    const Task task(m_.connection().session());
    const QString title = tr("Importing from %1").arg(info->name);

    m_.runs().launch(
        task.session(), title, run->destination,
        [this, run, task](const std::exception_ptr& error) { ran(run, task, !error); },
        [run](Phone& phone, Job& job) {
            Copier copier(phone, job);
            Importer importer(copier, run->record, run->destination, run->byMonth);
            const QList<Found>& fresh = run->plan.fresh;
            qsizetype at = 0;
            importer.starting = [&](qsizetype next) { at = next; };
            // The run's line counts items and bytes rather than the engine's own numbering; the
            // bytes of items found here already leave the total.
            const Job::Progress shown = job.progress;
            job.progress = [&](const QString&, std::optional<double> fraction) {
                const quint64 size = fresh[at].item.size;
                const quint64 done =
                    importer.bytes() +
                    static_cast<quint64>(fraction.value_or(0.0) * static_cast<double>(size));
                const quint64 total =
                    run->plan.bytes - std::min(run->plan.bytes, importer.alreadyBytes());
                shown(tr("%1 of %2")
                              .arg(QLocale().toString(at + 1), QLocale().toString(fresh.size())) +
                          separator + tr("%1 of %2").arg(byteCount(done), byteCount(total)) +
                          separator + fresh[at].item.name,
                      fraction);
            };
            try {
                importer.run(fresh);
            } catch (...) {
                job.progress = shown;
                throw;
            }
            job.progress = shown;
            run->imported = importer.imported();
            run->bytes = importer.bytes();
            run->already += importer.already();
            Runs::Done done;
            done.summary = run->imported > 0
                               ? tr("%Ln photos and videos imported", nullptr, run->imported) +
                                     separator + byteCount(run->bytes)
                               : tr("No new photos or videos on %1").arg(run->phoneName);
            if (run->already > 0)
                done.summary += separator + tr("%Ln were already here", nullptr, run->already);
            if (copier.resumed() > 0)
                done.summary += separator + tr("Resumed where the last copy stopped");
            return done;
        },
        sentences::stopped());
}

void Importing::ran(const std::shared_ptr<Run>& run, const Task& task, bool ok) {
    Q_UNUSED(ok);
    if (!task.belongs(m_.connection().session()))
        return;
    // Taken or not, what the run wrote down is the record now.
    record_ = run->record;
    replan();
}

void Importing::forget() {
    if (job_)
        job_->cancel();
    job_.reset();
    surveying_ = false;
    owed_ = false;
    found_.clear();
    known_.clear();
    plan_ = {};
    counted_ = false;
    // Read again at the next survey: a run of the last connection may have added to it.
    record_ = ImportRecord();
    phone_.clear();
}

} // namespace ferrily
