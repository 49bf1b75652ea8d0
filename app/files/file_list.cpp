/*
 * Serves a folder's items to a view as a table of name, date and size, with texts, fonts, colours
 * and icons worked out on request in data. update replaces the rows as a whole and reports whether
 * the path changed too. Sorting happens elsewhere: sortBy only puts an arrow on the matching
 * column title, and headerData later reads the direction back from that arrow. Date texts and
 * widestDate share one format and font, so the measured column width matches what is drawn.
 */
#include "app/files/file_list.h"

#include "app/looks/looks.h"
#include "app/looks/palette.h"
#include "app/looks/symbols.h"
#include "transfer/byte_count.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QMimeDatabase>

#include <algorithm>
#include <limits>

namespace ferrily {

namespace {

const QString dash = QStringLiteral("\u2014");

// The medium date style: the locale's long date without the weekday and with short month names.
QString mediumDate(const QLocale& locale, const QDate& date) {
    // "dddd, MMMM d, yyyy" becomes "MMM d, yyyy". The form with the comma is removed first, or the
    // comma would be left behind.
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QStringLiteral("dddd, "));
    format.remove(QStringLiteral("dddd "));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format);
}

// Without an icon theme Qt may still hand out an icon that has nothing to draw.
bool blank(const QIcon& icon) {
    return icon.isNull() || icon.availableSizes().isEmpty();
}

// The short time style: hours and minutes, without the seconds some locales put in it.
QString shortTime(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // "HH:mm:ss" becomes "HH:mm". The second pattern serves locales that separate with dots.
    format.remove(QStringLiteral(":ss"));
    format.remove(QStringLiteral(".ss"));
    return format;
}

// The result may still be blank when the theme has neither name, so callers have to test it.
QIcon themed(const QString& name, const QString& generic) {
    QIcon icon = QIcon::fromTheme(name);
    if (blank(icon))
        icon = QIcon::fromTheme(generic);
    return icon;
}

} // namespace

FileList::FileList(QObject* parent)
    : QAbstractTableModel(parent) {
    for (int column = 0; column < columns; ++column)
        titles_[column] = baseTitle(static_cast<Column>(column));
}

FileList::Change FileList::update(const QList<Item>& items, const QList<Item>& path) {
    // Equal input leaves the model alone. A reset would make the view drop its selection for
    // nothing.
    if (items == items_ && path == path_)
        return {};
    // Has to be worked out before path_ is overwritten below.
    const bool pathChanged = path != path_;
    beginResetModel();
    items_ = items;
    path_ = path;
    endResetModel();
    return {true, pathChanged};
}

void FileList::sortBy(Order order, bool ascending) {
    for (int column = 0; column < columns; ++column) {
        const auto which = static_cast<Column>(column);
        QString title = baseTitle(which);
        if (key(which) == order)
            title += ascending ? QStringLiteral("  \u2191") : QStringLiteral("  \u2193");
        // Only titles that differ are announced, so a repeated call with the same sort emits
        // nothing.
        if (title != titles_[column]) {
            titles_[column] = title;
            emit headerDataChanged(Qt::Horizontal, column, column);
        }
    }
}

// The pointer leads into items_ and holds only until the next update. Rows out of range, including
// -1, give null, so callers can pass a row unchecked.
const Item* FileList::item(int row) const {
    if (row < 0 || row >= items_.size())
        return nullptr;
    return &items_[row];
}

QString FileList::baseTitle(Column column) {
    switch (column) {
    case name:
        return tr("Name");
    case modified:
        return tr("Modified");
    case size:
        return tr("Size");
    }
    return {};
}

Order FileList::key(Column column) {
    switch (column) {
    case name:
        return Order::name;
    case size:
        return Order::size;
    case modified:
        break;
    }
    return Order::date;
}

QString FileList::sizeText(const Item& item) {
    if (item.folder)
        return dash;
    // The size is unsigned. Anything above the largest signed 64-bit value is shown as that value.
    constexpr quint64 largest = std::numeric_limits<qint64>::max();
    return byteCount(std::min(item.size, largest));
}

namespace {

QString dateAndTime(const QLocale& locale, const QDateTime& local) {
    return QCoreApplication::translate("FileList", "%1 at %2")
        .arg(mediumDate(locale, local.date()), locale.toString(local.time(), shortTime(locale)));
}

// The design's points are pixels at scale 1; 11.5 of them need a fractional point size.
QFont cellFont(bool name) {
    QFont font;
    // 13 pixels become 9.75 points and 11.5 become 8.625, at 96 pixels to the inch.
    font.setPointSizeF((name ? 13.0 : 11.5) * 72.0 / 96.0);
    return font;
}

} // namespace

QString FileList::dateText(const Item& item) {
    if (!item.modified)
        return dash;
    return dateAndTime(QLocale(), item.modified->toLocalTime());
}

int FileList::widestDate() {
    // Month names and the hours decide the width: try every month, before and after noon.
    const QLocale locale;
    const QFontMetrics metrics(cellFont(false));
    int widest = 0;
    // Day 28 exists in every month and has two digits. 10:58 and 22:58 have two-digit hours on
    // both a 12-hour and a 24-hour clock.
    for (int month = 1; month <= 12; ++month)
        for (const QTime time : {QTime(10, 58), QTime(22, 58)})
            widest = std::max(widest, metrics.horizontalAdvance(dateAndTime(
                                          locale, QDateTime(QDate(2026, month, 28), time))));
    return widest;
}

// Falls back step by step: the type's own theme icon, its generic one, a plain folder or file from
// the theme, then a bundled drawing. Whatever is found is cached under the type's name for the
// rest of the run.
QIcon FileList::icon(const Item& item) {
    // One lookup per content type: a large folder would otherwise ask the theme for every row.
    static QHash<QString, QIcon> cache;
    static const QMimeDatabase types;
    // Files are matched by the extension in their name alone, so no content is read.
    const QMimeType type = item.folder
                               ? types.mimeTypeForName(QStringLiteral("inode/directory"))
                               : types.mimeTypeForFile(item.name, QMimeDatabase::MatchExtension);
    const QString key = type.isValid() ? type.name() : QStringLiteral("application/octet-stream");
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    QIcon icon = type.isValid() ? themed(type.iconName(), type.genericIconName()) : QIcon();
    if (blank(icon))
        icon = item.folder ? themed(QStringLiteral("folder"), QStringLiteral("inode-directory"))
                           : themed(QStringLiteral("application-octet-stream"),
                                    QStringLiteral("text-x-generic"));
    // A desktop without an icon theme still gets the bundled drawings.
    if (blank(icon))
        icon = Symbols::icon(item.folder ? QStringLiteral("folder.fill") : QStringLiteral("doc"));
    cache.insert(key, icon);
    return icon;
}

int FileList::rowCount(const QModelIndex& parent) const {
    // A valid parent has no children, as the table is flat.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int FileList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns;
}

QVariant FileList::data(const QModelIndex& index, int role) const {
    const Item* entry = index.isValid() ? item(index.row()) : nullptr;
    if (!entry || index.column() < 0 || index.column() >= columns)
        return {};
    const auto column = static_cast<Column>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case name:
            return entry->name;
        case modified:
            return dateText(*entry);
        case size:
            return sizeText(*entry);
        }
        break;
    case Qt::ToolTipRole:
        if (column == name)
            return plainTip(entry->name);
        break;
    case Qt::AccessibleDescriptionRole:
        // What the icon shows to the eye.
        if (column == name)
            return entry->folder ? QCoreApplication::translate("FileList", "Folder")
                                 : QCoreApplication::translate("FileList", "File");
        break;
    case Qt::DecorationRole:
        // picture, when set, is asked first. A null icon from it falls through to the icon for the
        // file type.
        if (column == name && picture) {
            if (QIcon shown = picture(*entry); !shown.isNull())
                return shown;
        }
        if (column == name)
            return icon(*entry);
        break;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (column == size ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::FontRole: {
        return cellFont(column == name);
    }
    case Qt::ForegroundRole:
        return column == name ? QColor(Qt::white) : faded(QColor(Qt::white), 0.55);
    default:
        break;
    }
    return {};
}

QVariant FileList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return titles_[section];
    // The arrow is read as the sort, not as part of the column's name.
    if (role == Qt::AccessibleTextRole)
        return baseTitle(static_cast<Column>(section));
    // A title differs from its base only by the sort arrow, so columns that are not sorted get no
    // description.
    if (role == Qt::AccessibleDescriptionRole &&
        titles_[section] != baseTitle(static_cast<Column>(section)))
        return titles_[section].endsWith(QStringLiteral("\u2191"))
                   ? QCoreApplication::translate("FileList", "Sorted ascending")
                   : QCoreApplication::translate("FileList", "Sorted descending");
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (section == size ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

Qt::ItemFlags FileList::flags(const QModelIndex& index) const {
    const Item* entry = index.isValid() ? item(index.row()) : nullptr;
    // The area outside the rows takes drops, and so do folder rows, while file rows do not.
    if (!entry)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (entry->folder)
        result |= Qt::ItemIsDropEnabled;
    return result;
}

// Repaints the icon of the first row with this id, which makes the view ask data for it again. An
// id that is not in the list is ignored.
void FileList::pictureChanged(quint32 id) {
    for (qsizetype row = 0; row < items_.size(); ++row) {
        if (items_[row].id == id) {
            const QModelIndex cell = index(static_cast<int>(row), name);
            emit dataChanged(cell, cell, {Qt::DecorationRole});
            return;
        }
    }
}

} // namespace ferrily
