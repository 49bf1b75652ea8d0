#pragma once

#include "app/files/drop_zone.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ferrily {

class Breadcrumb;
class ElidedLabel;
class FileMenu;
class PictureViews;
class BrowserTable;
class Model;
class Receiver;

// The browsing pane: the receiver panel, the toolbar, the breadcrumb with the count, the file
// table with its empty states and drop zone, and the bottom bar with the copy commands. It keeps
// nothing of its own: every redraw reads the model.
class Files : public QWidget {
    Q_OBJECT
public:
    explicit Files(Model& model, QWidget* parent = nullptr);

    BrowserTable* table() const { return table_; }
    Breadcrumb* breadcrumb() const { return crumbs_; }
    FileMenu* fileMenu() const { return menu_; }
    // The icon view, thumbnails and preview.
    PictureViews* pictures() const { return pictures_; }

private:
    void redraw();
    QWidget* toolbar();
    QWidget* bottomBar();
    QWidget* tableArea();

    Model& m;
    Receiver* receiver_ = nullptr;
    QToolButton* up_ = nullptr;
    ElidedLabel* title_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QToolButton* clear_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QToolButton* icons_ = nullptr;
    PictureViews* pictures_ = nullptr;
    QToolButton* newFolder_ = nullptr;
    FileMenu* menu_ = nullptr;
    Breadcrumb* crumbs_ = nullptr;
    BrowserTable* table_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyIcon_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyDetail_ = nullptr;
    DropZone::Target* emptyDrop_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* saveAs_ = nullptr;
    QLabel* selectedCount_ = nullptr;
    QPushButton* companion_ = nullptr;
};

} // namespace ferrily
