#pragma once

#include "model/part.h"
#include "phone/item.h"
#include "phone/order.h"
#include "phone/place.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QCoreApplication>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ferrily {

class Job;
class Model;
class Task;

// The folder shown: its path and rows as the phone lists them, the user's filter, sort and
// selection, and the rows to display.
class Browsing : public Part {
    Q_DECLARE_TR_FUNCTIONS(ferrily::Model)
public:
    explicit Browsing(Model& model);

    // Published fields.
    const QList<Item>& path() const { return path_; }
    const QList<Item>& rows() const { return rows_; }
    const QSet<quint32>& selected() const { return selected_; }
    const QString& filter() const { return filter_; }
    Order order() const { return order_; }
    bool ascending() const { return ascending_; }
    bool loading() const { return loading_; }
    std::optional<int> count() const { return count_; }
    const std::optional<Place>& placing() const { return placing_; }
    // The job of the listing in progress.
    const std::shared_ptr<Job>& listing() const { return listing_; }

    // What the views set directly.
    void setSelected(const QSet<quint32>& ids);
    void setFilter(const QString& text);
    void setOrder(Order order);
    void setAscending(bool ascending);

    void browse(const std::optional<QList<Item>>& path, const std::optional<Place>& place,
                bool fallback, bool keepNotice);
    void enter(const Item& item);
    void up();
    // Through the folders visited since the phone connected, as file managers go back and
    // forward; nothing when there is no such folder or the folder cannot be browsed now.
    void back();
    void forward();
    bool canGoBack() const { return !back_.isEmpty(); }
    bool canGoForward() const { return !forward_.isEmpty(); }
    // The rows filtered and sorted for display; cached until rows, filter or sort change.
    const QList<Item>& visible() const;
    // The folder names of path after the root.
    QStringList components() const;
    // The visible rows whose ids are selected, in display order.
    QList<Item> selectedItems() const;
    // Entries as a folder shows them: in the inbox folder without the companion app's files.
    static QList<Item> present(bool inbox, const QList<Item>& entries);

private:
    // A new connection forgets the folder; a run ends the listing; a new folder or a rename
    // updates its row.
    friend class Connection;
    friend class Entries;
    friend class PhoneEvents;
    friend class Runs;

    void setLoading(bool loading);
    void setPlacing(const std::optional<Place>& place);
    // Back to the root of no phone, without signalling.
    void forget();

    // Browsing's result steps.
    void browseFailed(const Task& task, const std::optional<Place>& place, const QString& text);

    void invalidate() { visibleValid_ = false; }

    // The collator of the user's locale, made on first use and again (dropping the name keys)
    // when the locale changes.
    const QCollator& nameCollator() const;

    Model& m_;
    QList<Item> path_{Item::root};
    QList<Item> rows_;
    QSet<quint32> selected_;
    QString filter_;
    Order order_ = Order::name;
    bool ascending_ = true;
    bool loading_ = false;
    std::optional<int> count_;
    std::optional<Place> placing_;
    std::shared_ptr<Job> listing_;
    // The paths left by browsing, most recent last, and those left by going back.
    QList<QList<Item>> back_;
    QList<QList<Item>> forward_;
    bool travelling_ = false;

    mutable QList<Item> visible_;
    mutable bool visibleValid_ = false;
    // Collation keys of the shown folder's names (a node map: sort entries point into it).
    mutable std::unordered_map<QString, QCollatorSortKey> nameKeys_;
    mutable std::optional<QCollator> collator_;
    // What the sort compares of one visible row; the key lives in nameKeys_.
    struct SortEntry {
        const QCollatorSortKey* key;
        qint64 date;
        quint64 size;
        bool folder;
    };
    // The last sort, so rows that only grew are merged in rather than sorted again. Dropped
    // whenever nameKeys_ is.
    struct Sorted {
        QList<Item> rows;
        QString filter;
        Order order;
        bool ascending;
        std::vector<SortEntry> entries; // in step with visible_
    };
    mutable std::optional<Sorted> sorted_;
};

} // namespace ferrily
