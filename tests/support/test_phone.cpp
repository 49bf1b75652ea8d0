/*
 * Plays a phone in memory: nodes keyed by id hold the folders and files, and rules queued with
 * inject() make chosen calls fail. An operation asks strike() for a matching rule, and fail()
 * turns that rule into a TransferError; faults that hit in mid-copy are acted out in send() and
 * receive(). The state is shared between the test and the lane under lock_, which is dropped
 * around progress callbacks and most hooks so that these can call the phone again. holdList(),
 * waitHeld() and release() let a test stop a listing halfway, look around and let it go on.
 */
#include "tests/support/test_phone.h"

#include "phone/job.h"
#include "phone/local_path.h"
#include "phone/mtp_phone.h"
#include "phone/transfer_error.h"
#include "phone/unique_fd.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace ferrily::test {

namespace {

// Small, so that a fault can strike in the middle of a test's file.
constexpr qsizetype chunk = 4;
// A four-letter marker, a space and a key of 32 digits, as confirm() compares them.
constexpr qsizetype requestSize = 37;

const QString stopped = QStringLiteral("Copy stopped. Completed files were kept.");

QString listFailure() {
    return QStringLiteral(
        "The contents changed or the phone disconnected. Refresh the folder and try again.");
}

QString sendFailure(const QString& name) {
    return QStringLiteral("Couldn’t send ") + name +
           QStringLiteral(". Check the cable and available storage. Look for a partial copy "
                          "before retrying.");
}

QString receiveFailure(const QString& name) {
    return QStringLiteral("Couldn’t copy ") + name +
           QStringLiteral(". Check your USB cable and the space on this computer.");
}

// An empty name or an absent id in the rule matches anything. A rule that has an id does not match
// a call made without one.
bool matches(const TestPhone::Rule& rule, const QString& name, std::optional<quint32> id) {
    return (rule.name.isEmpty() || rule.name == name) && (!rule.id || rule.id == id);
}

// A negative count means halfway. For a size of 10, -1 gives 5, 4 gives 4, and 25 is capped to 10.
qint64 strikePoint(const TestPhone::Rule& rule, qint64 size) {
    return rule.bytes < 0 ? size / 2 : std::min(rule.bytes, size);
}

} // namespace

TestPhone::TestPhone(DeviceInfo info, quint32 firstId)
    : info_(std::move(info))
    , free_(info_.free)
    , capacity_(info_.capacity)
    , next_(firstId) {}

TestPhone::~TestPhone() {
    // Tells the holder of a plain pointer to this phone that it may no longer be used.
    if (gone != nullptr)
        *gone = true;
    if (whenReleased)
        whenReleased();
}

DeviceInfo TestPhone::info() const {
    std::lock_guard guard(lock_);
    return info_;
}

// Notes the request, checks for a stop, asks the rules and collects the items, then takes one of
// three paths: held by the test, stepped entry by entry, or sent out in batches. listed_ also
// includes requests that fail, while the counters at the end rise for complete listings alone.
QList<Item> TestPhone::list(quint32 parent, Job& job, const Partial& partial) {
    std::unique_lock guard(lock_);
    listed_.append(parent);
    if (job.stopped())
        throw TransferError(stopped);
    if (const std::optional<Rule> rule = strike(Call::list, nameOf(parent), parent))
        fail(*rule, listFailure());
    // The items are copied before any pause, so changes made to the nodes while the listing is
    // held do not show in its result.
    QList<Item> items = visible(parent);
    // This hook runs with lock_ held, unlike the callbacks below.
    if (lies)
        items = lies(parent, items);
    const int total = static_cast<int>(items.size());

    // Without a holdParent_, the hold applies to any folder. A negative holdCount_ falls back to
    // batch for the size of the first part.
    if (hold_ && (!holdParent_ || *holdParent_ == parent)) {
        const int count = holdCount_ >= 0 ? holdCount_ : batch;
        if (partial) {
            guard.unlock();
            partial(items.mid(0, count), total);
            guard.lock();
        }
        // Wakes waitHeld(), which shares this condition variable with release().
        holding_ = true;
        wake_.notify_all();
        wake_.wait(guard, [this] { return !hold_; });
        holding_ = false;
        // The job may have been stopped while the listing was held.
        if (job.stopped())
            throw TransferError(stopped);
    } else if (eachEntry) {
        guard.unlock();
        for (int read = 1; read <= total; ++read) {
            if (job.stopped())
                throw TransferError(stopped);
            // The hook decides after each entry whether the part read so far is passed on.
            if (eachEntry(read) && partial)
                partial(items.mid(0, read), total);
        }
        guard.lock();
    } else if (batch > 0 && partial) {
        // The full list is left to the return value. With a batch of 2 and 5 items, the parts hold
        // 2 and 4 entries; with 4 items there is a single part of 2.
        for (int read = batch; read < total; read += batch) {
            guard.unlock();
            partial(items.mid(0, read), total);
            guard.lock();
            if (job.stopped())
                throw TransferError(stopped);
        }
    }
    ++lists_[parent];
    ++listsTotal_;
    return items;
}

quint32 TestPhone::mkdir(const QString& name, quint32 parent) {
    {
        // The lock ends with this block because addFolder() takes it again.
        std::lock_guard guard(lock_);
        if (const std::optional<Rule> rule = strike(Call::mkdir, name, parent))
            fail(*rule, QStringLiteral("Can’t create ") + name +
                            QStringLiteral(" on the phone. Try the Download folder."));
        made_.append(name);
    }
    return addFolder(name, parent);
}

// Copies the local file into a new node in small chunks. One rule is drawn at the start and steers
// the whole copy, so a rule with times 1 affects one file, however many chunks it has.
void TestPhone::send(const QString& file, const QString& name, quint64 size, quint32 parent,
                     Job& job) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const UniqueFd source(::open(localBytes(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.valid())
        throw TransferError(
            QStringLiteral("Can’t open ") + name +
            QStringLiteral(" on this computer. Check that it’s downloaded and readable."));
    const QString stoppedHere = QStringLiteral("Stopped. Check ") + name +
                                QStringLiteral(" on your phone for a partial copy.");

    std::optional<Rule> rule;
    {
        std::lock_guard guard(lock_);
        rule = strike(Call::send, name, parent);
        // These two faults strike before the node exists, so they leave no partial copy behind.
        if (rule && (rule->fault == Fault::refuse || rule->fault == Fault::unplug))
            fail(*rule, sendFailure(name));
    }
    // The node starts empty and grows with each chunk, so a copy that fails or stops midway stays
    // on the phone as a partial file.
    const quint32 id = addFile(name, {}, parent);
    // The fault strikes at the first chunk that reaches this point. For 10 bytes and a rule at
    // half, the point is 5 and the strike comes when 8 bytes are done.
    const qint64 strikeAt = rule ? strikePoint(*rule, static_cast<qint64>(size)) : -1;
    qint64 done = 0;
    char buffer[chunk];
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
        // A read error ends the loop just as the end of the file does; the size check below then
        // catches missing bytes.
        if (got <= 0)
            break;
        {
            std::lock_guard guard(lock_);
            Node& node = nodes_.at(id);
            node.bytes.append(buffer, got);
            node.item.size = static_cast<quint64>(node.bytes.size());
        }
        done += got;
        if (rule && rule->fault == Fault::failAfter && done >= strikeAt)
            fail(*rule, sendFailure(name));
        if (rule && rule->fault == Fault::stopAfter && done >= strikeAt)
            job.cancel();
        if (job.update(static_cast<quint64>(done), size) != 0)
            throw TransferError(stoppedHere);
    }
    // A file shorter than the strike point meets its fault at its end.
    if (rule && rule->fault == Fault::failAfter)
        fail(*rule, sendFailure(name));
    if (rule && (rule->fault == Fault::stopAfter || rule->fault == Fault::stopAtEnd))
        job.cancel();
    // An empty file makes no progress update, so this is where a stop is noticed for it.
    if (job.stopped())
        throw TransferError(stoppedHere);
    // Catches a local file whose length differs from the size the caller announced.
    if (static_cast<quint64>(done) != size)
        throw TransferError(QStringLiteral("The size of ") + name +
                            QStringLiteral(" on your phone doesn’t match. Check the file before "
                                           "using it."));
    {
        std::lock_guard guard(lock_);
        // Capped so that the unsigned value cannot wrap: 3 bytes free less 10 sent gives 0. info()
        // shows the change after refreshStorage().
        free_ -= std::min(free_, static_cast<quint64>(done));
        sent_.append(name);
    }
    // Reached by complete sends alone, and with the lock released.
    if (afterSend)
        afterSend(name);
}

void TestPhone::receive(const Item& item, const QString& file, Job& job) {
    {
        std::lock_guard guard(lock_);
        // Counts attempts, including those that fail below.
        ++receives_;
    }
    // Runs before the rule and the bytes are looked up, so the hook can still change the file or
    // inject a fault for this very call.
    if (beforeReceive)
        beforeReceive(item);

    std::optional<Rule> rule;
    QByteArray bytes;
    {
        std::lock_guard guard(lock_);
        rule = strike(Call::receive, item.name, item.id);
        if (rule && (rule->fault == Fault::refuse || rule->fault == Fault::unplug))
            fail(*rule, receiveFailure(item.name));
        const auto node = nodes_.find(item.id);
        if (node == nodes_.end() || node->second.item.folder)
            throw TransferError(receiveFailure(item.name));
        // Copied under the lock, so a later rewrite() does not mix into the file being written.
        bytes = node->second.bytes;
    }
    // Without a rule the value here is a filler; each test of it below also checks the rule.
    const Fault fault = rule ? rule->fault : Fault::refuse;
    if (rule && fault == Fault::replace)
        bytes = rule->content;
    if (rule && fault == Fault::extraBytes)
        bytes += QByteArrayLiteral("more");
    // Unlike send(), the copy breaks off exactly at the strike point: 10 bytes with a point of 5
    // are written as 4 and 1. After a shortRead the method returns normally, so it is up to the
    // caller to notice the missing bytes.
    qint64 stopAt = bytes.size();
    if (rule &&
        (fault == Fault::shortRead || fault == Fault::stopAfter || fault == Fault::failAfter))
        stopAt = strikePoint(*rule, bytes.size());

    {
        // O_EXCL makes the open fail if the target exists, so the caller must pass an unused path.
        // The enclosing block ends the descriptor's life before the later faults and afterReceive
        // run.
        const UniqueFd target(::open(QFile::encodeName(file).constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!target.valid())
            throw TransferError(
                QStringLiteral("Choose a folder on this computer that you can write to."));
        {
            std::lock_guard guard(lock_);
            receivedInto_.append(file);
        }
        for (qint64 done = 0; done < stopAt;) {
            const qint64 piece = std::min<qint64>(chunk, stopAt - done);
            if (::write(target.get(), bytes.constData() + done, static_cast<size_t>(piece)) !=
                piece)
                throw TransferError(receiveFailure(item.name));
            done += piece;
            // Throwing here leaves the partly written file in place; nothing in this method
            // removes it.
            if (job.update(static_cast<quint64>(done), item.size) != 0)
                throw TransferError(stopped);
        }
    }
    if (rule && fault == Fault::stopAfter) {
        job.cancel();
        job.update(static_cast<quint64>(stopAt), item.size);
        throw TransferError(stopped);
    }
    if (rule && fault == Fault::failAfter)
        fail(*rule, receiveFailure(item.name));
    // All bytes are written and no error is thrown, so the caller gets a complete file together
    // with a cancelled job. In send() the same fault throws.
    if (rule && fault == Fault::stopAtEnd)
        job.cancel();
    if (afterReceive)
        afterReceive(item, file);
}

// Looks for a folder by name, ignoring case, with a limited number of entry reads per call. The
// caller keeps `checked` between calls, so a repeated search goes on where the last one ended. An
// absent result can mean that the name is not there or that the budget ran out.
std::optional<quint32> TestPhone::findFolder(const QString& name, quint32 parent,
                                             QSet<quint32>& checked, Job& job) {
    std::lock_guard guard(lock_);
    // Reading a folder's handles fails as its listing does.
    if (const std::optional<Rule> rule = strike(Call::list, nameOf(parent), parent))
        fail(*rule, listFailure());
    const QList<Item> entries = visible(parent);
    QSet<quint32> present;
    for (const Item& entry : entries)
        present.insert(entry.id);
    // Forgets ids that have left the folder since the last call.
    checked.intersect(present);
    // Entries already checked cost nothing. With a budget of 2 and 5 entries that do not match,
    // three calls read 2, 2 and 1. A negative budget sets no practical limit.
    int budget = searchBudget;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (checked.contains(entry->id))
            continue;
        if (budget == 0)
            return std::nullopt;
        --budget;
        if (job.stopped())
            throw TransferError(stopped);
        ++reads_;
        // A read that finds no metadata rules nothing out.
        if (strike(Call::read, entry->name, entry->id))
            continue;
        // A match is not added to `checked`, so a later search finds it again.
        if (entry->folder && entry->name.compare(name, Qt::CaseInsensitive) == 0)
            return entry->id;
        checked.insert(entry->id);
    }
    return std::nullopt;
}

// Turns the pending marker at the start of a request file into DONE. A rule for this call makes it
// return false, whatever its fault, instead of throwing.
bool TestPhone::confirm(const Item& item, const QString& key) {
    static const QRegularExpression keyForm(QStringLiteral("^[0-9a-f]{32}$"));
    std::lock_guard guard(lock_);
    if (strike(Call::confirm, item.name, item.id))
        return false;
    // The key must be 32 lowercase hex digits, and the item must be a file of the listed size
    // whose name contains that same key.
    if (!keyForm.match(key).hasMatch() || item.folder ||
        item.size != static_cast<quint64>(requestSize) ||
        item.name != QStringLiteral("DR4_") + key + QStringLiteral(".txt"))
        return false;
    const auto node = nodes_.find(item.id);
    if (node == nodes_.end() || node->second.bytes.size() < requestSize)
        return false;
    QByteArray& bytes = node->second.bytes;
    const QByteArray done = QByteArrayLiteral("DONE ") + key.toLatin1();
    // Confirming twice succeeds, but the key is noted in confirmed_ the first time only.
    if (bytes.first(requestSize) == done)
        return true;
    // Anything but a pending request for this same key is left untouched.
    if (bytes.first(requestSize) != MTPPhone::pendingMarker + ' ' + key.toLatin1())
        return false;
    // In place: the file keeps its size and everything after the marker.
    bytes.replace(0, 4, QByteArrayLiteral("DONE"));
    confirmed_.append(key);
    return bytes.first(requestSize) == done;
}

void TestPhone::refreshStorage() {
    std::lock_guard guard(lock_);
    // A struck refresh is skipped silently, so info() keeps its old figures.
    if (strike(Call::storage, {}, std::nullopt))
        return;
    ++refreshes_;
    // Sends, removals and setStorage() change free_ and capacity_; this is the step that makes
    // them visible in info().
    info_.free = free_;
    info_.capacity = capacity_;
}

void TestPhone::forget(quint32 id) {
    std::lock_guard guard(lock_);
    forgotten_.append(id);
    // The next listing then takes a new copy of the item from its node.
    remembered_.remove(id);
}

std::optional<QByteArray> TestPhone::thumbnail(quint32 id) {
    if (beforeThumbnail)
        beforeThumbnail(id);
    std::lock_guard guard(lock_);
    // Noted even when no thumbnail is found.
    thumbReads_.append(id);
    const auto found = thumbs_.constFind(id);
    // One larger than thumbMax counts as absent.
    if (found == thumbs_.constEnd() || found->size() > thumbMax)
        return std::nullopt;
    return *found;
}

void TestPhone::setThumbnail(quint32 id, const QByteArray& bytes) {
    std::lock_guard guard(lock_);
    thumbs_.insert(id, bytes);
}

QList<quint32> TestPhone::thumbnailReads() const {
    std::lock_guard guard(lock_);
    return thumbReads_;
}

Item TestPhone::add(quint32 parent, const QString& name, bool folder, quint64 size,
                    std::optional<QDateTime> modified) {
    std::lock_guard guard(lock_);
    // Numbers go upwards from firstId, and removing a node does not free its id for reuse.
    const quint32 id = next_++;
    const Item item{id, name, folder, size, std::move(modified)};
    // The node gets no bytes whatever size is given, so receiving a file added here with size 10
    // writes an empty file.
    nodes_[id] = Node{item, parent, {}};
    return item;
}

quint32 TestPhone::addFolder(const QString& name, quint32 parent) {
    return add(parent, name, true).id;
}

quint32 TestPhone::addFile(const QString& name, const QByteArray& bytes, quint32 parent,
                           std::optional<QDateTime> modified, std::optional<quint64> listedSize) {
    std::lock_guard guard(lock_);
    const quint32 id = next_++;
    // A listedSize lets the listing disagree with the stored bytes, for tests of wrong sizes.
    const quint64 size = listedSize.value_or(static_cast<quint64>(bytes.size()));
    nodes_[id] = Node{Item{id, name, false, size, std::move(modified)}, parent, bytes};
    return id;
}

void TestPhone::rename(const Item& item, const QString& name) {
    std::lock_guard guard(lock_);
    if (failRename.contains(item.name))
        // As the MTP session reports a phone that answered no.
        throw Refusal(failRename.value(item.name));
    const auto node = nodes_.find(item.id);
    if (node == nodes_.end())
        throw TransferError(QStringLiteral("The phone disconnected before “") + item.name +
                            QStringLiteral("” was renamed."));
    // Changes the node alone. While `remembers` is set, an item already listed keeps its old name
    // in listings until forget().
    node->second.item.name = name;
}

// Deletes as the phone would on request, so it can refuse. failRemove is looked up by the name in
// the item passed in.
void TestPhone::remove(const Item& item) {
    std::lock_guard guard(lock_);
    const QString refused =
        QStringLiteral("Your phone refused to delete “") + item.name + QStringLiteral("”.");
    if (failRemove.contains(item.name))
        throw TransferError(failRemove.value(item.name));
    if (nodes_.find(item.id) == nodes_.end())
        throw TransferError(refused);
    // A folder that still has children is refused, so the caller has to delete from the bottom up.
    for (const auto& [id, node] : nodes_) {
        if (node.parent == item.id)
            throw TransferError(refused);
    }
    // The space shows as free after the next storage refresh, as a send's use of it does.
    free_ += nodes_.at(item.id).bytes.size();
    nodes_.erase(item.id);
    removed_.append(item.name);
}

QStringList TestPhone::removed() const {
    std::lock_guard guard(lock_);
    return removed_;
}

// Makes an item vanish behind the model's back: no refusal, no space given back and no entry in
// removed_. An unknown id is ignored, and a folder's children stay in nodes_.
void TestPhone::remove(quint32 id) {
    std::lock_guard guard(lock_);
    nodes_.erase(id);
}

quint64 TestPhone::sizeOf(const Item& item) {
    std::lock_guard guard(lock_);
    return sizes.value(item.id, item.size);
}

// The lock covers the lookup but not the caller's use of the reference, so change the item while
// the lane is quiet. An unknown id throws std::out_of_range.
Item& TestPhone::item(quint32 id) {
    std::lock_guard guard(lock_);
    return nodes_.at(id).item;
}

QByteArray TestPhone::bytes(quint32 id) const {
    std::lock_guard guard(lock_);
    return nodes_.at(id).bytes;
}

void TestPhone::rewrite(quint32 id, const QByteArray& bytes) {
    std::lock_guard guard(lock_);
    Node& node = nodes_.at(id);
    node.bytes = bytes;
    // The listed size follows the new bytes, replacing any listedSize given to addFile().
    node.item.size = static_cast<quint64>(bytes.size());
}

// Returns what is really stored, regardless of hide rules and remembered items, unlike visible().
QList<Item> TestPhone::children(quint32 parent) const {
    std::lock_guard guard(lock_);
    QList<Item> items;
    for (const auto& [id, node] : nodes_) {
        if (node.parent == parent)
            items.append(node.item);
    }
    return items;
}

std::optional<Item> TestPhone::find(const QString& name, quint32 parent) const {
    std::lock_guard guard(lock_);
    for (const auto& [id, node] : nodes_) {
        // If several entries share the name, the first one met is returned.
        if (node.parent == parent && node.item.name == name)
            return node.item;
    }
    return std::nullopt;
}

// Gives sorted paths relative to the parent: a folder A holding b.txt yields "A/" and "A/b.txt".
// It takes no lock itself, because children() locks once for each folder.
QStringList TestPhone::tree(quint32 parent) const {
    QStringList names;
    for (const Item& child : children(parent)) {
        if (!child.folder) {
            names.append(child.name);
            continue;
        }
        names.append(child.name + u'/');
        for (const QString& below : tree(child.id))
            names.append(child.name + u'/' + below);
    }
    names.sort();
    return names;
}

void TestPhone::inject(Rule rule) {
    std::lock_guard guard(lock_);
    // A rule with times 0 is dropped here, since strike() would not count it down and it would
    // last like a negative one.
    if (rule.times != 0)
        rules_.append(std::move(rule));
}

void TestPhone::clearFaults() {
    std::lock_guard guard(lock_);
    rules_.clear();
    // Also plugs the phone back in after an unplug fault.
    unplugged_ = false;
}

void TestPhone::setStorage(quint64 free, quint64 capacity) {
    std::lock_guard guard(lock_);
    free_ = free;
    capacity_ = capacity;
}

// Affects listings that reach the hold check after this call, and stays in force until release().
void TestPhone::holdList(std::optional<quint32> parent, int count) {
    std::lock_guard guard(lock_);
    hold_ = true;
    holdParent_ = parent;
    holdCount_ = count;
}

void TestPhone::release() {
    {
        std::lock_guard guard(lock_);
        hold_ = false;
    }
    wake_.notify_all();
}

bool TestPhone::waitHeld() {
    std::unique_lock guard(lock_);
    // Gives up after 5 seconds and returns false, so a listing that does not arrive fails the test
    // instead of hanging it.
    return wake_.wait_for(guard, std::chrono::seconds(5), [this] { return holding_; });
}

QList<quint32> TestPhone::listed() const {
    std::lock_guard guard(lock_);
    return listed_;
}

int TestPhone::lists() const {
    std::lock_guard guard(lock_);
    return listsTotal_;
}

int TestPhone::lists(quint32 parent) const {
    std::lock_guard guard(lock_);
    return lists_.value(parent);
}

QStringList TestPhone::made() const {
    std::lock_guard guard(lock_);
    return made_;
}

QStringList TestPhone::sent() const {
    std::lock_guard guard(lock_);
    return sent_;
}

// Counts completed sends, whereas receives() counts attempts.
int TestPhone::sends() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(sent_.size());
}

int TestPhone::receives() const {
    std::lock_guard guard(lock_);
    return receives_;
}

QStringList TestPhone::receivedInto() const {
    std::lock_guard guard(lock_);
    return receivedInto_;
}

int TestPhone::reads() const {
    std::lock_guard guard(lock_);
    return reads_;
}

QList<quint32> TestPhone::forgotten() const {
    std::lock_guard guard(lock_);
    return forgotten_;
}

QStringList TestPhone::confirmed() const {
    std::lock_guard guard(lock_);
    return confirmed_;
}

int TestPhone::refreshes() const {
    std::lock_guard guard(lock_);
    return refreshes_;
}

void TestPhone::say(PhoneEvent event) {
    std::lock_guard guard(lock_);
    said_.append(event);
}

QList<PhoneEvent> TestPhone::events(int waitMs) {
    Q_UNUSED(waitMs);
    std::lock_guard guard(lock_);
    // Hands over all queued events and leaves the queue empty. It returns at once, even when there
    // are none.
    return std::exchange(said_, {});
}

std::optional<std::pair<quint32, Item>> TestPhone::object(quint32 id) {
    std::lock_guard guard(lock_);
    // Counted even when the id is unknown. The item comes from the node itself, not from the
    // remembered copy.
    ++objectReads_;
    const auto node = nodes_.find(id);
    if (node == nodes_.end())
        return std::nullopt;
    return std::pair{node->second.parent, node->second.item};
}

int TestPhone::objectReads() const {
    std::lock_guard guard(lock_);
    return objectReads_;
}

// Finds the first matching rule in the order of injection and uses up one of its strikes. It takes
// no lock, so the caller must hold lock_.
std::optional<TestPhone::Rule> TestPhone::strike(Call call, const QString& name,
                                                 std::optional<quint32> id) {
    // After one unplug fault, any call that asks here fails with the same sentence until
    // clearFaults().
    if (unplugged_)
        return Rule{call, name, id, Fault::unplug, unplugSentence_};
    for (auto rule = rules_.begin(); rule != rules_.end(); ++rule) {
        // Hide rules are left to visible(), which applies them without using them up.
        if (rule->call != call || rule->fault == Fault::hide || !matches(*rule, name, id))
            continue;
        // Copied because the rule may be erased on the next line. With times 2 it strikes twice
        // and is then gone; a negative count lasts until clearFaults().
        const Rule struck = *rule;
        if (rule->times > 0 && --rule->times == 0)
            rules_.erase(rule);
        if (struck.fault == Fault::unplug) {
            unplugged_ = true;
            unplugSentence_ = struck.sentence;
        }
        return struck;
    }
    return std::nullopt;
}

void TestPhone::fail(const Rule& rule, const QString& sentence) {
    // A sentence given in the rule takes the place of the usual one.
    throw TransferError(rule.sentence.isEmpty() ? sentence : rule.sentence);
}

// Lists a folder as the phone would report it, after hide rules and remembered items. The caller
// must hold lock_.
QList<Item> TestPhone::visible(quint32 parent) const {
    QList<Item> items;
    for (const auto& [id, node] : nodes_) {
        if (node.parent != parent)
            continue;
        const bool hidden = std::any_of(rules_.begin(), rules_.end(), [&](const Rule& rule) {
            // Here the rule's id is that of the folder, not of the hidden entry. The name has to
            // match exactly, so an empty one is no wildcard as it is in matches().
            return rule.call == Call::list && rule.fault == Fault::hide &&
                   rule.name == node.item.name && (!rule.id || *rule.id == parent);
        });
        if (hidden)
            continue;
        if (!remembers) {
            items.append(node.item);
            continue;
        }
        // The first copy listed is kept and returned from then on, which imitates a phone session
        // that caches metadata. Later changes to the node show up after forget().
        if (!remembered_.contains(id))
            remembered_.insert(id, node.item);
        items.append(remembered_.value(id));
    }
    return items;
}

QString TestPhone::nameOf(quint32 id) const {
    const auto node = nodes_.find(id);
    // A parent without a node of its own has an empty name, so a rule can pick it out by id but
    // not by name.
    return node == nodes_.end() ? QString() : node->second.item.name;
}

} // namespace ferrily::test
