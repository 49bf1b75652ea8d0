/*
 * Plays one event sound at a time through the installed output, choosing between a bundled clip
 * and a system sound by the tone setting or preview. The output, both clip slots and the sound
 * last started are shared by all calls, and play does nothing until install has supplied an
 * output.
 */
#include "model/drop_sounds.h"

#include "model/settings.h"
#include "model/sound_output.h"
#include "phone/bundle.h"

#include <QFileInfo>

namespace ferrily {

namespace {

// Process-wide, main thread only.
struct State {
    SoundOutput* output = nullptr;
    // Two levels: an empty optional means not tried yet, a null pointer inside means tried and
    // missing.
    std::optional<std::shared_ptr<Sound>> connected;
    std::optional<std::shared_ptr<Sound>> delivered;
    std::shared_ptr<Sound> playing;
};

State& state() {
    static State sounds;
    return sounds;
}

} // namespace

void DropSounds::install(SoundOutput* output) {
    State& s = state();
    // Sounds obtained from the old output are let go before the pointer changes, so none carries
    // over to the new one.
    s.playing.reset();
    s.connected.reset();
    s.delivered.reset();
    s.output = output;
}

std::shared_ptr<Sound> DropSounds::clip(const QString& name) {
    SoundOutput* output = state().output;
    const QString folder = Bundle::resources();
    if (output == nullptr || folder.isEmpty())
        return nullptr;
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".wav");
    if (!QFileInfo(file).isFile())
        return nullptr;
    return output->load(file);
}

void DropSounds::play(Event event, const std::optional<QString>& preview) {
    State& s = state();
    if (s.output == nullptr)
        return;
    const bool connection = event == Event::connection;
    QString tone;
    if (preview) {
        tone = *preview;
    } else {
        const Settings& settings = Settings::standard();
        if (settings.mute())
            return;
        tone = connection ? settings.connectionTone() : settings.arrivalTone();
    }
    // Applies to previews too, and returns before stopping a sound still playing.
    if (tone == QLatin1String("Off"))
        return;

    // Each clip is loaded once, on first use, even when it turns out to be missing.
    std::optional<std::shared_ptr<Sound>>& slot = connection ? s.connected : s.delivered;
    if (!slot)
        slot = clip(connection ? QStringLiteral("Connect") : QStringLiteral("Arrive"));

    std::shared_ptr<Sound> sound;
    // Any other tone, or a missing clip, falls through to the system sound.
    if (tone == QLatin1String("Fart") && *slot)
        sound = *slot;
    else
        sound = s.output->system(connection ? QStringLiteral("Ping") : QStringLiteral("Pop"));

    if (s.playing)
        s.playing->stop();
    s.playing = sound;
    if (sound) {
        // A cached clip may have been stopped midway by an earlier call.
        sound->rewind();
        sound->play();
    }
}

} // namespace ferrily
