/*
 * Fetches thumbnails in a loop between two threads: want() fills the queue on the main thread,
 * pump() posts one read to the lane, and the result comes back through toMain, fills memory_ or
 * missing_ and calls pump() again. What the phone sent is also written to disk by the single
 * thread of disk_, under a hash that a later connection can compute again. session_ and path_,
 * recorded by want(), decide whether queued or returning work still counts. preview() uses the
 * same lane for whole files but bypasses the queue.
 */
#include "model/thumbnails.h"

#include "model/model.h"
#include "phone/lane.h"
#include "phone/task.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

namespace ferrily {

namespace {

// The phone keeps one for these; asking for any other file only costs a request.
const QSet<QString>& picturedSuffixes() {
    static const QSet<QString> suffixes{
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("heic"),
        QStringLiteral("heif"), QStringLiteral("bmp"),  QStringLiteral("dng"),
        QStringLiteral("mp4"),  QStringLiteral("3gp"),  QStringLiteral("mkv"),
        QStringLiteral("webm"), QStringLiteral("mov"),  QStringLiteral("avi")};
    return suffixes;
}

// Takes what follows the last dot, so "a.b.JPG" gives "jpg"; a name without a dot, or ending in
// one, gives an empty text.
QString suffixOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// The same file of the same phone: its name, size and date, as handles change between sessions.
QString keyOf(const QString& phone, const Item& item) {
    return phone + u'\n' + item.name + u'\n' + QString::number(item.size) + u'\n' +
           QString::number(item.modified ? item.modified->toSecsSinceEpoch() : 0);
}

// The key holds line breaks and whatever the phone allows in a name; its SHA-1 in hex is 40 plain
// characters. The suffix is appended as given, so a caller wanting a dot must include it.
QString fileName(const QString& key, const QString& suffix) {
    return QString::fromLatin1(
               QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex()) +
           suffix;
}

// A folder only the user can read.
bool privateFolder(const QString& folder) {
    // An existing folder passes mkpath too, so its permissions are set again at each call.
    if (!QDir().mkpath(folder))
        return false;
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Writes are counted from 1 and sweep when the remainder is 1: the 1st, the 65th, the 129th and so
// on.
constexpr int sweepEvery = 64;

} // namespace

Thumbnails::Thumbnails(Model& model)
    : m_(model)
    , cache_(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)) {
    // With one thread, writes and sweeps run one after another in the order they were queued.
    disk_.setMaxThreadCount(1);
    retry_.setSingleShot(true);
    retry_.setInterval(40);
    connect(&retry_, &QTimer::timeout, this, &Thumbnails::pump);
    // A new folder or connection drops what was wanted for the old one at once.
    const auto drop = [this] {
        // Both signals also come for other changes; while path and session are as want() recorded
        // them, the queue stays.
        if (path_ != m_.browsing().path() || session_ != m_.connection().session()) {
            queue_.clear();
            queuedIds_.clear();
        }
    };
    connect(&m_.browsing(), &Part::changed, this, drop);
    connect(&m_.connection(), &Part::changed, this, drop);
}

Thumbnails::~Thumbnails() {
    disk_.waitForDone();
}

void Thumbnails::setCacheFolder(const QString& folder) {
    // Tasks already queued carry paths in the old folder, so they finish before the switch. A read
    // already on the lane keeps the folder it captured.
    disk_.waitForDone();
    cache_ = folder;
}

QString Thumbnails::thumbFolder() const {
    return QDir(cache_).filePath(QStringLiteral("thumbnails"));
}

QString Thumbnails::previewFolder() const {
    return QDir(cache_).filePath(QStringLiteral("preview"));
}

bool Thumbnails::pictured(const Item& item) {
    return !item.folder && picturedSuffixes().contains(suffixOf(item.name));
}

// The serial is learned from the first read of a connection, so until that read returns the
// session stands in for it here.
QString Thumbnails::key(const Item& item) const {
    // A phone without a serial is not known again: its thumbnails last one connection.
    return keyOf(identity_.isEmpty() ? m_.connection().session().toString() : identity_, item);
}

// The cache owns the bytes: the pointer holds only until the entry is replaced, removed or
// evicted, so it should not be kept across later inserts.
const QByteArray* Thumbnails::bytes(const Item& item) const {
    return memory_.object(key(item));
}

bool Thumbnails::missing(const Item& item) const {
    return missing_.contains(key(item));
}

// Both steps are needed: bytes() must stop returning the entry, and want() must find the key in
// missing_ or it would queue the item again.
void Thumbnails::refuse(const Item& item) {
    const QString k = key(item);
    memory_.remove(k);
    missing_.insert(k);
}

// memory_ stays, as keys made from a serial fit again when the same phone returns. identity_ must
// go, or another phone's items would be looked up under the old serial.
void Thumbnails::reset() {
    queue_.clear();
    queuedIds_.clear();
    missing_.clear();
    identity_.clear();
    session_ = m_.connection().session();
}

void Thumbnails::want(const QList<Item>& rows) {
    // Must come before the key() calls below, which use identity_.
    if (session_ != m_.connection().session())
        reset();
    if (path_ != m_.browsing().path()) {
        path_ = m_.browsing().path();
    }
    // The queue is rebuilt from nothing at each call, so the caller's order is the reading order.
    queue_.clear();
    queuedIds_.clear();
    if (!m_.connection().info())
        return;
    for (const Item& row : rows) {
        if (!pictured(row) || queuedIds_.contains(row.id))
            continue;
        const QString k = key(row);
        if (memory_.contains(k) || missing_.contains(k))
            continue;
        queue_.append(row);
        queuedIds_.insert(row.id);
    }
    pump();
}

// Starts at most one read. reading_ is set before the post and cleared back on the main thread, so
// calls from want() or the timer in between do nothing.
void Thumbnails::pump() {
    if (reading_ || queue_.isEmpty())
        return;
    if (session_ != m_.connection().session() || path_ != m_.browsing().path() ||
        !m_.connection().info()) {
        // Another folder or connection: whatever was wanted is no longer on screen.
        queue_.clear();
        queuedIds_.clear();
        return;
    }
    Lane* lane = &m_.lane();
    // Nothing leaves the queue while the lane is busy, so a later want() can still replace it
    // before the timer tries again.
    if (!lane->idle()) {
        retry_.start();
        return;
    }
    const Item item = queue_.takeFirst();
    queuedIds_.remove(item.id);
    reading_ = true;
    const Task task(session_);
    const QString folder = thumbFolder();
    lane->post([this, lane, task, item, folder] {
        QString identity;
        std::optional<QByteArray> bytes;
        bool asked = false;
        if (Phone* const phone = task.phone(*lane)) {
            identity = phone->identity();
            if (!identity.isEmpty()) {
                QFile kept(QDir(folder).filePath(fileName(keyOf(identity, item), {})));
                // A file that is not there has size 0 and fails to open; an empty one opens but is
                // asked of the phone again below, as is one over thumbMax.
                if (kept.size() <= Phone::thumbMax && kept.open(QIODevice::ReadOnly))
                    bytes = kept.readAll();
            }
            if (!bytes || bytes->isEmpty()) {
                bytes = phone->thumbnail(item.id);
                asked = true;
            }
        }
        toMain(this, [this, task, item, identity, bytes = std::move(bytes), asked, folder] {
            reading_ = false;
            // reading_ is already cleared, so an outdated result is dropped without stopping the
            // loop. Storing it would file it under the new connection's key.
            if (!task.belongs(m_.connection().session()) || task.session() != session_) {
                pump();
                return;
            }
            if (!identity.isEmpty())
                identity_ = identity;
            if (asked)
                ++reads_;
            const QString k = key(item);
            if (!bytes || bytes->isEmpty()) {
                missing_.insert(k);
            } else {
                // The cache takes ownership and counts each entry by its bytes, so memoryMax is a
                // limit in bytes and not in entries.
                memory_.insert(k, new QByteArray(*bytes), bytes->size());
                // Bytes that came from the disk need no second write, and without a serial no
                // later connection could find the file.
                if (asked && !identity.isEmpty()) {
                    const QString file = QDir(folder).filePath(fileName(keyOf(identity, item), {}));
                    // The first write of a run sweeps what earlier runs left, then every so many.
                    const bool sweepNow = ++written_ % sweepEvery == 1;
                    disk_.start([folder, file, data = *bytes, sweepNow] {
                        if (!privateFolder(folder))
                            return;
                        // The lane may look for this file at any moment, so it gets its final name
                        // only once complete. The old file is removed first because QFile::rename
                        // does not overwrite.
                        QFile out(file + QStringLiteral(".part"));
                        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                            return;
                        if (out.write(data) != data.size() || !out.flush()) {
                            out.remove();
                            return;
                        }
                        out.close();
                        QFile::remove(file);
                        if (!out.rename(file))
                            out.remove();
                        if (sweepNow)
                            sweep(folder, diskMax);
                    });
                }
                emit arrived(item);
            }
            pump();
        });
    });
}

void Thumbnails::preview(const Item& item, std::function<void(const QString& file)> done) {
    // Refusals also answer through toMain, so done runs on the main thread in every case.
    if (!m_.connection().info() || item.folder || item.size > previewMax) {
        toMain(this, [done = std::move(done)] { done({}); });
        return;
    }
    const Task task(m_.connection().session());
    const QString folder = previewFolder();
    const QString fallback = m_.connection().session().toString();
    Lane* lane = &m_.lane();
    lane->post([this, lane, task, item, folder, fallback, done = std::move(done)] {
        QString result;
        if (Phone* const phone = task.phone(*lane); phone && privateFolder(folder)) {
            const QString identity = phone->identity();
            const QString suffix = suffixOf(item.name);
            const QString file = QDir(folder).filePath(
                fileName(keyOf(identity.isEmpty() ? fallback : identity, item),
                         suffix.isEmpty() ? QString() : u'.' + suffix));
            // A file of the right size is reused without asking the phone. The exists test matters
            // for empty items, as a file that is not there also reports size 0.
            if (QFileInfo(file).size() == static_cast<qint64>(item.size) &&
                QFileInfo::exists(file)) {
                result = file;
            } else {
                // Received under another name, so a broken transfer never leaves a partial file
                // that looks finished. The removal at the end clears what a failure left.
                const QString part = file + QStringLiteral(".part");
                QFile::remove(part);
                try {
                    phone->receive(item, part, task.job());
                    QFile::remove(file);
                    if (QFile::rename(part, file))
                        result = file;
                } catch (const std::exception&) {
                }
                QFile::remove(part);
            }
        }
        toMain(this, [this, task, result, folder, done] {
            done(task.belongs(m_.connection().session()) ? result : QString());
            // 4 times 64 MiB is 256 MiB, the same as previewMax, so a single file of the largest
            // size allowed still fits.
            disk_.start([folder] { sweep(folder, 4 * diskMax); });
        });
    });
}

// Removed files still count in total, so once the limit is passed all older files go too. With max
// 100 and sizes 60, 50, 10 from newest to oldest, the totals are 60, 110, 120 and only the first
// stays. Files older than 30 days go even when they fit.
void Thumbnails::sweep(const QString& folder, qint64 max) {
    QDir dir(folder);
    QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Time);
    // Newest first: keep them while they fit.
    qint64 total = 0;
    const QDateTime stale = QDateTime::currentDateTime().addDays(-30);
    for (const QFileInfo& file : files) {
        total += file.size();
        if (total > max || file.lastModified() < stale)
            QFile::remove(file.absoluteFilePath());
    }
}

void Thumbnails::waitForDisk() {
    disk_.waitForDone();
}

} // namespace ferrily
