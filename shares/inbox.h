#pragma once

#include "phone/item.h"
#include "shares/receipts.h"
#include "shares/share.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace ferrily {

class Copier;
class FileFault;
class Job;
class Phone;

// What became of the shares one delivery was given.
struct Delivery {
    int delivered = 0;
    // Shares that failed on their own (their copy, size or stamp) while the others went on.
    QStringList failed;
    // Shares the phone was still writing; they arrive once they are finished.
    QStringList waiting;

    // One sentence about each of the two kinds that are not empty, for the notice.
    QString sentence() const;
};

// What this computer remembers about the phone's inbox folder during one connection: where it is,
// what the last scan saw, and which requests were answered. Lane only, so it needs no lock.
class Inbox {
public:
    // The product's own inbox name; any other name means a companion app of the legacy kind.
    static inline const QString standardFolder = QStringLiteral("Ferrily");
    // How long a failed confirmation waits before it is tried again, in seconds.
    static constexpr double retryDelay = 30.0;
    // How long a share that was seen changing must keep its listed size and date before it is
    // taken as finished, in seconds: a scan's interval, so two scans in a row must agree.
    static constexpr double settleTime = 1.5;
    // How many receipts are kept, the newest. A key is needed only while its share may still wait
    // in the phone's inbox, to recognise it after a reconnect; far fewer shares than this ever
    // wait there at once, and a share whose receipt went is delivered again under a new name,
    // never over the first copy.
    static constexpr qsizetype keptReceipts = 5000;

    // folder is the inbox folder's name (Bundle::inboxFolder()); delivered is read from the
    // receipts, where every delivery and confirmation is kept.
    Inbox(QString folder, std::unique_ptr<Receipts> receipts);
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    // The shares ready for delivery, newest listing position first. Throws the phone's errors;
    // a phone without a download or inbox folder gives none.
    // Shares that failed on their own this connection come only with retry, after the others.
    QList<Share> find(Phone& phone, Job& job, bool retry = false);
    // Copies each share not yet delivered into folder, records it and confirms it to the phone.
    // A share that fails on its own is noted and the next one follows; an error every share
    // would meet (the cable, the phone, the folder) is thrown, and those delivered stay recorded.
    Delivery deliver(const QList<Share>& shares, Copier& copier, const QString& folder);
    // Answers the request file of key once its share is on this computer; never throws.
    void reply(const QString& key, Phone& phone);

    // True while the last scan saw a share not yet delivered or a request not yet answered.
    bool pending() const;
    // True for the inbox folder, and the companion app's files in it, while anything is pending:
    // deleting or renaming them would lose a share. parent is the folder the item is in.
    bool guards(const Item& item, quint32 parent) const;
    // These objects are gone from the phone: where the inbox was is looked up again.
    void dropped(const QSet<quint32>& ids);

    const QString folder;
    // Keys of the shares delivered to this computer, as far as the receipts keep them.
    QSet<QString> delivered;
    // Download-folder entries already ruled out as the inbox folder.
    QSet<quint32> checked;
    std::optional<quint32> downloads;
    // Its name as the phone spells it, for the path of what is delivered from the inbox.
    QString downloadsName = QStringLiteral("Download");
    std::optional<quint32> directory;
    // Keys of the shares not yet delivered that the last scan saw.
    QSet<QString> previous;
    // The companion app's build as the last scan reported it.
    std::optional<int> build;
    // The confirmation request file of each key, from the last scan.
    QHash<QString, Item> requests;
    // Keys confirmed to the phone during this connection.
    QSet<QString> replied;
    // The inbox entries as the last scan read them, but for those it asked to read afresh.
    QHash<quint32, Item> known;
    // Clock uptime before which a key's confirmation is not tried again.
    QHash<QString, double> retryAt;

    // A share not yet delivered, as this connection last saw it.
    struct State {
        enum class Kind {
            // Delivered when asked.
            ready,
            // Seen changing: delivered once it has looked the same for settleTime.
            waiting,
            // Failed on its own: tried again only when the user asks.
            failed,
        };
        Kind kind = Kind::ready;
        quint64 size = 0;
        std::optional<QDateTime> modified;
        // Clock uptime since which it has been listed at this size and date.
        double since = 0;
    };
    QHash<QString, State> states;

private:
    void scan(Phone& phone, Job& job, bool retry, QList<Share>& ready, QList<Share>& retried);
    // Notes a share that failed on its own, and whether it was still being written.
    void hold(const Share& share, const FileFault* fault, Phone& phone, Job& job,
              Delivery& delivery);
    // The same when the phone could not be asked again.
    void holdUnseen(const Share& share, const FileFault& fault, Delivery& delivery);
    void scanControls(const QList<Item>& items, Phone& phone);
    std::optional<quint32> findDownloads(Phone& phone, Job& job);
    std::optional<quint32> findInbox(Phone& phone, Job& job);

    const std::unique_ptr<Receipts> receipts_;
    // The keys in delivered as the receipts keep them, oldest first.
    QStringList kept_;
};

} // namespace ferrily
