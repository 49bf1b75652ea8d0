#pragma once

#include "app/files/file_list.h"
#include "phone/item.h"

#include <QSet>
#include <QTableView>

#include <functional>

namespace ferrily {

class Browsing;
class Connection;
class Runs;

// The file table: the rows of the shown folder, kept in step with the model's selection and sort,
// opening folders from the keyboard and by double-click, a drag source of file promises and a
// drop target for local files.
class BrowserTable : public QTableView {
    Q_OBJECT
public:
    explicit BrowserTable(const Connection& connection, Browsing& browsing, Runs& runs,
                          QWidget* parent = nullptr);

    // Brings the table in line with the model's visible rows, selection, path and sort.
    void sync(const QList<Item>& items, const QSet<quint32>& selection, const QList<Item>& path);

    // Return or Enter, and Control-Down Arrow; Control-Up Arrow calls up.
    std::function<void()> open = [] {};
    std::function<void()> up = [] {};

    FileList& rows() { return list_; }
    // The row a drop at pos would go to: a folder row's index, or -1 for the folder shown.
    int dropRow(const QPoint& pos) const;
    // The row the current drag hovers, -1 for the whole table, absent while none hovers.
    std::optional<int> dropping() const { return dropping_; }

    // Enters the single selected row, or saves a selection of several.
    void openSelected();
    // The header's action: a new sort key, or the other direction for the same one.
    void sortClicked(int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supported) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool acceptsDrop(const QMimeData* data) const;
    void selectionFromUser();
    void fitName();
    const Connection& connection_;
    Browsing& browsing_;
    Runs& runs_;
    FileList list_;
    bool syncing_ = false;
    std::optional<int> dropping_;
};

} // namespace ferrily
