/*
 * Lists phone folders for the window and answers which entries show, in what order. browse()
 * resets the state on the main thread and posts the listing to the lane, which sends the path,
 * partial batches and the final rows back through toMain(). A later browse cancels the earlier
 * one, and current() drops results that arrive from a cancelled job or an ended session. visible()
 * filters and sorts rows_ on demand and caches the outcome, so a change to the rows, filter or
 * order has to go with invalidate().
 */
#include "model/model.h"

#include "phone/bundle.h"
#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/transfer_error.h"
#include "shares/share.h"
#include "transfer/resolve.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <vector>

namespace ferrily {

namespace {

const QString goneText = QStringLiteral("The phone disconnected. Select your files again.");
const QString pickupGuidance =
    QStringLiteral("On your phone, use Share \u2192 Ferrily to send a file to this Mac.");

// The companion app's control and staging files, never shown.
bool controlFile(const QString& name) {
    return name.startsWith(QLatin1String("DR4_")) || name.startsWith(QLatin1String("DSV_")) ||
           name.startsWith(QLatin1String("staging_")) ||
           name.startsWith(QLatin1String(".pending-"));
}

// Shares show under their own names; other entries of the inbox folder as listed.
QList<Item> presented(bool inbox, const QList<Item>& entries) {
    if (!inbox)
        return entries;
    QList<Item> shown;
    shown.reserve(entries.size());
    for (const Item& entry : entries) {
        if (controlFile(entry.name))
            continue;
        const std::optional<Share> share = Share::make(entry, false);
        shown.append(share ? share->item : entry);
    }
    return shown;
}

} // namespace

// Asked on the main thread just before a result is used, because the job may have been cancelled
// or the session replaced after the lane posted it.
bool Model::current(const std::shared_ptr<Job>& job, const QUuid& noted) const {
    return !job->stopped() && session_ == noted;
}

// Does nothing while info_ is unset or jobs_ holds entries. A place wins over path for what is
// listed, and with neither the current path_ is listed again. Without a place the path must not be
// empty, since its last item decides the order. fallback lists the root when the place cannot be
// resolved; keepNotice leaves the message and lastSave_ alone.
void Model::browse(const std::optional<QList<Item>>& path, const std::optional<Place>& place,
                   bool fallback, bool keepNotice) {
    if (!info_ || !jobs_.isEmpty())
        return;
    const QUuid noted = session_;
    auto job = std::make_shared<Job>();
    if (listing_)
        listing_->cancel();
    listing_ = job;
    loading_ = true;
    count_.reset();
    if (!keepNotice && !failedInbox_) {
        notice_.clear();
        problem_ = false;
        lastSave_.reset();
    }
    filter_.clear();
    selected_.clear();
    rows_.clear();
    // Keys are stored by item id for reuse across the batches of one listing; a new listing starts
    // afresh.
    nameKeys_.clear();
    placing_ = place;
    if (path)
        path_ = *path;
    const QList<Item> used = path_;
    const QString inboxFolder = Bundle::inboxFolder();
    if (place) {
        order_ = (*place == Place::camera || *place == Place::pickup) ? Order::date : Order::name;
    } else {
        const QString& last = used.last().name;
        order_ =
            (last == QLatin1String("Camera") || last == inboxFolder) ? Order::date : Order::name;
    }
    // Names run upwards, dates from the newest down.
    ascending_ = order_ == Order::name;
    invalidate();
    emit changed();

    Lane* lane = &lane_;
    lane_.post([this, lane, noted, used, place, job, fallback, inboxFolder] {
        try {
            // The phone may have gone or been replaced while the task waited its turn.
            if (lane->session != noted || !lane->phone)
                throw TransferError(goneText);
            QList<Item> chain = used;
            if (place) {
                try {
                    chain = resolve(*lane->phone, place->path(), false, *job);
                } catch (const std::exception&) {
                    if (!fallback)
                        throw;
                    chain = {Item::root};
                }
            }
            // Sent before the listing starts, so the resolved path can show while the entries
            // still load.
            toMain(this, [this, job, noted, chain] {
                if (!current(job, noted))
                    return;
                path_ = chain;
                placing_.reset();
                emit changed();
            });
            const bool inbox = chain.last().name == inboxFolder;
            const Phone::Partial partial = [this, job, noted, inbox](const QList<Item>& items,
                                                                     int total) {
                QList<Item> shown = presented(inbox, items);
                toMain(this, [this, job, noted, shown = std::move(shown), total] {
                    if (!current(job, noted))
                        return;
                    rows_ = shown;
                    count_ = total;
                    invalidate();
                    emit changed();
                });
            };
            QList<Item> shown = presented(inbox, lane->phone->list(chain.last().id, *job, partial));
            toMain(this, [this, job, noted, shown = std::move(shown)] {
                if (!current(job, noted))
                    return;
                rows_ = shown;
                loading_ = false;
                listing_.reset();
                invalidate();
                emit changed();
            });
        } catch (const std::exception& error) {
            const QString text = describe(error);
            toMain(this,
                   [this, job, noted, place, text] { browseFailed(job, noted, place, text); });
        }
    });
}

void Model::browseFailed(const std::shared_ptr<Job>& job, const QUuid& noted,
                         const std::optional<Place>& place, const QString& text) {
    if (!current(job, noted))
        return;
    loading_ = false;
    placing_.reset();
    listing_.reset();
    emit changed();
    const QString message = place == Place::pickup ? pickupGuidance : text;
    // The root is listed without a place, so if that fails too, browseFailed() stops there instead
    // of starting yet another listing.
    if (place)
        browse(QList<Item>{Item::root}, std::nullopt, false, true);
    notice_ = message;
    problem_ = true;
    emit changed();
}

void Model::enter(const Item& item) {
    if (item.folder)
        browse(QList<Item>(path_) << item, std::nullopt, false, false);
    else
        chooseSave(QList<Item>{item});
}

// The first item of path_ stands for the root, so a path of one has nothing above it; root, DCIM,
// Camera becomes root, DCIM.
void Model::up() {
    if (path_.size() > 1)
        browse(path_.mid(0, path_.size() - 1), std::nullopt, false, false);
}

QStringList Model::components() const {
    QStringList names;
    for (qsizetype i = 1; i < path_.size(); ++i)
        names.append(path_[i].name);
    return names;
}

// Works on pointers and indexes and copies the items once, at the end. The reference is to the
// cache, so the next rebuild changes what a caller still holds.
const QList<Item>& Model::visible() const {
    if (visibleValid_)
        return visible_;

    std::vector<const Item*> kept;
    kept.reserve(size_t(rows_.size()));
    for (const Item& row : rows_) {
        if (filter_.isEmpty() || row.name.contains(filter_, Qt::CaseInsensitive))
            kept.push_back(&row);
    }

    // Keys once per entry, so a large folder is not compared through the collator or date
    // conversions n log n times. Name keys outlive this call: each partial batch of a listing
    // repeats the entries of the one before, and only the new entries need the collator.
    const QCollator& collator = nameCollator();
    // nameCollator() has to be called before these pointers are gathered, because it may clear
    // nameKeys_ and leave them dangling. A key is made again when the name under an id has
    // changed, as after a rename.
    std::vector<const QCollatorSortKey*> keys;
    keys.reserve(kept.size());
    for (const Item* row : kept) {
        auto found = nameKeys_.find(row->id);
        if (found == nameKeys_.end() || found->second.name != row->name)
            found =
                nameKeys_.insert_or_assign(row->id, NameKey{row->name, collator.sortKey(row->name)})
                    .first;
        keys.push_back(&found->second.key);
    }
    const bool up = ascending_;
    const Order by = order_;
    // An absent date counts as the earliest possible one.
    std::vector<qint64> dates;
    if (by == Order::date) {
        dates.reserve(kept.size());
        for (const Item* row : kept)
            dates.push_back(row->modified ? row->modified->toMSecsSinceEpoch()
                                          : std::numeric_limits<qint64>::min());
    }
    // Positions are sorted rather than items, so kept, keys and dates stay lined up by the same
    // index.
    std::vector<size_t> order(kept.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;

    // Folders lead in both directions. Equal dates or sizes fall back to the name, which follows
    // the direction too: with the newest first, IMG_10 comes before an IMG_9 of the same moment,
    // and undated files come last. Full ties keep the order of rows_.
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        const Item& a = *kept[x];
        const Item& b = *kept[y];
        if (a.folder != b.folder)
            return a.folder;
        if (by == Order::date && dates[x] != dates[y])
            return up ? dates[x] < dates[y] : dates[x] > dates[y];
        if (by == Order::size && a.size != b.size)
            return up ? a.size < b.size : a.size > b.size;
        const int c = keys[x]->compare(*keys[y]);
        return up ? c < 0 : c > 0;
    });

    visible_.clear();
    visible_.reserve(qsizetype(order.size()));
    for (size_t i : order)
        visible_.append(*kept[i]);
    visibleValid_ = true;
    return visible_;
}

// The Finder-like order: numbers by value, case ignored, in the user's locale. The C locale
// ignores numeric mode, so it stands in with American English there. Made again, and the name
// keys dropped, when the user's locale changes.
const QCollator& Model::nameCollator() const {
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    if (!collator_ || collator_->locale() != locale) {
        // Sort keys compare only with keys from the same collator, so those of the old locale must
        // go.
        nameKeys_.clear();
        collator_.emplace(locale);
        collator_->setNumericMode(true);
        collator_->setCaseSensitivity(Qt::CaseInsensitive);
    }
    return *collator_;
}

// Walks visible(), so the items come in the order shown and a selected row hidden by the filter is
// left out.
QList<Item> Model::selectedItems() const {
    QList<Item> items;
    for (const Item& row : visible()) {
        if (selected_.contains(row.id))
            items.append(row);
    }
    return items;
}

} // namespace ferrily
