#pragma once

#include <QAbstractButton>
#include <QColor>

namespace ferrily {

// A small on/off switch with its label on the left, tinted when on.
class Switch : public QAbstractButton {
    Q_OBJECT

public:
    Switch(const QString& text, const QColor& tint, QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
};

} // namespace ferrily
