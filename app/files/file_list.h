#pragma once

#include "phone/item.h"
#include "phone/order.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

#include <array>
#include <functional>

namespace ferrily {

// The rows of the file table: the entries of one folder and the path they belong to. It changes
// only through update(), so the table reloads only when rows or path really changed.
class FileList : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { name, modified, size };
    static constexpr int columns = 3;

    // What one update did, so the table knows whether to scroll to the top.
    struct Change {
        bool reloaded = false;
        bool pathChanged = false;
    };

    explicit FileList(QObject* parent = nullptr);

    // Replaces the rows when they or the path differ from those shown.
    Change update(const QList<Item>& items, const QList<Item>& path);
    // Puts the arrow on the column of the sort key; headers change only when their text does.
    void sortBy(Order order, bool ascending);

    const QList<Item>& items() const { return items_; }
    const QList<Item>& path() const { return path_; }
    // The item of a row; null for a row outside the list.
    const Item* item(int row) const;

    static QString baseTitle(Column column);
    static Order key(Column column);
    // "—" for folders and undated files.
    static QString sizeText(const Item& item);
    static QString dateText(const Item& item);
    // The widest date of the user's locale in the date column's font, in pixels.
    static int widestDate();
    // The icon of the item's content type: folder, the type of its extension, or generic data.
    static QIcon icon(const Item& item);

    // The thumbnail drawn in place of a row's icon when there is one; a null icon keeps the icon.
    std::function<QIcon(const Item&)> picture;
    // The picture of the row of this id changed.
    void pictureChanged(quint32 id);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<Item> items_;
    QList<Item> path_;
    std::array<QString, columns> titles_;
};

} // namespace ferrily
