/*
 * Shows one picture at a time from a fixed list, in stages: a thumbnail or icon at once, then the
 * decoded file. The file's path arrives through a callback, a worker thread decodes it, and a
 * queued call brings the image back to the dialog's thread. The user may move on at any stage, so
 * each result is matched by item id before it is used.
 */
#include "app/files/preview.h"

#include "app/files/file_list.h"
#include "app/files/thumbnail_decode.h"
#include "app/files/thumbnail_images.h"
#include "app/looks/looks.h"
#include "app/looks/palette.h"
#include "model/thumbnails.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QVBoxLayout>

namespace ferrily {

bool Preview::readable(const Item& item) {
    if (item.folder)
        return false;
    const QString name = item.name.toLower();
    // The name was lowered first, so "IMG_1.JPG" matches ".jpg". Only the suffix is looked at, not
    // the content.
    for (const char* suffix : {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp"}) {
        if (name.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

Preview::Preview(Thumbnails& thumbnails, ThumbnailImages& images, QList<Item> items,
                 qsizetype index, QWidget* parent)
    : QDialog(parent)
    , thumbnails_(thumbnails)
    , images_(images)
    , items_(std::move(items)) {
    setObjectName(QStringLiteral("preview"));
    // Closing deletes the dialog, so it must be created with new, and holders need a guarded
    // pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    fillBackground(this, paper());
    auto* column = new QVBoxLayout(this);
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("picture"));
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setMinimumSize(480, 360);
    column->addWidget(picture_, 1);
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("caption"));
    caption_->setAlignment(Qt::AlignCenter);
    column->addWidget(caption_);
    pool_.setMaxThreadCount(1);
    resize(900, 700);
    showAt(index);
}

Preview::~Preview() {
    // Workers hold a bare this, so they must finish before the members go.
    pool_.waitForDone();
}

void Preview::showAt(qsizetype index) {
    if (items_.isEmpty())
        return;
    // Stepping past an end stays there: with 10 items, index 10 becomes 9 and -1 becomes 0.
    index_ = std::clamp<qsizetype>(index, 0, items_.size() - 1);
    const Item shown = items_[index_];
    whole_ = false;
    setWindowTitle(shown.name);
    caption_->setText(shown.name);
    // The thumbnail or the icon at once; the picture itself when it is read.
    const QPixmap thumb = images_.pixmap(shown);
    if (!thumb.isNull())
        showPicture(thumb);
    else
        picture_->setPixmap(FileList::icon(shown).pixmap(96, 96));
    if (!readable(shown))
        return;
    const QPointer<Preview> self(this);
    // The dialog may be gone when the path arrives, so self is tested before any member is
    // touched.
    thumbnails_.preview(shown, [this, self, shown](const QString& file) {
        if (!self || file.isEmpty() || item().id != shown.id)
            return;
        pool_.start([this, file, shown] {
            QImage image = decodePicture(file, edge);
            // QPixmap belongs to the GUI thread, so the worker makes only a QImage and the
            // conversion waits for the queued call.
            QMetaObject::invokeMethod(
                this,
                [this, shown, image = std::move(image)] {
                    // Checked again because the arrow keys can change the item during decoding.
                    if (image.isNull() || item().id != shown.id)
                        return;
                    whole_ = true;
                    showPicture(QPixmap::fromImage(image));
                },
                Qt::QueuedConnection);
        });
    });
}

void Preview::showPicture(const QPixmap& picture) {
    // Larger pictures shrink to the room and smaller ones keep their size: 1600 × 1200 in 900 ×
    // 640 becomes 853 × 640.
    const QSize room = picture_->size().expandedTo(QSize(480, 360));
    picture_->setPixmap(picture.width() > room.width() || picture.height() > room.height()
                            ? picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            : picture);
}

void Preview::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        showAt(index_ + 1);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        showAt(index_ - 1);
        return;
    case Qt::Key_Space:
    case Qt::Key_Escape:
        close();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace ferrily
