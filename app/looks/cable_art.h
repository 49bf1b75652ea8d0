#pragma once

#include <QWidget>

namespace ferrily {

// A computer and a phone joined by a cable, painted shape by shape on a 385 × 123 canvas.
class CableArt : public QWidget {
    Q_OBJECT

public:
    explicit CableArt(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {385, 123}; }

    // Paints the drawing with its top-left corner at the painter's origin.
    static void draw(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ferrily
