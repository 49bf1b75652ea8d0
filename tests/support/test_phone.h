#pragma once

#include "phone/phone.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace ferrily::test {

// A phone held in memory: a tree of folders and files whose bytes live in memory, which can
// misbehave the ways real phones and cables do. Files move in small chunks with progress, so a
// fault can strike in the middle of one. The test sets it up before handing it to the lane and
// reads its records at any time; it edits entries only while the lane is quiet.
class TestPhone final : public Phone {
public:
    // The calls a fault can strike. read is one metadata read of a folder search. A struck read
    // finds no metadata, a struck confirm answers false and a struck storage refresh keeps the
    // figures it had; the others throw.
    enum class Call { list, mkdir, send, receive, read, confirm, storage };

    enum class Fault {
        refuse,     // fails with the sentence before anything moves; a receive makes no file
        failAfter,  // the cable goes after `bytes`: the sentence, a partial copy left behind
        stopAfter,  // the user stops after `bytes`: the stopped sentence, a partial copy
        stopAtEnd,  // every byte arrives, but the user stopped just as it ended
        shortRead,  // a receive delivers only `bytes` and reports success
        extraBytes, // a receive delivers more than the listed size and reports success
        replace,    // a receive delivers `content` in place of the stored bytes
        hide,       // listings leave out every entry of this name
        unplug,     // this call and every later one fails with the sentence
    };

    // One entry of the fault table. It strikes the calls of its kind whose entry has this name
    // and id; an empty name or no id matches any. The entry is the folder listed or searched,
    // the folder or file made or sent (its id: the parent folder), the file received or
    // confirmed, the entry a search reads, or for hide the entry left out (its id: the folder
    // listed). Hide rules are never spent.
    struct Rule {
        Call call = Call::list;
        QString name = {};
        std::optional<quint32> id = std::nullopt;
        Fault fault = Fault::refuse;
        // Empty: the sentence the MTP session gives for this call.
        QString sentence = {};
        // Where a fault strikes inside a copy; below 0 for half the file.
        qint64 bytes = -1;
        QByteArray content = {};
        // How many calls it strikes before it is spent; below 0 for every one.
        int times = -1;
    };

    static constexpr int searchBudget = 48;

    explicit TestPhone(DeviceInfo info = {QStringLiteral("Pixel"), 1'000'000'000, 8'000'000'000},
                       quint32 firstId = 1);
    ~TestPhone() override;
    TestPhone(const TestPhone&) = delete;
    TestPhone& operator=(const TestPhone&) = delete;

    DeviceInfo info() const override;
    QList<Item> list(quint32 parent, Job& job, const Partial& partial) override;
    quint32 mkdir(const QString& name, quint32 parent) override;
    void send(const QString& file, const QString& name, quint64 size, quint32 parent,
              Job& job) override;
    void receive(const Item& item, const QString& file, Job& job) override;
    // The size in sizes, else the listed one.
    quint64 sizeOf(const Item& item) override;
    // What sizeOf gives for an entry (by id) where a listing shows less, as a responder that gives
    // the low 32 bits of a size past 4 GiB does.
    QHash<quint32, quint64> sizes;
    std::optional<quint32> findFolder(const QString& name, quint32 parent, QSet<quint32>& checked,
                                      Job& job) override;
    bool confirm(const Item& item, const QString& key) override;
    void refreshStorage() override;
    void forget(quint32 id) override;
    void rename(const Item& item, const QString& name) override;
    // Like a strict phone, it refuses to delete a folder that still holds anything.
    void remove(const Item& item) override;
    // A rename or delete of an entry of this name fails with this sentence.
    QHash<QString, QString> failRename;
    QHash<QString, QString> failRemove;

    // Building the tree; ids are handed out in order.
    Item add(quint32 parent, const QString& name, bool folder, quint64 size = 0,
             std::optional<QDateTime> modified = std::nullopt);
    quint32 addFolder(const QString& name, quint32 parent = rootId);
    // listedSize, when given, is what listings report in place of the real size.
    quint32 addFile(const QString& name, const QByteArray& bytes, quint32 parent = rootId,
                    std::optional<QDateTime> modified = phoneTime(1'700'000'000),
                    std::optional<quint64> listedSize = std::nullopt);
    void remove(quint32 id);
    // The entry as the phone holds it now; edits show in the next metadata read.
    Item& item(quint32 id);
    QByteArray bytes(quint32 id) const;
    // The file changes on the phone: new content, and its size in the next metadata read.
    void rewrite(quint32 id, const QByteArray& bytes);
    QList<Item> children(quint32 parent) const;
    std::optional<Item> find(const QString& name, quint32 parent = rootId) const;
    // Names below parent, sorted, as "a/b/" for folders and "a/b/c.txt" for files.
    QStringList tree(quint32 parent = rootId) const;

    void inject(Rule rule);
    void clearFaults();

    // Figures the phone's storage takes on, as when another program fills it. They show in
    // info() after the next refreshStorage(), like the space a send uses.
    void setStorage(quint64 free, quint64 capacity);

    // Listings report a partial result every this many entries (0: none).
    int batch = 0;
    // When set, runs after each entry a listing reads and answers whether to report the entries
    // so far as a partial result; it replaces batch.
    std::function<bool(int read)> eachEntry;
    // A phone that lies: what a listing of parent reports, given what the folder holds. It runs
    // on the lane with the phone's lock held, and may throw TransferError.
    std::function<QList<Item>(quint32 parent, QList<Item> entries)> lies;
    // Like a library that remembers metadata: listings report an entry as an earlier listing
    // read it until the entry is forgotten.
    bool remembers = false;

    // The next listing of parent (of any folder when absent) reports its first count entries
    // (below 0: its first batch) as a partial result, then waits until released.
    void holdList(std::optional<quint32> parent = std::nullopt, int count = -1);
    void release();
    // Waits until a held listing has started waiting; false after five seconds.
    bool waitHeld();

    // Hooks, set before the phone is handed to the lane; they run on the lane.
    std::function<void(const Item& item)> beforeReceive;
    std::function<void(const Item& item, const QString& file)> afterReceive;
    std::function<void(const QString& name)> afterSend;
    // Set when the phone is released.
    std::atomic<bool>* gone = nullptr;

    // The phone's thumbnails by object id; objects without one have none. Each read is noted.
    // What names this phone from one session to the next; empty by default, as a phone without
    // a serial.
    QString identity() const override { return identityText; }
    QString identityText;
    std::optional<QByteArray> thumbnail(quint32 id) override;
    void setThumbnail(quint32 id, const QByteArray& bytes);
    QList<quint32> thumbnailReads() const;
    // Runs on the lane before each thumbnail read.
    std::function<void(quint32 id)> beforeThumbnail;
    std::function<void()> whenReleased;

    // What was asked of the phone.
    QList<quint32> listed() const;    // every listing asked for, whatever came of it
    int lists() const;                // listings that delivered their entries
    int lists(quint32 parent) const;  // the same, of one folder
    QStringList made() const;         // folders created
    QStringList sent() const;         // files whose send completed
    int sends() const;                // the same, counted
    int receives() const;             // receives asked for
    QStringList receivedInto() const; // the local files receives created
    int reads() const;                // metadata reads of folder searches
    QList<quint32> forgotten() const; // forget calls, in order
    QStringList removed() const;      // names deleted, in order
    QStringList confirmed() const;    // keys whose request file was rewritten
    int refreshes() const;            // storage refreshes that read the figures

    // Like a phone that says when its objects change: tellsChanges() answers tells, and events()
    // hands out what say() queued, once.
    std::atomic<bool> tells = false;
    void say(PhoneEvent event);
    bool tellsChanges() const override { return tells; }
    QList<PhoneEvent> events(int waitMs) override;
    std::optional<std::pair<quint32, Item>> object(quint32 id) override;
    int objectReads() const; // object() calls

private:
    struct Node {
        Item item;
        quint32 parent = rootId;
        QByteArray bytes;
    };

    std::optional<Rule> strike(Call call, const QString& name, std::optional<quint32> id);
    [[noreturn]] void fail(const Rule& rule, const QString& sentence);
    QList<Item> visible(quint32 parent) const;
    QString nameOf(quint32 id) const;

    mutable std::mutex lock_;
    QHash<quint32, QByteArray> thumbs_;
    QList<quint32> thumbReads_;
    std::condition_variable wake_;
    DeviceInfo info_;
    // The storage's figures now; info_ holds them as last read.
    quint64 free_;
    quint64 capacity_;
    std::map<quint32, Node> nodes_;
    quint32 next_;
    QList<Rule> rules_;
    bool unplugged_ = false;
    QString unplugSentence_;
    mutable QHash<quint32, Item> remembered_;

    bool hold_ = false;
    std::optional<quint32> holdParent_;
    int holdCount_ = -1;
    bool holding_ = false;

    QList<quint32> listed_;
    QHash<quint32, int> lists_;
    int listsTotal_ = 0;
    QStringList made_;
    QStringList sent_;
    int receives_ = 0;
    QStringList receivedInto_;
    int reads_ = 0;
    QList<quint32> forgotten_;
    QStringList removed_;
    QStringList confirmed_;
    int refreshes_ = 0;
    QList<PhoneEvent> said_;
    int objectReads_ = 0;
};

} // namespace ferrily::test
