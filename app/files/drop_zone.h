#pragma once

#include "phone/place.h"

#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;

namespace ferrily {

class Connection;
class Runs;

// One drop target over a sidebar row or the empty file pane: dropped local files are sent to
// the shortcut's folder, or to the folder shown when there is no shortcut.
struct DropZone {
    const Connection* connection = nullptr;
    Runs* runs = nullptr;
    std::optional<Place> place;
    bool active = true;
    std::function<void()> clicked;

    class Target;
};

// The transparent widget that takes the drags and clicks for a DropZone. Its config is replaced
// on every redraw of the view that owns it, so a drop always sees the latest values.
class DropZone::Target : public QWidget {
public:
    explicit Target(QWidget* parent = nullptr);

    void setConfig(DropZone config);
    const std::optional<DropZone>& config() const { return config_; }

    // Whether a drag carrying data may be dropped here now.
    bool acceptable(const QMimeData* data) const;
    // The border is drawn while an acceptable drag hovers.
    bool highlighted() const { return border_ > 0; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setBorder(int width);

    std::optional<DropZone> config_;
    int border_ = 0;
};

} // namespace ferrily
