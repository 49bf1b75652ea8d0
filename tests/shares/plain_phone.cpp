/*
 * Keeps a phone's folders and files as one flat list of entries, each naming its parent's id, so a
 * listing is a filter over that list. Ids count up from 1 and are not reused after a removal. The
 * Phone overrides report refusals as TransferError, while the helpers for tests change the list
 * directly and skip those checks.
 */
#include "tests/shares/plain_phone.h"

#include "phone/job.h"
#include "phone/transfer_error.h"

#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace ferrily::test {

QList<Item> PlainPhone::list(quint32 parent, Job& job, const Partial&) {
    if (job.stopped())
        throw TransferError(QStringLiteral("Copy stopped. Completed files were kept."));
    // Counted after the stop check but before a planned failure: a stopped listing leaves the
    // count alone, a failing one raises it.
    ++lists[parent];
    // take() also drops the sentence, so the following listing of the same folder succeeds again.
    if (failNext.contains(parent))
        throw TransferError(failNext.take(parent));
    QList<Item> items;
    for (const Entry& entry : entries_) {
        if (entry.parent == parent)
            items.append(entry.item);
    }
    return items;
}

quint32 PlainPhone::mkdir(const QString& name, quint32 parent) {
    return addFolder(name, parent);
}

void PlainPhone::send(const QString&, const QString& name, quint64, quint32, Job&) {
    throw TransferError(QStringLiteral("Couldn’t send ") + name + QStringLiteral("."));
}

void PlainPhone::receive(const Item& item, const QString& file, Job& job) {
    QByteArray bytes;
    for (const Entry& entry : entries_) {
        if (entry.item.id == item.id)
            bytes = entry.bytes;
    }
    // O_EXCL makes an existing file an error instead of overwriting it, and O_NOFOLLOW refuses a
    // symbolic link.
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw TransferError(QStringLiteral("Couldn’t save ") + item.name + QStringLiteral("."));
    const ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    ::close(fd);
    // A short write fails before the job is told of any progress; a non-zero answer from update()
    // fails the transfer too.
    if (written != bytes.size() || job.update(static_cast<quint64>(bytes.size()), item.size) != 0)
        throw TransferError(QStringLiteral("Couldn’t save ") + item.name + QStringLiteral("."));
}

void PlainPhone::rename(const Item& item, const QString& name) {
    try {
        // The parameter hides the member function of the same name, hence this->.
        this->item(item.id).name = name;
    } catch (const std::out_of_range&) {
        throw TransferError(QStringLiteral("Your phone refused to rename “") + item.name +
                            QStringLiteral("”."));
    }
}

void PlainPhone::remove(const Item& item) {
    const bool held = std::any_of(entries_.cbegin(), entries_.cend(),
                                  [&](const Entry& entry) { return entry.parent == item.id; });
    const bool known = std::any_of(entries_.cbegin(), entries_.cend(),
                                   [&](const Entry& entry) { return entry.item.id == item.id; });
    if (held || !known)
        throw TransferError(QStringLiteral("Your phone refused to delete “") + item.name +
                            QStringLiteral("”."));
    remove(item.id);
}

quint32 PlainPhone::addFolder(const QString& name, quint32 parent) {
    const quint32 id = next_++;
    entries_.append({Item{id, name, true, 0, std::nullopt}, parent, {}});
    return id;
}

quint32 PlainPhone::addFile(const QString& name, const QByteArray& bytes, quint32 parent,
                            std::optional<quint64> size, std::optional<QDateTime> modified) {
    const quint32 id = next_++;
    // A given size changes only the listing: 3 bytes added with size 10 list as 10, yet receive()
    // writes 3.
    entries_.append({Item{id, name, false, size.value_or(static_cast<quint64>(bytes.size())),
                          std::move(modified)},
                     parent, bytes});
    return id;
}

// The reference points into entries_, so do not hold it while entries are added or removed.
Item& PlainPhone::item(quint32 id) {
    for (Entry& entry : entries_) {
        if (entry.item.id == id)
            return entry.item;
    }
    throw std::out_of_range("no such entry");
}

void PlainPhone::remove(quint32 id) {
    // An unknown id is ignored, and entries inside a removed folder stay in the list.
    entries_.removeIf([id](const Entry& entry) { return entry.item.id == id; });
}

} // namespace ferrily::test
