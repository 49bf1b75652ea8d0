#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace ferrily {

class Settings;

// "Sound on" / "Sound off" with a capsule whose drop slides across; bound to the "mute" setting.
class SoundSwitch : public QAbstractButton {
    Q_OBJECT

public:
    SoundSwitch(Settings& settings, QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redraw();
    void toggle();

    Settings& settings_;
    QVariantAnimation* slide_;
};

} // namespace ferrily
