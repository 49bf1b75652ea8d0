/*
 * Acts as a phone held in memory, for tests of code that lists, copies, renames and deletes.
 * nodes_ maps an id to an item, its parent's id and its bytes, and a listing is a scan for one
 * parent. Tests steer it through hooks and preset failures, thrown as TransferError, and read back
 * counters and the removed names.
 */
#include "tests/runs/fake_phone.h"

#include "phone/job.h"

#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace ferrily::test {

// A stopped or failing call throws before the counters move, so they count successful listings.
// The Partial argument is ignored.
QList<Item> FakePhone::list(quint32 parent, Job& job, const Partial&) {
    if (job.stopped())
        throw TransferError(QStringLiteral("Copy stopped. Completed files were kept."));
    if (!failList.isEmpty())
        throw TransferError(failList);
    ++lists;
    ++listed[parent];
    return children(parent);
}

// The isEmpty() test keeps an unset hideSent from hiding an item whose name is empty.
QList<Item> FakePhone::children(quint32 parent) const {
    QList<Item> items;
    for (const auto& [id, node] : nodes_) {
        if (node.parent == parent && !(node.item.name == hideSent && !hideSent.isEmpty()))
            items.append(node.item);
    }
    return items;
}

quint32 FakePhone::mkdir(const QString& name, quint32 parent) {
    return addFolder(name, parent);
}

void FakePhone::send(const QString& file, const QString& name, quint64 size, quint32 parent,
                     Job& job) {
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        throw TransferError(QStringLiteral("Couldn’t send ") + name + QStringLiteral("."));
    const QByteArray bytes = source.readAll();
    // Progress is reported once, for the whole file, and before addFile, so a stop leaves neither
    // a new file nor less free space.
    if (job.update(static_cast<quint64>(bytes.size()), size) != 0)
        throw TransferError(QStringLiteral("Copy stopped. Completed files were kept."));
    addFile(name, bytes, parent);
    // free is unsigned; the min stops it wrapping, so 300 bytes sent with 100 free leave 0.
    info_.free -= std::min(info_.free, static_cast<quint64>(bytes.size()));
    ++sends;
}

void FakePhone::receive(const Item& item, const QString& file, Job& job) {
    ++receives;
    // Runs before the failure lookup, so the hook can still set a failure for this item.
    if (beforeReceive)
        beforeReceive(item);
    if (failReceive.contains(item.name))
        throw TransferError(failReceive.value(item.name));
    // The at() is evaluated even when deliverInstead has an entry, so an unknown id throws
    // std::out_of_range either way.
    const QByteArray bytes = deliverInstead.value(item.name, nodes_.at(item.id).bytes);
    const QByteArray path = QFile::encodeName(file);
    // O_EXCL makes an existing file or symlink at this path an error, so nothing is overwritten.
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw TransferError(QStringLiteral("Couldn’t save ") + item.name + QStringLiteral("."));
    const ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    ::close(fd);
    if (written != bytes.size())
        throw TransferError(QStringLiteral("Couldn’t save ") + item.name + QStringLiteral("."));
    if (job.update(static_cast<quint64>(bytes.size()), item.size) != 0)
        throw TransferError(QStringLiteral("Copy stopped. Completed files were kept."));
}

void FakePhone::rename(const Item& item, const QString& name) {
    if (failRename.contains(item.name))
        throw TransferError(failRename.value(item.name));
    const auto node = nodes_.find(item.id);
    if (node == nodes_.end())
        throw TransferError(QStringLiteral("Your phone refused to rename “") + item.name +
                            QStringLiteral("”."));
    node->second.item.name = name;
}

void FakePhone::remove(const Item& item) {
    if (beforeRemove)
        beforeRemove(item);
    const QString refused =
        QStringLiteral("Your phone refused to delete “") + item.name + QStringLiteral("”.");
    if (failRemove.contains(item.name))
        throw TransferError(failRemove.value(item.name));
    const auto node = nodes_.find(item.id);
    // A folder must be emptied first; an unknown id gets the same refusal.
    if (node == nodes_.end() || !children(item.id).isEmpty())
        throw TransferError(refused);
    // Read before erase(), which invalidates the iterator.
    info_.free += static_cast<quint64>(node->second.bytes.size());
    nodes_.erase(node);
    removed.append(item.name);
}

quint32 FakePhone::addFolder(const QString& name, quint32 parent) {
    const quint32 id = next_++;
    nodes_[id] = Node{Item{id, name, true, 0, std::nullopt}, parent, {}};
    return id;
}

quint32 FakePhone::addFile(const QString& name, const QByteArray& bytes, quint32 parent) {
    const quint32 id = next_++;
    nodes_[id] =
        Node{Item{id, name, false, static_cast<quint64>(bytes.size()), phoneTime(1'700'000'000)},
             parent, bytes};
    return id;
}

// Ignores hideSent, so a test can find an item that listings hide. Names may repeat in a folder;
// the first match wins.
std::optional<Item> FakePhone::find(const QString& name, quint32 parent) const {
    for (const auto& [id, node] : nodes_) {
        if (node.parent == parent && node.item.name == name)
            return node.item;
    }
    return std::nullopt;
}

} // namespace ferrily::test
