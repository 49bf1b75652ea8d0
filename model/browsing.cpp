/*
 * Lists one folder of the phone at a time and turns its entries into the rows shown. browse()
 * resets the state on the main side, posts the slow phone work to the lane, and gets path, partial
 * rows and final rows back through toMain, each result being tested against the current session
 * before it is used. enter(), up(), back() and forward() only work out a path and hand it to
 * browse(). visible() filters and sorts rows_ on demand and keeps the result until invalidate() is
 * called, so code that changes rows, filter or order must invalidate before it signals.
 */
#include "model/browsing.h"

#include "model/model.h"
#include "phone/bundle.h"
#include "phone/file_error.h"
#include "phone/job.h"
#include "phone/sentences.h"
#include "phone/task.h"
#include "phone/transfer_error.h"
#include "phone/words.h"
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

// How many visited folders Back remembers.
constexpr qsizetype maxVisits = 100;

// Folders are compared along the whole chain by id alone, so a folder whose name changed still
// counts as the same one, while chains of different length never match.
bool sameFolder(const QList<Item>& a, const QList<Item>& b) {
    return a.size() == b.size() &&
           std::equal(a.cbegin(), a.cend(), b.cbegin(),
                      [](const Item& x, const Item& y) { return x.id == y.id; });
}

} // namespace

namespace {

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

Browsing::Browsing(Model& model)
    : m_(model) {}

QList<Item> Browsing::present(bool inbox, const QList<Item>& entries) {
    return presented(inbox, entries);
}

// With a path it opens that chain, with a place it resolves the place on the phone first, and with
// neither it reads the current path_ again. It does nothing without a connected phone or while a
// run is busy, so callers that change state of their own beforehand must make the same test.
// fallback lets a place that cannot be resolved open the root instead of failing.
void Browsing::browse(const std::optional<QList<Item>>& path, const std::optional<Place>& place,
                      bool fallback, bool keepNotice) {
    if (!m_.connection().info() || m_.runs().busy())
        return;
    const Task task(m_.connection().session());
    // Only one listing is current: the former job is cancelled before listing_ is replaced by the
    // new task's job.
    if (listing_)
        listing_->cancel();
    listing_ = task.shared();
    loading_ = true;
    count_.reset();
    Runs& runs = m_.runs();
    // A notice about a failed inbox check survives browsing, as does one the caller asks to keep.
    const bool clearNotice = !keepNotice && !m_.receiving().failedInbox();
    if (clearNotice) {
        runs.notice_.clear();
        runs.problem_ = false;
        runs.refusal_ = false;
        runs.lastSave_.reset();
        runs.lastItems_.clear();
    }
    filter_.clear();
    selected_.clear();
    rows_.clear();
    // The sort entries hold pointers into nameKeys_, so sorted_ has to go whenever the keys are
    // cleared.
    nameKeys_.clear();
    sorted_.reset();
    placing_ = place;
    // Going to another folder is a visit; reading the shown one again is not.
    if (!travelling_ && (place || (path && !sameFolder(*path, path_)))) {
        back_.append(path_);
        if (back_.size() > maxVisits)
            back_.removeFirst();
        forward_.clear();
    }
    if (path)
        path_ = *path;
    // The lane's work gets its own copy, because path_ may change on the main side while it runs.
    // For a place, path_ still names the former folder until the chain is resolved.
    const QList<Item> used = path_;
    const QString inboxFolder = Bundle::inboxFolder();
    if (place) {
        // The sort is chosen before the phone answers, so a place is judged by its kind and a path
        // by its last folder's name. Date order starts descending, newest first, and name order
        // ascending.
        order_ = (*place == Place::camera || *place == Place::pickup) ? Order::date : Order::name;
    } else {
        const QString& last = used.last().name;
        order_ =
            (last == QLatin1String("Camera") || last == inboxFolder) ? Order::date : Order::name;
    }
    ascending_ = order_ == Order::name;
    invalidate();
    if (clearNotice)
        emit runs.changed();
    emit changed();

    Lane* lane = &m_.lane();
    lane->post([this, lane, task, used, place, fallback, inboxFolder] {
        try {
            Phone* const phone = task.phone(*lane);
            if (!phone)
                throw TransferError(sentences::disconnected());
            QList<Item> chain = used;
            if (place) {
                try {
                    chain = resolve(*phone, place->path(), false, task.job());
                } catch (const std::exception&) {
                    if (!fallback)
                        throw;
                    chain = {Item::root};
                }
            }
            // The resolved path is published ahead of the rows, so the views can name the folder
            // while its listing is still running.
            toMain(this, [this, task, chain] {
                if (!task.wanted(m_.connection().session()))
                    return;
                path_ = chain;
                placing_.reset();
                emit changed();
            });
            const bool inbox = chain.last().name == inboxFolder;
            // Each batch replaces rows_ as a whole and leaves loading_ set. The session is tested
            // again inside the posted step because it may have changed between posting and
            // running.
            const Phone::Partial partial = [this, task, inbox](const QList<Item>& items,
                                                               int total) {
                QList<Item> shown = presented(inbox, items);
                toMain(this, [this, task, shown = std::move(shown), total] {
                    if (!task.wanted(m_.connection().session()))
                        return;
                    rows_ = shown;
                    count_ = total;
                    invalidate();
                    emit changed();
                });
            };
            QList<Item> shown = presented(inbox, phone->list(chain.last().id, task.job(), partial));
            toMain(this, [this, task, shown = std::move(shown)] {
                if (!task.wanted(m_.connection().session()))
                    return;
                rows_ = shown;
                // Loading is marked as ended before the owed inbox check and the import are told,
                // so that both find the listing finished.
                loading_ = false;
                listing_.reset();
                invalidate();
                emit changed();
                m_.receiving().checkOwed();
                m_.importing().listed(components());
            });
        } catch (const std::exception& error) {
            // The text is taken here because the exception does not outlive its handler, while the
            // posted step runs later.
            const QString text = describe(error);
            toMain(this, [this, task, place, text] { browseFailed(task, place, text); });
        }
    });
}

// Ends a failed listing and shows why. A failed place also opens the root, so the user is not left
// on a folder without rows; a failed plain path stays where it is.
void Browsing::browseFailed(const Task& task, const std::optional<Place>& place,
                            const QString& text) {
    if (!task.wanted(m_.connection().session()))
        return;
    loading_ = false;
    placing_.reset();
    listing_.reset();
    emit changed();
    //: %1 is "to this computer".
    const QString message = place == Place::pickup
                                ? tr("On your phone, use Share \u2192 Ferrily to send a file %1.")
                                      .arg(words::toThisComputer())
                                : text;
    // The root is passed as a path without a place, so if that listing fails too, this branch is
    // not taken again. keepNotice is set so that browsing leaves the notice alone.
    if (place)
        browse(QList<Item>{Item::root}, std::nullopt, false, true);
    m_.runs().notice_ = message;
    m_.runs().problem_ = true;
    m_.runs().refusal_ = false;
    emit m_.runs().changed();
    m_.receiving().checkOwed();
    m_.importing().listed(components());
}

// A folder extends a copy of the current path by one step, and a file goes to the save choice
// instead.
void Browsing::enter(const Item& item) {
    if (item.folder)
        browse(QList<Item>(path_) << item, std::nullopt, false, false);
    else
        m_.runs().chooseSave(QList<Item>{item});
}

// With root, DCIM, Camera the first two are kept, giving root, DCIM. At the root the path has one
// element and nothing happens.
void Browsing::up() {
    if (path_.size() > 1)
        browse(path_.mid(0, path_.size() - 1), std::nullopt, false, false);
}

void Browsing::back() {
    // These are the tests browse() makes. They come first here because browse() would return
    // without a word after the two lists had already been changed, and the history would no longer
    // match the folder shown.
    if (back_.isEmpty() || !m_.connection().info() || m_.runs().busy())
        return;
    forward_.append(path_);
    // browse() decides about recording a visit before it returns, so the flag is needed only for
    // the length of the call.
    travelling_ = true;
    browse(back_.takeLast(), std::nullopt, false, false);
    travelling_ = false;
}

// The mirror of back(): the folder being left goes on the back list and the last one left by going
// back is opened.
void Browsing::forward() {
    if (forward_.isEmpty() || !m_.connection().info() || m_.runs().busy())
        return;
    back_.append(path_);
    travelling_ = true;
    browse(forward_.takeLast(), std::nullopt, false, false);
    travelling_ = false;
}

QStringList Browsing::components() const {
    QStringList names;
    // Element 0 is the root, so root, DCIM, Camera gives DCIM, Camera, and the root itself gives
    // an empty list.
    for (qsizetype i = 1; i < path_.size(); ++i)
        names.append(path_[i].name);
    return names;
}

const QList<Item>& Browsing::visible() const {
    if (visibleValid_)
        return visible_;

    // A partial batch repeats the rows of the one before and adds to them; then only the new
    // rows are sorted and merged in. Old rows precede new ones in listing order, so taking the
    // old row on a tie keeps the sort stable.
    const QCollator& collator = nameCollator();
    // Earlier work is reusable only if filter, order and direction are unchanged and the rows
    // sorted last time are an exact prefix of the present ones. Sorting 200 rows and then
    // receiving 500 that start with the same 200 leaves 300 to sort; a changed or removed early
    // row means starting over.
    const bool grown = sorted_ && sorted_->filter == filter_ && sorted_->order == order_ &&
                       sorted_->ascending == ascending_ && sorted_->rows.size() <= rows_.size() &&
                       std::equal(sorted_->rows.cbegin(), sorted_->rows.cend(), rows_.cbegin());
    if (!grown) {
        visible_.clear();
        sorted_ = Sorted{{}, filter_, order_, ascending_, {}};
    }

    // Keys once per entry, so a large folder is not compared through the collator or date
    // conversions n log n times. Name keys outlive this call, so a re-sort or a batch needs the
    // collator only for names it has not seen. An absent date counts as the earliest possible.
    const bool up = ascending_;
    const Order by = order_;
    std::vector<std::pair<SortEntry, const Item*>> fresh;
    // Starting behind the rows already handled skips them; after a restart that count is 0 and the
    // loop covers everything. The entries point at rows_, which must not change before the merge
    // is done.
    for (qsizetype i = sorted_->rows.size(); i < rows_.size(); ++i) {
        const Item& row = rows_[i];
        if (!filter_.isEmpty() && !row.name.contains(filter_, Qt::CaseInsensitive))
            continue;
        auto found = nameKeys_.find(row.name);
        if (found == nameKeys_.end())
            found = nameKeys_.emplace(row.name, collator.sortKey(row.name)).first;
        const qint64 date = by != Order::date ? 0
                            : row.modified    ? row.modified->toMSecsSinceEpoch()
                                              : std::numeric_limits<qint64>::min();
        fresh.emplace_back(SortEntry{&found->second, date, row.size, row.folder}, &row);
    }

    // Folders come before files in both directions. Equal dates or sizes fall through to the name,
    // which follows the same direction as the main order.
    const auto before = [up, by](const SortEntry& a, const SortEntry& b) {
        if (a.folder != b.folder)
            return a.folder;
        if (by == Order::date && a.date != b.date)
            return up ? a.date < b.date : a.date > b.date;
        if (by == Order::size && a.size != b.size)
            return up ? a.size < b.size : a.size > b.size;
        const int c = a.key->compare(*b.key);
        return up ? c < 0 : c > 0;
    };
    std::stable_sort(fresh.begin(), fresh.end(),
                     [&](const auto& x, const auto& y) { return before(x.first, y.first); });

    const std::vector<SortEntry> old = std::move(sorted_->entries);
    const QList<Item> shown = std::move(visible_);
    std::vector<SortEntry>& entries = sorted_->entries;
    entries.clear();
    entries.reserve(old.size() + fresh.size());
    visible_.clear();
    visible_.reserve(shown.size() + qsizetype(fresh.size()));
    size_t i = 0;
    size_t j = 0;
    // Merges two sorted runs. With old a, c and fresh b, d it takes a, then b because b sorts
    // before c, then c, then d. After a restart the old run is empty and the fresh one is copied
    // as it is.
    while (i < old.size() || j < fresh.size()) {
        if (i < old.size() && (j == fresh.size() || !before(fresh[j].first, old[i]))) {
            entries.push_back(old[i]);
            visible_.append(shown[qsizetype(i)]);
            ++i;
        } else {
            entries.push_back(fresh[j].first);
            visible_.append(*fresh[j].second);
            ++j;
        }
    }
    sorted_->rows = rows_;
    visibleValid_ = true;
    return visible_;
}

// The file-manager order: numbers by value, case ignored, in the user's locale. The C locale
// ignores numeric mode, so it stands in with American English there. Made again, and the name
// keys dropped, when the user's locale changes.
const QCollator& Browsing::nameCollator() const {
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    if (!collator_ || collator_->locale() != locale) {
        // Keys made by one collator cannot be compared with those of another, so the keys and the
        // sort that points to them are dropped together.
        nameKeys_.clear();
        sorted_.reset();
        collator_.emplace(locale);
        collator_->setNumericMode(true);
        collator_->setCaseSensitivity(Qt::CaseInsensitive);
    }
    return *collator_;
}

// Goes through the visible rows, so a selected row hidden by the filter, or an id no longer
// listed, is left out.
QList<Item> Browsing::selectedItems() const {
    QList<Item> items;
    for (const Item& row : visible()) {
        if (selected_.contains(row.id))
            items.append(row);
    }
    return items;
}

// The selection affects neither filter nor order, so the cached rows stay valid.
void Browsing::setSelected(const QSet<quint32>& ids) {
    selected_ = ids;
    emit changed();
}

void Browsing::setFilter(const QString& text) {
    filter_ = text;
    invalidate();
    emit changed();
}

void Browsing::setOrder(Order order) {
    order_ = order;
    invalidate();
    emit changed();
}

void Browsing::setAscending(bool ascending) {
    ascending_ = ascending;
    invalidate();
    emit changed();
}

void Browsing::setLoading(bool loading) {
    loading_ = loading;
    emit changed();
}

void Browsing::setPlacing(const std::optional<Place>& place) {
    placing_ = place;
    emit changed();
}

// Clears the history as well, since its paths hold ids from the former connection. The caller has
// to emit changed() itself.
void Browsing::forget() {
    if (listing_)
        listing_->cancel();
    listing_.reset();
    loading_ = false;
    rows_.clear();
    selected_.clear();
    path_ = {Item::root};
    placing_.reset();
    back_.clear();
    forward_.clear();
    invalidate();
}

} // namespace ferrily
