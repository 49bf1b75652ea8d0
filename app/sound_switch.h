#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace ferrily {

class Model;

// "Sound on" / "Sound off" with a capsule whose drop slides across; bound to the "mute" setting.
class SoundSwitch : public QAbstractButton {
    Q_OBJECT

public:
    SoundSwitch(Model& model, QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redraw();
    void toggle();

    Model& m;
    QVariantAnimation* slide_;
};

} // namespace ferrily
