#pragma once

#include "phone/item.h"

#include <QDialog>
#include <QList>
#include <QThreadPool>

class QLabel;

namespace ferrily {

class Thumbnails;
class ThumbnailImages;

// A larger look at the pictures of the folder shown, one at a time: the thumbnail at once, then
// the picture itself, read from the phone into the private preview folder. The arrow keys move
// to the previous and the next, Space or Escape closes it.
class Preview : public QDialog {
    Q_OBJECT
public:
    // items: the folder's pictures in display order; index: the one to show first.
    Preview(Thumbnails& thumbnails, ThumbnailImages& images, QList<Item> items, qsizetype index,
            QWidget* parent = nullptr);
    ~Preview() override;

    const Item& item() const { return items_[index_]; }
    // Shows the picture at index (kept within the list).
    void showAt(qsizetype index);
    // True once the picture itself (not its thumbnail) is shown.
    bool whole() const { return whole_; }
    // The edge the picture is fitted within.
    static constexpr int edge = 1600;

    // Whether a file is a picture the preview reads whole (the others show their thumbnail).
    static bool readable(const Item& item);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showPicture(const QPixmap& picture);

    Thumbnails& thumbnails_;
    ThumbnailImages& images_;
    QList<Item> items_;
    qsizetype index_ = 0;
    bool whole_ = false;
    QLabel* picture_ = nullptr;
    QLabel* caption_ = nullptr;
    QThreadPool pool_;
};

} // namespace ferrily
