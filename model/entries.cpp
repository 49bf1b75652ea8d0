// Managing the shown folder's entries: new folders, renames and deletes on the phone.
#include "model/entries.h"

#include "model/model.h"
#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/phone.h"
#include "phone/sentences.h"
#include "phone/task.h"
#include "phone/transfer_error.h"
#include "phone/words.h"
#include "shares/inbox.h"
#include "transfer/eraser.h"
#include "transfer/names.h"

#include <QSet>

namespace ferrily {

namespace {

// The name a typed name becomes on the phone. A send maps what the phone refuses, as nobody is
// there to ask; a typed name is refused with the same rule, so the person can choose.
// Throws TransferError.
QString typedName(const QString& typed) {
    QString name;
    try {
        if (hasPhoneRefused(typed))
            throw TransferError(QString());
        name = cleanName(typed);
    } catch (const TransferError&) {
        //: %1 lists the characters the phone refuses besides the slash.
        throw TransferError(Model::tr("That name can’t be used on the phone. Leave out / %1, and "
                                      "don’t use “.” or “..” alone.")
                                .arg(phoneRefused()));
    }
    if (name.toUtf8().size() > maxNameBytes)
        throw TransferError(sentences::tooLong());
    return name;
}

// The entry, other than except, that already has name as the phone's folders compare names.
std::optional<Item> holder(const QString& name, const QList<Item>& entries,
                           std::optional<quint32> except) {
    const QString key = phoneKey(name);
    for (const Item& entry : entries) {
        if (entry.id != except && phoneKey(entry.name) == key)
            return entry;
    }
    return std::nullopt;
}

Refusal taken(const Item& holder) {
    return Refusal(
        Model::tr("This folder already has “%1”. Choose another name.").arg(holder.name));
}

// Why the inbox folder is not renamed or removed; nothing says whether a delete did nothing.
QString guarded(const Inbox& inbox, bool nothing) {
    //: %1 is a folder name, %2 is "to this computer".
    return nothing ? Model::tr("Nothing was deleted: “%1” holds shares on their way %2. Receive "
                               "them first, then try again.")
                         .arg(inbox.folder, words::toThisComputer())
                   //: %1 is a folder name, %2 is "to this computer".
                   : Model::tr("“%1” holds shares on their way %2. Receive them first, then try "
                               "again.")
                         .arg(inbox.folder, words::toThisComputer());
}

// One entry as the phone lists it now; absent when the listing fails or lacks it, which leaves
// the caller with what it knows.
std::optional<Item> entryOf(Phone& phone, quint32 parent, quint32 id, Job& job) {
    try {
        for (const Item& entry : phone.list(parent, job, {})) {
            if (entry.id == id)
                return entry;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace

Entries::Entries(Model& model)
    : m_(model) {}

QString Entries::freeFolderName() const {
    QSet<QString> keys;
    for (const Item& row : m_.browsing().rows())
        keys.insert(phoneKey(row.name));
    return uniqueName(tr("New folder"),
                      [&](const QString& candidate) { return keys.contains(phoneKey(candidate)); });
}

std::optional<QString> Entries::refusal(const QString& name,
                                        const std::optional<Item>& renamed) const {
    // An entry the phone itself named may hold what a typed name may not; unchanged, it stays.
    if (renamed && name == renamed->name)
        return std::nullopt;
    try {
        const QString clean = typedName(name);
        if (renamed && clean == renamed->name)
            return std::nullopt;
        // Two calls rather than an optional built on either branch, which GCC's optimiser
        // misreads as used uninitialised.
        const QList<Item>& rows = m_.browsing().rows();
        const std::optional<Item> other =
            renamed ? holder(clean, rows, renamed->id) : holder(clean, rows, std::nullopt);
        if (other)
            return taken(*other).reason();
    } catch (const TransferError& error) {
        return error.reason();
    }
    return std::nullopt;
}

void Entries::freshNotice() {
    if (m_.receiving().failedInbox())
        return;
    Runs& runs = m_.runs();
    runs.setNotice(QString());
    runs.setProblem(false);
    runs.setLastSave(std::nullopt);
}

void Entries::makeFolder(const QString& typed) {
    if (!m_.connection().info() || m_.runs().busy() || m_.browsing().placing())
        return;
    if (const std::optional<QString> reason = refusal(typed, std::nullopt)) {
        m_.runs().setNotice(*reason);
        m_.runs().setProblem(true);
        m_.runs().setRefusal(true);
        return;
    }
    const quint32 parent = m_.browsing().path().last().id;
    const QString name = typedName(typed);
    freshNotice();

    const Task task(m_.connection().session());
    m_.lane().post([this, task, parent, name] {
        std::optional<Item> made;
        std::exception_ptr error;
        try {
            Phone* const phone = task.phone(m_.lane());
            if (!phone)
                throw TransferError(sentences::disconnected());
            // The rows may be partial or old: the phone's own listing decides.
            if (const std::optional<Item> other =
                    holder(name, phone->list(parent, task.job(), {}), std::nullopt))
                throw taken(*other);
            const quint32 id = phone->mkdir(name, parent);
            // The phone may have changed the name it was given, and it gives the date.
            made = entryOf(*phone, parent, id, task.job())
                       .value_or(Item{id, name, true, 0, std::nullopt});
        } catch (...) {
            error = std::current_exception();
        }
        toMain(this, [this, task, parent, made, error] {
            changedEntry(task, parent, made, error, true);
        });
    });
}

void Entries::rename(const Item& item, const QString& typed) {
    if (!m_.connection().info() || m_.runs().busy() || m_.browsing().placing())
        return;
    if (const std::optional<QString> reason = refusal(typed, item)) {
        m_.runs().setNotice(*reason);
        m_.runs().setProblem(true);
        m_.runs().setRefusal(true);
        return;
    }
    if (typed == item.name)
        return;
    const quint32 parent = m_.browsing().path().last().id;
    const QString name = typedName(typed);
    if (name == item.name)
        return;
    freshNotice();

    const Task task(m_.connection().session());
    const std::shared_ptr<Inbox> inbox = m_.receiving().inbox();
    m_.lane().post([this, task, parent, item, name, inbox] {
        std::optional<Item> renamed;
        std::exception_ptr error;
        try {
            Phone* const phone = task.phone(m_.lane());
            if (!phone)
                throw TransferError(sentences::disconnected());
            const QList<Item> entries = phone->list(parent, task.job(), {});
            if (!std::any_of(entries.cbegin(), entries.cend(),
                             [&](const Item& entry) { return entry.id == item.id; }))
                throw TransferError(sentences::changedOnPhone());
            if (const std::optional<Item> other = holder(name, entries, item.id))
                throw taken(*other);
            if (inbox && inbox->guards(item, parent))
                throw Refusal(guarded(*inbox, false));
            phone->rename(item, name);
            // The session would otherwise go on listing the old name.
            phone->forget(item.id);
            Item fallback = item;
            fallback.name = name;
            renamed = entryOf(*phone, parent, item.id, task.job()).value_or(fallback);
        } catch (...) {
            error = std::current_exception();
        }
        toMain(this, [this, task, parent, renamed, error] {
            changedEntry(task, parent, renamed, error, false);
        });
    });
}

void Entries::changedEntry(const Task& task, quint32 parent, const std::optional<Item>& entry,
                           const std::exception_ptr& error, bool select) {
    if (!task.belongs(m_.connection().session()))
        return;
    if (error) {
        m_.runs().setNotice(describe(error));
        m_.runs().setProblem(true);
        m_.runs().setRefusal(refused(error));
        return;
    }
    // A listing under way, queued after this change, or another folder shown: the rows come
    // from the phone again anyway.
    Browsing& browsing = m_.browsing();
    if (!entry || browsing.loading_ || browsing.path_.last().id != parent)
        return;
    const auto row = std::find_if(browsing.rows_.begin(), browsing.rows_.end(),
                                  [&](const Item& shown) { return shown.id == entry->id; });
    if (row != browsing.rows_.end())
        *row = *entry;
    else if (select)
        browsing.rows_.append(*entry);
    else
        return;
    if (select)
        browsing.selected_ = {entry->id};
    browsing.invalidate();
    emit browsing.changed();
}

void Entries::remove(const QList<Item>& items) {
    if (items.isEmpty() || !m_.connection().info() || m_.runs().busy() || m_.browsing().placing())
        return;
    const QUuid id = m_.connection().session();
    const quint32 parent = m_.browsing().path().last().id;
    QSet<quint32> ids;
    for (const Item& item : items)
        ids.insert(item.id);
    const QString summary = items.size() == 1 ? tr("Deleted “%1”").arg(items.first().name)
                                              : tr("Deleted %n items", nullptr, int(items.size()));
    const std::shared_ptr<Inbox> inbox = m_.receiving().inbox();

    // A failed or stopped delete shows the folder afresh; a complete one only drops its rows.
    Runs::Completion dropRows = [this, id, parent, ids](const std::exception_ptr& error) {
        Browsing& browsing = m_.browsing();
        if (error || m_.connection().session() != id || browsing.path_.last().id != parent)
            return;
        browsing.rows_.removeIf([&](const Item& row) { return ids.contains(row.id); });
        browsing.selected_.subtract(ids);
        browsing.invalidate();
        emit browsing.changed();
    };
    m_.runs().launch(
        id, tr("Deleting from phone"), std::nullopt, std::move(dropRows),
        [items, parent, inbox, summary](Phone& phone, Job& job) {
            Eraser eraser(phone, job);
            const QList<Eraser::Entry> plan = eraser.plan(items, parent);
            if (inbox) {
                for (const Eraser::Entry& entry : plan) {
                    if (inbox->guards(entry.item, entry.parent))
                        throw Refusal(guarded(*inbox, true));
                }
            }
            const auto forgetGone = [&] {
                if (!inbox)
                    return;
                QSet<quint32> gone;
                for (const Eraser::Entry& entry : eraser.erased())
                    gone.insert(entry.item.id);
                inbox->dropped(gone);
            };
            try {
                eraser.erase(plan);
            } catch (...) {
                forgetGone();
                throw;
            }
            forgetGone();
            phone.refreshStorage();
            return Runs::Done{std::nullopt, summary, {}};
        },
        sentences::deleteStopped());
}

} // namespace ferrily
