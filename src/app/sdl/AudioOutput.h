// app/sdl/AudioOutput.h — one copy's mix played on an SDL audio device.
#pragma once
#include <SDL.h>

#include <memory>

#include "app/sdl/SampleRing.h"

namespace engine {
class Engine;
class Log;
}  // namespace engine

namespace frontend {

// Becomes the copy's sound sink: each frame's mix goes into a ring that the device's callback
// drains on SDL's audio thread. The callback touches the ring only, never an engine object.
class AudioOutput {
public:
    // Opens the default device; without one the copy stays silent (one warning).
    explicit AudioOutput(engine::Engine& engine);
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
    ~AudioOutput();

    bool open() const { return device_ != 0; }
    int sampleRate() const { return rate_; }
    const SampleRing* ring() const { return ring_.get(); }

private:
    static void Callback(void* self, Uint8* stream, int bytes);

    engine::Engine& engine_;
    SDL_AudioDeviceID device_ = 0;
    int rate_ = 0;
    std::unique_ptr<SampleRing> ring_;
};

}  // namespace frontend
