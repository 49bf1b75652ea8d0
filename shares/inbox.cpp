#include "shares/inbox.h"

#include "phone/clock.h"
#include "phone/job.h"
#include "phone/phone.h"
#include "phone/sentences.h"
#include "phone/transfer_error.h"
#include "transfer/copier.h"
#include "transfer/file_fault.h"
#include "transfer/names.h"
#include "transfer/temp_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ferrily {

namespace {

constexpr int inboxVersion = 2;
constexpr quint64 requestSize = 37;
constexpr quint64 markerSize = 8;
constexpr int keyLength = 32;

// Names the companion app uses for its own files; none of them is ever delivered.
bool controlName(const QString& name) {
    return name.startsWith(u"DR4_") || name.startsWith(u"DSV_") || name.startsWith(u"staging_") ||
           name.startsWith(u".pending-");
}

// A request or version marker written to its full size: the companion app never changes one
// after that, so its listed record stays good.
bool finalControl(const Item& item) {
    if (item.folder)
        return false;
    if (item.name.startsWith(u"DR4_"))
        return item.size == requestSize;
    if (item.name.startsWith(u"DSV_"))
        return item.size == markerSize;
    return false;
}

// A decimal integer of ASCII digits, with an optional sign.
std::optional<qint64> decimal(QStringView text) {
    const bool sign = text.startsWith(u'-') || text.startsWith(u'+');
    const QStringView digits = sign ? text.sliced(1) : text;
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return text.startsWith(u'-') ? -value : value;
}

// Anything at path, a dangling link included, takes the name. A path that cannot be examined is
// tried anyway: the copy never replaces a file, and its own error then says what is wrong.
bool exists(const QString& path) {
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Room in folder for a file of size bytes, there to be written: the copy of the next share
// would fail the same way without it.
bool roomFor(const QString& folder, quint64 size) {
    const QByteArray path = QFile::encodeName(folder);
    struct statvfs disk {};
    if (::access(path.constData(), W_OK | X_OK) != 0 || ::statvfs(path.constData(), &disk) != 0)
        return false;
    return static_cast<quint64>(disk.f_bavail) * disk.f_frsize >= size;
}

// The names, each in the language's quotation marks, as the locale writes a list.
QString quotedList(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names)
        //: %1 is a file name.
        quoted.append(QCoreApplication::translate("Inbox", "“%1”").arg(name));
    return QLocale().createSeparatedList(quoted);
}

} // namespace

QString Delivery::sentence() const {
    QStringList parts;
    if (!failed.isEmpty()) {
        const int count = static_cast<int>(failed.size());
        //: %1 lists the files by name.
        parts.append(QCoreApplication::translate(
                         "Inbox", "%n shares couldn’t be received: %1. Receive now tries again.",
                         nullptr, count)
                         .arg(quotedList(failed)));
    }
    if (!waiting.isEmpty()) {
        const int count = static_cast<int>(waiting.size());
        //: %1 lists the files by name.
        parts.append(QCoreApplication::translate("Inbox",
                                                 "%n shares were incomplete, the phone is still "
                                                 "writing them: %1. They arrive once finished.",
                                                 nullptr, count)
                         .arg(quotedList(waiting)));
    }
    return parts.join(u' ');
}

Inbox::Inbox(QString folder, std::unique_ptr<Receipts> receipts)
    : folder(std::move(folder))
    , receipts_(std::move(receipts)) {
    // Receipts written before they were bounded are sorted, not oldest first; such a list keeps
    // its last keys, whatever their age.
    kept_ = receipts_->receipts();
    kept_.removeDuplicates();
    if (kept_.size() > keptReceipts)
        kept_.remove(0, kept_.size() - keptReceipts);
    delivered = QSet<QString>(kept_.begin(), kept_.end());
}

QList<Share> Inbox::find(Phone& phone, Job& job, bool retry) {
    build.reset();
    QList<Share> ready;
    QList<Share> retried;
    try {
        scan(phone, job, retry, ready, retried);
    } catch (...) {
        // The folders may have moved or the phone changed: look everything up again next time.
        checked.clear();
        downloads.reset();
        directory.reset();
        previous.clear();
        known.clear();
        throw;
    }
    std::reverse(ready.begin(), ready.end());
    std::reverse(retried.begin(), retried.end());
    return ready + retried;
}

std::optional<quint32> Inbox::findDownloads(Phone& phone, Job& job) {
    for (const Item& item : phone.list(rootId, job, {})) {
        const QString name = item.name.toLower();
        if (item.folder && (name == u"download" || name == u"downloads")) {
            downloadsName = item.name;
            return item.id;
        }
    }
    return std::nullopt;
}

std::optional<quint32> Inbox::findInbox(Phone& phone, Job& job) {
    return phone.findFolder(folder, *downloads, checked, job);
}

void Inbox::scan(Phone& phone, Job& job, bool retry, QList<Share>& ready, QList<Share>& retried) {
    if (!downloads && !(downloads = findDownloads(phone, job)))
        return;
    if (!directory && !(directory = findInbox(phone, job)))
        return;
    const bool standard = folder == standardFolder;

    const QList<Item> entries = phone.listKnown(*directory, job, known);
    scanControls(entries, phone);

    // What may still change into something the scan acts on is read afresh from the phone next
    // time: staged files the companion app renames into shares, control files not yet written
    // to their full size, and legacy files that need a second look. Everything else stays as
    // the session read it, so an inbox full of other files costs one handle listing a scan.
    known.clear();
    for (const Item& entry : entries)
        known.insert(entry.id, entry);
    const auto forget = [&phone, this](const Item& item) {
        known.remove(item.id);
        phone.forget(item.id);
    };

    const double now = Clock::current().uptime();
    QSet<QString> seen;
    for (const Item& entry : entries) {
        if (controlName(entry.name)) {
            if (!finalControl(entry))
                forget(entry);
            continue;
        }
        const bool legacy = !standard && !entry.name.startsWith(u"DS1_");
        const std::optional<Share> share = Share::make(entry, legacy);
        if (!share)
            continue;
        if (delivered.contains(share->key))
            continue;
        if (seen.contains(share->key))
            continue;
        seen.insert(share->key);
        // A legacy file carries no sign that it is complete: it must look the same to two scans.
        if (legacy && !previous.contains(share->key)) {
            forget(entry);
            continue;
        }
        // Until it is delivered, a share is read afresh every scan: one that is still being
        // written shows a new size or date, and waits until two scans in a row agree.
        forget(entry);
        const auto found = states.find(share->key);
        if (found == states.end()) {
            states.insert(share->key, State{State::Kind::ready, entry.size, entry.modified, now});
            ready.append(*share);
            continue;
        }
        State& state = *found;
        if (state.size != entry.size || state.modified != entry.modified) {
            state = State{State::Kind::waiting, entry.size, entry.modified, now};
            continue;
        }
        if (state.kind == State::Kind::waiting && now - state.since >= settleTime)
            state.kind = State::Kind::ready;
        if (state.kind == State::Kind::ready)
            ready.append(*share);
        else if (retry)
            retried.append(*share);
    }

    if (receipts_->inboxVersion() != inboxVersion)
        receipts_->setInboxVersion(inboxVersion);
    previous = seen;
}

void Inbox::scanControls(const QList<Item>& items, Phone& phone) {
    requests.clear();
    build.reset();
    qint64 best = 0;
    for (const Item& item : items) {
        if (item.folder)
            continue;
        const QString& name = item.name;
        if (name.startsWith(u"DSV_") && name.endsWith(u".txt")) {
            const QStringList pieces = name.first(name.size() - 4).split(u'_', Qt::SkipEmptyParts);
            if (pieces.size() != 3)
                continue;
            const std::optional<qint64> found = decimal(pieces[1]);
            const std::optional<qint64> sequence = decimal(pieces[2]);
            if (found && *found >= 1 && *found <= 9999 && sequence && *sequence > best &&
                item.size == markerSize) {
                build = static_cast<int>(*found);
                best = *sequence;
            }
        } else if (name.startsWith(u"DR4_") && name.endsWith(u".txt") && item.size == requestSize) {
            const QString key = name.sliced(4, name.size() - 8);
            if (key.size() != keyLength)
                continue;
            requests.insert(key, item);
            reply(key, phone);
        }
    }
    // Companion apps before version markers wrote requests only.
    if (!requests.isEmpty() && !build)
        build = 4;
}

Delivery Inbox::deliver(const QList<Share>& shares, Copier& copier, const QString& folder) {
    // A receiving folder deleted or unmounted since it was chosen: say so, rather than ask for a
    // folder the user can write to.
    if (!QFileInfo(folder).isDir())
        throw TransferError(QCoreApplication::translate(
                                "Inbox", "The receiving folder “%1” is gone. Choose another with "
                                         "Change…")
                                .arg(QDir(folder).dirName()));
    sweepLeftovers(folder);
    copier.setSource({downloadsName, this->folder});
    const QDir target(folder);
    Delivery delivery;
    for (const Share& share : shares) {
        if (delivered.contains(share.key))
            continue;
        if (copier.job().stopped())
            throw TransferError(sentences::stopped());
        const QString name = uniqueName(share.item.name, [&](const QString& candidate) {
            return exists(target.filePath(candidate));
        });
        try {
            copier.download(share.item, target.filePath(name), 0, share);
        } catch (const TransferError& error) {
            const std::exception_ptr original = std::current_exception();
            // The file may have changed on the phone after it was listed (a size that no longer
            // matches most of all): the next scan must read it afresh, not from the session's
            // memory, or every retry meets the same old size.
            known.remove(share.item.id);
            copier.phone().forget(share.item.id);
            if (copier.job().stopped())
                throw;
            const auto* fault = dynamic_cast<const FileFault*>(&error);
            // A copy that failed on the way, rather than in its checks, was this one file's
            // fault only while the folder has room for it and the phone still answers.
            if (!fault && !roomFor(folder, share.item.size))
                throw;
            try {
                hold(share, fault, copier.phone(), copier.job(), delivery);
            } catch (...) {
                // The phone no longer answers: a copy cut off is the cable's fault, not the file's.
                if (!fault)
                    std::rethrow_exception(original);
                holdUnseen(share, *fault, delivery);
            }
            continue;
        } catch (...) {
            known.remove(share.item.id);
            copier.phone().forget(share.item.id);
            throw;
        }

        receipts_->setLatestReceipt(
            Receipt{share.item.size, share.stamp.has_value(), Clock::current().now()});
        // Recorded before the reply, so a failed confirmation never brings the share back.
        delivered.insert(share.key);
        states.remove(share.key);
        delivery.delivered += 1;
        kept_.append(share.key);
        while (kept_.size() > keptReceipts)
            delivered.remove(kept_.takeFirst());
        receipts_->setReceipts(kept_);
        reply(share.key, copier.phone());
    }
    return delivery;
}

void Inbox::hold(const Share& share, const FileFault* fault, Phone& phone, Job& job,
                 Delivery& delivery) {
    // The phone's own record now: the listing a copy starts from can be older than the file.
    std::optional<Item> now;
    if (directory) {
        for (const Item& entry : phone.listKnown(*directory, job, known)) {
            if (entry.id == share.item.id)
                now = entry;
        }
    }
    const bool changed =
        now && (now->size != share.item.size || now->modified != share.item.modified);
    const bool growing = changed || (fault && fault->kind() == FileFault::Kind::grown);
    const Item& seen = now ? *now : share.item;
    states.insert(share.key, State{growing ? State::Kind::waiting : State::Kind::failed, seen.size,
                                   seen.modified, Clock::current().uptime()});
    (growing ? delivery.waiting : delivery.failed).append(share.item.name);
}

void Inbox::holdUnseen(const Share& share, const FileFault& fault, Delivery& delivery) {
    const bool growing = fault.kind() == FileFault::Kind::grown;
    states.insert(share.key,
                  State{growing ? State::Kind::waiting : State::Kind::failed, share.item.size,
                        share.item.modified, Clock::current().uptime()});
    (growing ? delivery.waiting : delivery.failed).append(share.item.name);
}

bool Inbox::pending() const {
    if (!previous.isEmpty())
        return true;
    for (auto request = requests.cbegin(); request != requests.cend(); ++request) {
        if (!replied.contains(request.key()))
            return true;
    }
    return false;
}

bool Inbox::guards(const Item& item, quint32 parent) const {
    if (!directory || !pending())
        return false;
    return item.id == *directory || (parent == *directory && controlName(item.name));
}

void Inbox::dropped(const QSet<quint32>& ids) {
    if ((downloads && ids.contains(*downloads)) || (directory && ids.contains(*directory))) {
        downloads.reset();
        directory.reset();
        checked.clear();
        previous.clear();
        known.clear();
    }
}

void Inbox::reply(const QString& key, Phone& phone) {
    const auto request = requests.constFind(key);
    if (request == requests.cend())
        return;
    // Never tell the phone a share arrived before it is on this computer.
    if (!delivered.contains(key) || replied.contains(key))
        return;
    const double now = Clock::current().uptime();
    if (now < retryAt.value(key, -1.0e300))
        return;
    if (phone.confirm(*request, key)) {
        replied.insert(key);
        receipts_->setLastPhoneConfirmation(Clock::current().now());
    } else {
        retryAt.insert(key, now + retryDelay);
    }
}

} // namespace ferrily
