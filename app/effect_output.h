#pragma once

#include "model/sound_output.h"

#include <QHash>
#include <QString>

namespace ferrily {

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
