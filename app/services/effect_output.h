#pragma once

#include "model/sound_output.h"

#include <QHash>
#include <QSoundEffect>
#include <QString>

namespace ferrily {

// One clip on QSoundEffect, decoded whole into memory in the background.
class EffectSound final : public Sound {
public:
    explicit EffectSound(const QString& file);

    // QSoundEffect has no position: a stopped effect starts again from its beginning.
    void stop() override { effect_.stop(); }
    void rewind() override { effect_.stop(); }
    void play() override { effect_.play(); }

    QSoundEffect::Status status() const { return effect_.status(); }

private:
    QSoundEffect effect_;
};

// Sounds on Qt Multimedia's QSoundEffect, which decodes a clip whole into memory.
class EffectOutput final : public SoundOutput {
public:
    std::shared_ptr<Sound> load(const QString& file) override;
    // The bundled stand-ins "Ping.wav" and "Pop.wav", each loaded once.
    std::shared_ptr<Sound> system(const QString& name) override;

private:
    QHash<QString, std::shared_ptr<Sound>> system_;
};

} // namespace ferrily
