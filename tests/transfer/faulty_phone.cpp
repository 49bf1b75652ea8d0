/*
 * Plays a phone held in memory: nodes_ maps an id to an item, its parent and its bytes, and the
 * calls read or change that map. The computer's side is real, so send() and receive() open, read
 * and write local files. failList, failMkdir, failSend and receiveFaults select by name which
 * calls go wrong, and failures are thrown as a TransferError with a full sentence. listed, sent
 * and receivedInto record what happened, while afterSend and afterReceive let a test act just as a
 * transfer ends.
 */
#include "tests/transfer/faulty_phone.h"

#include "phone/job.h"
#include "phone/transfer_error.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace ferrily::test {

namespace {

const QString stopped = QStringLiteral("Copy stopped. Completed files were kept.");

// Closes the descriptor when the scope ends, also when send() or receive() throws; a negative one
// from a failed open is left alone. It must not be copied, as both copies would close the same
// descriptor.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QList<Item> FaultyPhone::list(quint32 parent, Job& job, const Partial&) {
    // Recorded before the checks, so a refused or stopped listing shows up too.
    listed.append(parent);
    if (job.stopped())
        throw TransferError(stopped);
    // The root is ruled out first so that at() isn't asked for it; at() throws for an id the map
    // doesn't hold.
    if (parent != rootId && failList.contains(nodes_.at(parent).item.name))
        throw TransferError(QStringLiteral(
            "Can’t read the folder. Unlock your phone, then refresh or reconnect the cable."));
    return children(parent);
}

quint32 FaultyPhone::mkdir(const QString& name, quint32 parent) {
    if (failMkdir.contains(name))
        throw TransferError(QStringLiteral("Can’t create ") + name +
                            QStringLiteral(" on the phone. Try the Download folder."));
    return addFolder(name, parent);
}

void FaultyPhone::send(const QString& file, const QString& name, quint64 size, quint32 parent,
                       Job& job) {
    const Fd source{::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (source.fd < 0)
        throw TransferError(
            QStringLiteral("Can’t open ") + name +
            QStringLiteral(" on this Mac. Check that it’s downloaded and readable."));
    // The file exists, empty, before the first byte is read and grows through stored, so any throw
    // in the loop leaves a partial copy on the phone.
    const quint32 id = addFile(name, {}, parent);
    QByteArray& stored = nodes_.at(id).bytes;
    char buffer[chunk];
    for (;;) {
        const ssize_t got = ::read(source.fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        stored.append(buffer, got);
        // Checked after a piece is stored, so an empty file never reaches it.
        if (failSend.contains(name))
            throw TransferError(QStringLiteral("Couldn’t send ") + name +
                                QStringLiteral(". Check the cable and available storage. Look for "
                                               "a partial copy before retrying."));
        if (job.update(static_cast<quint64>(stored.size()), size) != 0)
            throw TransferError(QStringLiteral("Stopped. Check ") + name +
                                QStringLiteral(" on your phone for a partial copy."));
    }
    // Until here the listed size is 0, also for a partial copy left by a throw above.
    nodes_.at(id).item.size = static_cast<quint64>(stored.size());
    if (static_cast<quint64>(stored.size()) != size)
        throw TransferError(QStringLiteral("The size of ") + name +
                            QStringLiteral(" on your phone doesn’t match. Check the file before "
                                           "using it."));
    sent.append(name);
    if (afterSend)
        afterSend(name);
}

void FaultyPhone::receive(const Item& item, const QString& file, Job& job) {
    const Fault fault = receiveFaults.value(item.name, Fault::none);
    const QString broken = QStringLiteral("Couldn’t copy ") + item.name +
                           QStringLiteral(". Check your USB cable and the space on your Mac.");
    // Thrown before the local file exists; the later faults leave a file behind for the caller to
    // deal with.
    if (fault == Fault::failAtOnce)
        throw TransferError(broken);

    // O_EXCL makes this fail if the name exists, so the caller has to pass a new one.
    const Fd target{::open(QFile::encodeName(file).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (target.fd < 0)
        throw TransferError(QStringLiteral("Choose a Mac folder you can write to."));
    receivedInto.append(file);

    // A copy, so that the extra bytes added below don't end up in the phone's own file.
    QByteArray bytes = nodes_.at(item.id).bytes;
    // stopAt is how many bytes are written: of 20, the midway faults and shortRead write 10, and
    // extraBytes writes 24.
    qsizetype stopAt = bytes.size();
    if (fault == Fault::shortRead || fault == Fault::stopMidway || fault == Fault::failMidway)
        stopAt = bytes.size() / 2;
    if (fault == Fault::extraBytes)
        bytes += QByteArrayLiteral("more");
    if (fault == Fault::extraBytes)
        stopAt = bytes.size();

    for (qsizetype done = 0; done < stopAt;) {
        const qsizetype piece = std::min(chunk, stopAt - done);
        if (::write(target.fd, bytes.constData() + done, static_cast<size_t>(piece)) != piece)
            throw TransferError(broken);
        done += piece;
        if (job.update(static_cast<quint64>(done), item.size) != 0)
            throw TransferError(stopped);
    }
    if (fault == Fault::stopMidway) {
        job.cancel();
        job.update(static_cast<quint64>(stopAt), item.size);
        throw TransferError(stopped);
    }
    if (fault == Fault::failMidway)
        throw TransferError(broken);
    // Returns normally with every byte written, so noticing the stop is up to the caller.
    // shortRead and extraBytes also end without an error.
    if (fault == Fault::stopAtEnd)
        job.cancel();
    if (afterReceive)
        afterReceive(item, file);
}

void FaultyPhone::rename(const Item& item, const QString& name) {
    const auto node = nodes_.find(item.id);
    if (node == nodes_.end())
        throw TransferError(QStringLiteral("Your phone refused to rename “") + item.name +
                            QStringLiteral("”."));
    node->second.item.name = name;
}

void FaultyPhone::remove(const Item& item) {
    const auto node = nodes_.find(item.id);
    // A folder with content is refused, as its children would keep a parent that is gone.
    if (node == nodes_.end() || !children(item.id).isEmpty())
        throw TransferError(QStringLiteral("Your phone refused to delete “") + item.name +
                            QStringLiteral("”."));
    nodes_.erase(node);
}

quint32 FaultyPhone::addFolder(const QString& name, quint32 parent) {
    // Names aren't compared, so adding one twice gives two items with different ids.
    const quint32 id = next_++;
    nodes_[id] = Node{Item{id, name, true, 0, std::nullopt}, parent, {}};
    return id;
}

quint32 FaultyPhone::addFile(const QString& name, const QByteArray& bytes, quint32 parent,
                             std::optional<QDateTime> modified, std::optional<quint64> claimed) {
    const quint32 id = next_++;
    // claimed changes only the listed size: 20 bytes with a claim of 40 are listed as 40 and still
    // hold 20.
    const quint64 size = claimed.value_or(static_cast<quint64>(bytes.size()));
    nodes_[id] = Node{Item{id, name, false, size, std::move(modified)}, parent, bytes};
    return id;
}

QList<Item> FaultyPhone::children(quint32 parent) const {
    QList<Item> items;
    for (const auto& [id, node] : nodes_) {
        if (node.parent == parent)
            items.append(node.item);
    }
    return items;
}

std::optional<Item> FaultyPhone::find(const QString& name, quint32 parent) const {
    for (const auto& [id, node] : nodes_) {
        if (node.parent == parent && node.item.name == name)
            return node.item;
    }
    return std::nullopt;
}

QStringList FaultyPhone::tree(quint32 parent) const {
    QStringList names;
    for (const Item& child : children(parent)) {
        if (!child.folder) {
            names.append(child.name);
            continue;
        }
        names.append(child.name + u'/');
        // The inner call gives paths relative to child, so each gets the folder's name in front: F
        // holding a.txt gives "F/" and "F/a.txt", the form entries() uses for local folders.
        for (const QString& below : tree(child.id))
            names.append(child.name + u'/' + below);
    }
    names.sort();
    return names;
}

} // namespace ferrily::test
