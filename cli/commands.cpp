/*
 * Carries out the commands of the command-line client and turns each result into an exit status.
 * Apart from the device listing, the work is a lambda given to session.run, which hands it the
 * phone and the job. Paths are resolved to a chain of items from the root down, and an empty chain
 * stands for the root itself. Where a command takes several arguments, a failure is reported on
 * stderr and counted, and the next argument is still tried. Results go to output(), as text or as
 * one JSON object per line.
 */
#include "cli/commands.h"

#include "model/importing.h"
#include "model/settings.h"
#include "phone/file_error.h"
#include "phone/interface_busy.h"
#include "phone/mtp_phone.h"
#include "phone/transfer_error.h"
#include "phone/usb_link.h"
#include "transfer/copier.h"
#include "transfer/import_plan.h"
#include "transfer/import_record.h"
#include "transfer/importer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

namespace ferrily::cli {

namespace {

// Gives these free functions one fixed translation context. Strings with a plural count, or from
// another context, call translate directly.
QString tr(const char* source) {
    return QCoreApplication::translate("ferrily::cli", source);
}

// Flushed at each line, so a program reading through a pipe gets every result as it is produced.
void line(const QString& text) {
    std::fputs(text.toUtf8().constData(), output());
    std::fputc('\n', output());
    std::fflush(output());
}

// The compact form has no line breaks, so a reader can parse the output line by line.
void json(const QJsonObject& object) {
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), output());
    std::fputc('\n', output());
    std::fflush(output());
}

void fail(const QString& what, const QString& sentence) {
    std::fprintf(stderr, "ferrily-cli: %s: %s\n", what.toUtf8().constData(),
                 sentence.toUtf8().constData());
}

// An empty list gives "/", and the parts "DCIM" and "Camera" give "/DCIM/Camera".
QString joined(const QStringList& parts) {
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// The format is 16 characters wide, the width listFolder pads this column to, so a "-" keeps the
// names aligned.
QString stamp(const Item& item) {
    return item.modified ? item.modified->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                         : QStringLiteral("-");
}

// The date is in UTC here but in local time in the text listing. Without a date the key is left
// out rather than set to null.
QJsonObject entry(const QString& path, const Item& item) {
    QJsonObject object{{QStringLiteral("path"), path},
                       {QStringLiteral("name"), item.name},
                       {QStringLiteral("folder"), item.folder},
                       {QStringLiteral("size"), static_cast<qint64>(item.size)}};
    if (item.modified)
        object.insert(QStringLiteral("modified"), item.modified->toUTC().toString(Qt::ISODate));
    return object;
}

void showProgress(Session& session, const Options& options) {
    if (!options.progress)
        return;
    session.job().progress = [](const QString& detail, std::optional<double> fraction) {
        const int percent = fraction ? static_cast<int>(*fraction * 100) : 0;
        // The carriage return and the erase sequence make each report overwrite the last one. The
        // percentage is cut, not rounded, so 0.426 shows as 42, and an unknown fraction shows as
        // 0.
        std::fprintf(stderr, "\r\033[K%3d%%  %s", percent, detail.toUtf8().constData());
    };
}

// Has to run before a result or an error is printed, on success and on failure alike, or that text
// would land behind the progress on the same line.
void endProgress(const Options& options) {
    if (options.progress)
        std::fputs("\r\033[K", stderr);
}

// The status the whole command ends with.
Exit outcome(const Session& session, int failures) {
    // An interruption outranks failures: a run that was stopped after two failed paths still
    // reports stopped.
    if (session.interrupted())
        return stopped;
    return failures > 0 ? someFailed : done;
}

// Lists a folder below prefix, its subfolders too when recursive.
void listFolder(Phone& phone, Job& job, quint32 id, const QStringList& prefix,
                const Options& options, bool heading) {
    // The whole folder is fetched and printed before any subfolder is entered, so the entries of
    // one folder stay together in the output.
    const QList<Item> items = phone.list(id, job, {});
    if (heading && !options.json)
        line(joined(prefix) + QLatin1Char(':'));
    for (const Item& item : items) {
        const QString path = joined(QStringList(prefix) << item.name);
        // In the long form the name is filled in last, so a name that contains "%1" isn't taken
        // for a placeholder. A folder's size is blank but still padded to 12 characters.
        if (options.json)
            json(entry(path, item));
        else if (options.longForm)
            line(QStringLiteral("%1 %2 %3  %4")
                     .arg(item.folder ? QLatin1Char('d') : QLatin1Char('-'))
                     .arg(item.folder ? QString() : QString::number(item.size), 12)
                     .arg(stamp(item), 16)
                     .arg(item.folder ? item.name + QLatin1Char('/') : item.name));
        else
            line(item.folder ? item.name + QLatin1Char('/') : item.name);
    }
    if (!options.recursive)
        return;
    for (const Item& item : items)
        if (item.folder) {
            // Checked before each descent. The exception leaves all levels of the recursion at
            // once and is caught in ls, at the path being listed.
            if (job.stopped())
                throw TransferError(tr("Stopped."));
            // The blank line and the heading set off each folder's block in text. JSON needs
            // neither, since every entry carries its full path.
            if (!options.json)
                line(QString());
            listFolder(phone, job, item.id, QStringList(prefix) << item.name, options, true);
        }
}

} // namespace

// Takes no Session, because it tries each attached device in turn. The status is noPhone only when
// no device is detected; devices that can't be opened are explained in the listing and the status
// is still done.
Exit devices(const Options& options) {
    const QList<USBLink> links = USBLink::detect();
    if (links.isEmpty()) {
        std::fprintf(stderr, "ferrily-cli: %s\n",
                     QCoreApplication::translate(
                         "ferrily::Model", "Connect your unlocked phone with a USB-C data cable.")
                         .toUtf8()
                         .constData());
        return noPhone;
    }
    // Asked once, before the loop: if the window runs, no device is opened and all get the same
    // reason.
    const bool window = windowRuns();
    Lane lane;
    for (const USBLink& link : links) {
        // Four hexadecimal digits each, padded with zeros: vendor 0x12 and product 0xab give
        // "0012:00ab".
        const QString ids = QStringLiteral("%1:%2")
                                .arg(link.vendor, 4, 16, QLatin1Char('0'))
                                .arg(link.product, 4, 16, QLatin1Char('0'));
        QString name;
        // An empty reason is what marks a device as ready below, so each branch that can't open
        // one has to fill it in.
        QString reason;
        if (window) {
            reason = tr("Ferrily’s window has the phone; quit it, or use the window.");
        } else if (!link.advertised && !USBLink::googleFiles(link.product)) {
            reason = QCoreApplication::translate("ferrily::Model",
                                                 "Unlock your phone and select File transfer / "
                                                 "Android Auto under USB preferences.");
        } else {
            lane.post([&lane, &name, &reason, link] {
                try {
                    lane.phone = MTPPhone::openPhone(link, false);
                    name = lane.phone->info().name;
                } catch (const InterfaceBusy& error) {
                    // Caught ahead of the general handler so that a busy interface is reported
                    // with its own description.
                    reason = error.description();
                } catch (const std::exception& error) {
                    reason = describe(error);
                }
                // Reached after success and after either handled failure, so the device is
                // released within the lane's task and before the next one is tried.
                lane.phone.reset();
            });
            // The task writes to name and reason, locals of this pass of the loop, so it must have
            // finished before they are read or go out of scope.
            lane.waitIdle();
        }
        if (options.json) {
            QJsonObject object{{QStringLiteral("usb"), ids},
                               {QStringLiteral("opens"), reason.isEmpty()}};
            if (!name.isEmpty())
                object.insert(QStringLiteral("name"), name);
            if (!reason.isEmpty())
                object.insert(QStringLiteral("reason"), reason);
            json(object);
        } else {
            line(ids + QStringLiteral("  ") +
                 (reason.isEmpty() ? name + QStringLiteral("  ") + tr("ready") : reason));
        }
    }
    return done;
}

Exit ls(Session& session, const Options& options, const QStringList& paths) {
    int failures = 0;
    const QStringList folders = paths.isEmpty() ? QStringList{QStringLiteral("/")} : paths;
    for (const QString& path : folders) {
        try {
            session.run([&](Phone& phone, Job& job) {
                const QList<Item> chain = Session::resolve(phone, job, path);
                QStringList names;
                for (const Item& item : chain)
                    names.append(item.name);
                // A path to a file lists the file itself. The emptiness test comes first because
                // last() needs an item; the root fails it and is listed by rootId below.
                if (!chain.isEmpty() && !chain.last().folder) {
                    if (options.json)
                        json(entry(joined(names), chain.last()));
                    else
                        line(chain.last().name);
                    return;
                }
                // Headings appear only where the output can hold more than one folder: with
                // several paths or a recursive listing.
                listFolder(phone, job, chain.isEmpty() ? rootId : chain.last().id, names, options,
                           folders.size() > 1 || options.recursive);
            });
        } catch (const std::exception& error) {
            ++failures;
            fail(path, describe(error));
        }
        // Checked after the failure is counted, which does no harm, since outcome looks at the
        // interruption first.
        if (session.interrupted())
            break;
    }
    return outcome(session, failures);
}

Exit get(Session& session, const Options& options, const QStringList& paths, const QString& into) {
    showProgress(session, options);
    int failures = 0;
    for (const QString& path : paths) {
        // Paths left over after an interruption are neither tried nor counted as failures.
        if (session.interrupted())
            break;
        try {
            session.run([&](Phone& phone, Job& job) {
                const QList<Item> chain = Session::resolve(phone, job, path);
                if (chain.isEmpty())
                    throw TransferError(tr("Name a file or folder below the storage’s root."));
                QStringList folder;
                // Stops one short of the end, so the chain DCIM, Camera, a.jpg gives the source
                // folder DCIM, Camera. The root was refused above, so there is a last item to
                // download.
                for (qsizetype i = 0; i + 1 < chain.size(); ++i)
                    folder.append(chain[i].name);
                // A new copier for each path, so the file and byte counts printed below belong to
                // that path alone.
                Copier copier(phone, job);
                copier.setSource(folder);
                copier.download({chain.last()}, into, 0);
                endProgress(options);
                // value(0) gives an empty string if nothing was placed, where indexing would be
                // out of range.
                const QString placed = copier.placed().value(0);
                if (options.json)
                    json({{QStringLiteral("from"), joined(Session::parts(path))},
                          {QStringLiteral("to"), placed},
                          {QStringLiteral("files"), copier.files()},
                          {QStringLiteral("bytes"), static_cast<qint64>(copier.bytes())}});
                else
                    line(placed);
            });
        } catch (const std::exception& error) {
            endProgress(options);
            ++failures;
            fail(path, describe(error));
        }
    }
    return outcome(session, failures);
}

Exit put(Session& session, const Options& options, const QStringList& files, const QString& path) {
    showProgress(session, options);
    int failures = 0;
    for (const QString& file : files) {
        if (session.interrupted())
            break;
        // Made absolute once, so the check, the upload and the printed result all use the same
        // path, whatever the working directory.
        const QString location = QFileInfo(file).absoluteFilePath();
        try {
            // Tested before session.run, so a missing local file fails without any work on the
            // phone.
            if (!QFileInfo::exists(location))
                throw FileError(ENOENT);
            session.run([&](Phone& phone, Job& job) {
                // The target is resolved again for each file, so a wrong target is reported once
                // per file. The root is accepted, and its empty chain goes to upload as it is.
                const QList<Item> chain = Session::resolve(phone, job, path);
                if (!chain.isEmpty() && !chain.last().folder)
                    throw TransferError(tr("Name a folder on the phone to copy into."));
                Copier copier(phone, job);
                copier.upload({location}, chain);
                endProgress(options);
                if (options.json)
                    json({{QStringLiteral("from"), location},
                          {QStringLiteral("to"), joined(Session::parts(path))},
                          {QStringLiteral("files"), copier.files()},
                          {QStringLiteral("bytes"), static_cast<qint64>(copier.bytes())},
                          {QStringLiteral("renamed"), copier.renamed()}});
                else
                    line(location);
            });
        } catch (const std::exception& error) {
            endProgress(options);
            ++failures;
            fail(file, describe(error));
        }
    }
    return outcome(session, failures);
}

Exit mkdir(Session& session, const Options& options, const QStringList& paths) {
    int failures = 0;
    for (const QString& path : paths) {
        try {
            session.run([&](Phone& phone, Job& job) {
                QStringList names = Session::parts(path);
                if (names.isEmpty())
                    throw TransferError(tr("Name the new folder."));
                // Splits the new name from its parent: "/DCIM/New" leaves "/DCIM" to resolve, and
                // "/New" leaves "/", whose empty chain selects rootId. Just the last part is
                // created.
                const QString name = names.takeLast();
                const QList<Item> chain = Session::resolve(phone, job, joined(names));
                phone.mkdir(name, chain.isEmpty() ? rootId : chain.last().id);
                // Without JSON a success prints nothing, as with mv and rm. Appending name makes
                // the path whole again for the report.
                if (options.json)
                    json({{QStringLiteral("made"), joined(names << name)}});
            });
        } catch (const std::exception& error) {
            ++failures;
            fail(path, describe(error));
        }
    }
    return outcome(session, failures);
}

Exit mv(Session& session, const Options& options, const QString& path, const QString& name) {
    try {
        session.run([&](Phone& phone, Job& job) {
            const QList<Item> chain = Session::resolve(phone, job, path);
            // The root has no name to change, and a slash would ask for a move, while this command
            // only renames within the same folder.
            if (chain.isEmpty() || name.contains(QLatin1Char('/')))
                throw TransferError(tr("Give one item a new name in its own folder."));
            phone.rename(chain.last(), name);
            if (options.json)
                json({{QStringLiteral("renamed"), joined(Session::parts(path))},
                      {QStringLiteral("name"), name}});
        });
    } catch (const std::exception& error) {
        fail(path, describe(error));
        return outcome(session, 1);
    }
    return outcome(session, 0);
}

Exit import(Session& session, const Options& options, const QString& into) {
    showProgress(session, options);
    // The window's own choices and record, so that neither imports what the other took.
    Settings& settings = Settings::standard();
    const std::optional<QStringList> chosen = settings.importSources();
    // No stored choice and an empty stored choice both fall back to the defaults, so an import
    // never runs with an empty stored list.
    const QStringList sources = chosen && !chosen->isEmpty() ? *chosen : defaultImportSources();
    const bool byMonth = settings.importByMonth();
    try {
        session.run([&](Phone& phone, Job& job) {
            const QString name = phone.info().name;
            QString identity = phone.identity();
            // A phone without a serial is known by its name alone, as in the window.
            if (identity.isEmpty())
                identity = QStringLiteral("name:") + name;
            QString destination = into;
            // A folder given by the caller wins, then the one in the settings, then a default
            // derived from the phone's name.
            if (destination.isEmpty())
                destination = settings.importFolder().value_or(Importing::defaultDestination(name));
            const QList<Found> found = surveyPhone(phone, sources, job);
            // The record is chosen by the identity worked out above, so a different identity means
            // a different history. The plan then separates the items already known from the fresh
            // ones, and the importer is given only the latter.
            ImportRecord record = ImportRecord::load(ImportRecord::fileFor(identity));
            const ImportPlan plan = planImport(found, record);
            // Comes after the survey and the plan, so a failure in those leaves no new folder
            // behind. mkpath also succeeds when the folder already exists.
            if (!QDir().mkpath(destination))
                throw FileError(EACCES);
            Copier copier(phone, job);
            Importer importer(copier, record, destination, byMonth);
            importer.run(plan.fresh);
            endProgress(options);
            // Adds the items the plan left out to those the importer itself counted as already
            // there: 120 known and 3 more give 123.
            const int already = plan.known + importer.already();
            // In the text form each count is passed to translate as %n, which picks the plural
            // form, and the destination is filled in afterwards.
            if (options.json)
                json({{QStringLiteral("destination"), destination},
                      {QStringLiteral("imported"), importer.imported()},
                      {QStringLiteral("bytes"), static_cast<qint64>(importer.bytes())},
                      {QStringLiteral("already"), already}});
            else
                line(QCoreApplication::translate("ferrily::cli",
                                                 "%n new photo(s) and video(s) imported into %1",
                                                 nullptr, importer.imported())
                         .arg(destination) +
                     separator +
                     QCoreApplication::translate("ferrily::cli", "%n already here", nullptr,
                                                 already));
        });
    } catch (const std::exception& error) {
        endProgress(options);
        fail(QStringLiteral("import"), describe(error));
        return outcome(session, 1);
    }
    return outcome(session, 0);
}

Exit rm(Session& session, const Options& options, const QStringList& paths) {
    // One question covers all the paths, and it is asked before any of them is looked up on the
    // phone.
    if (!options.yes) {
        std::fprintf(stderr, "%s ",
                     QCoreApplication::translate("ferrily::cli",
                                                 "Delete %n item(s) from the phone? [y/N]", nullptr,
                                                 static_cast<int>(paths.size()))
                         .toUtf8()
                         .constData());
        std::string answer;
        // Ctrl+C at the question ends the program at once: nothing has started yet.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        // Unblocks the two signals for this thread only, and just while it waits for the answer.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        const bool read = static_cast<bool>(std::getline(std::cin, answer));
        // Runs whether or not an answer was read, so this thread has both signals blocked again
        // before the first deletion starts.
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        // Only "y" and "yes" in lower case go ahead. An empty line, "Y" or the end of input
        // declines, and declining counts as done, not as a failure.
        if (!read || (answer != "y" && answer != "yes"))
            return done;
    }
    int failures = 0;
    for (const QString& path : paths) {
        try {
            session.run([&](Phone& phone, Job& job) {
                const QList<Item> chain = Session::resolve(phone, job, path);
                // An empty chain has no last item to remove, so the root is refused before last()
                // is called.
                if (chain.isEmpty())
                    throw TransferError(tr("The storage’s root cannot be deleted."));
                phone.remove(chain.last());
                if (options.json)
                    json({{QStringLiteral("deleted"), joined(Session::parts(path))}});
            });
        } catch (const std::exception& error) {
            ++failures;
            fail(path, describe(error));
        }
    }
    return outcome(session, failures);
}

} // namespace ferrily::cli
