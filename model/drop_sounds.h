#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace ferrily {

class Sound;
class SoundOutput;

// The two event sounds. No instances; main thread only.
class DropSounds {
public:
    enum class Event { connection, arrival };

    DropSounds() = delete;

    // Plays the event's sound; preview is a tone to try (plays even when muted), absent for a real
    // event. Reads "mute", "connectionTone" and "arrivalTone" from the standard settings.
    static void play(Event event, const std::optional<QString>& preview = std::nullopt);

    // The resource name + ".wav" from the bundle, loaded into memory; null when missing.
    static std::shared_ptr<Sound> clip(const QString& name);

    // Installs the output (not owned; null plays nothing) and forgets loaded clips and the sound
    // last started.
    static void install(SoundOutput* output);
};

} // namespace ferrily
