#pragma once

#include "phone/item.h"

#include <QList>
#include <QListView>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QAction;
class QToolButton;

namespace ferrily {

class BrowserTable;
class Model;
class Preview;
class ThumbnailImages;

// Larger thumbnails with names under them, the same rows and selection as the table.
class IconView : public QListView {
    Q_OBJECT
public:
    explicit IconView(QWidget* parent = nullptr);

    // Return or Enter.
    std::function<void()> open = [] {};

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// What thumbnails bring to the file pane: the icon view beside the table and the choice between
// them (a View menu item and a toolbar button; camera folders start as icons; the choice is kept
// per folder), the thumbnails of the rows on screen, and the preview (Space, or the menu).
class PictureViews : public QObject {
    Q_OBJECT
public:
    // The icon view is made in area, in the table's place; toggle is the toolbar's button.
    PictureViews(Model& model, BrowserTable& table, QToolButton& toggle, QWidget* area);

    IconView* grid() const { return grid_; }
    ThumbnailImages& images() const { return *images_; }
    QAction* iconsAction() const { return icons_; }
    QAction* previewAction() const { return preview_; }

    // Whether the folder shows as icons.
    bool icons() const;
    // The user's choice for the folder shown, kept for it.
    void setIcons(bool icons);
    // Opens the preview of the selected picture.
    void previewSelected();
    // The preview open now, if any.
    Preview* preview() const;
    // The rows of the view shown that are on screen now, in display order.
    QList<Item> onScreen() const;

    // Folders whose last name is one of these open as icons unless the user chose otherwise.
    static bool cameraPlace(const QStringList& components);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void folderShown();
    void apply(bool icons);
    void feed();
    void refresh();

    Model& m;
    BrowserTable& table_;
    QToolButton& toggle_;
    IconView* grid_ = nullptr;
    ThumbnailImages* images_ = nullptr;
    QAction* icons_ = nullptr;
    QAction* preview_ = nullptr;
    QList<Item> path_;
    QTimer feedLater_;
    QPointer<Preview> shown_;
};

} // namespace ferrily
