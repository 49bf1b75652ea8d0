#pragma once

#include <QString>

#include <memory>

namespace ferrily {

// One sound held in memory, ready to play.
class Sound {
public:
    virtual ~Sound() = default;
    virtual void stop() = 0;
    // Back to the start.
    virtual void rewind() = 0;
    virtual void play() = 0;

protected:
    Sound() = default;
    Sound(const Sound&) = default;
    Sound& operator=(const Sound&) = default;
};

// Where sounds come from: the desktop gives the real one, tests their own.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // A wav file read whole into memory; null when it cannot be loaded.
    virtual std::shared_ptr<Sound> load(const QString& file) = 0;
    // The stand-in for a named system sound ("Ping", "Pop"); null when there is none.
    virtual std::shared_ptr<Sound> system(const QString& name) = 0;

protected:
    SoundOutput() = default;
    SoundOutput(const SoundOutput&) = default;
    SoundOutput& operator=(const SoundOutput&) = default;
};

} // namespace ferrily
