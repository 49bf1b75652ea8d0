/*
 * Accepts dragged local files on a transparent widget and passes them to the runs for upload. The
 * drag handlers ask acceptable anew at each step, because the connection or the runs may change
 * while the drag is under way. The border width doubles as the highlight state: 2 while a drag
 * that was accepted on entry hovers, 0 otherwise.
 */
#include "app/files/drop_zone.h"

#include "app/files/file_offer.h"
#include "model/connection.h"
#include "model/runs.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ferrily {

namespace {

// The system teal of the platform the design comes from.
const QColor teal(48, 176, 199);

} // namespace

DropZone::Target::Target(QWidget* parent)
    : QWidget(parent) {
    setAcceptDrops(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

void DropZone::Target::setConfig(DropZone config) {
    config_ = std::move(config);
}

bool DropZone::Target::acceptable(const QMimeData* data) const {
    // Until setConfig is called there is no config, and one without a connection or runs refuses
    // drops just as an inactive one does.
    if (!config_ || !config_->active || !config_->connection || !config_->runs)
        return false;
    return !config_->runs->busy() && config_->connection->info().has_value() &&
           !draggedURLs(data).isEmpty();
}

void DropZone::Target::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptable(event->mimeData())) {
        event->ignore();
        return;
    }
    setBorder(2);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropZone::Target::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptable(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropZone::Target::dragLeaveEvent(QDragLeaveEvent* event) {
    setBorder(0);
    event->accept();
}

void DropZone::Target::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the border is cleared here too, even when the
    // drop is refused.
    setBorder(0);
    if (!acceptable(event->mimeData())) {
        event->ignore();
        return;
    }
    // The runs repeat their own checks and may still decline, e.g. while a shortcut opens.
    config_->runs->upload(draggedURLs(event->mimeData()), config_->place, std::nullopt);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropZone::Target::mousePressEvent(QMouseEvent* event) {
    // Every press is accepted, so none reaches the parent widget, though only the left button
    // calls clicked.
    event->accept();
    if (config_ && config_->clicked && event->button() == Qt::LeftButton)
        config_->clicked();
}

void DropZone::Target::paintEvent(QPaintEvent*) {
    if (border_ == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(teal, border_));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path. A border of 2 is inset by 1, which keeps the full stroke
    // inside the widget.
    const qreal inset = border_ / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 9, 9);
}

void DropZone::Target::setBorder(int width) {
    if (border_ == width)
        return;
    border_ = width;
    update();
}

} // namespace ferrily
