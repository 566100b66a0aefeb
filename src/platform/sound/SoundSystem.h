// platform/sound/SoundSystem.h — one copy's sound: its mixer, the sources now playing, and the
// mix at the end of every frame.
#pragma once
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/engine/Ref.h"
#include "platform/sound/Mixer.h"

namespace engine {

class Engine;
class SoundSource;

// Playing sources move through their clips by the frame's unscaled time in the Present stage, so
// whether a source still plays depends only on the frames stepped. A front end that makes sound
// sets a sink and receives each frame's mix there; headless copies set none and mix nothing.
class SoundSystem {
public:
    // Mono samples in [-1, 1] at the sink's rate, one frame's worth per call.
    using Sink = std::function<void(std::span<const float>)>;

    // The system of Engine::Current(), made (and hooked into its frame) on first use.
    static SoundSystem& Current();
    // The system of that copy, whichever copy is current (a component reaches its own copy's).
    static SoundSystem& Of(Engine& engine);

    explicit SoundSystem(Engine& engine);
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    Mixer& mixer() { return *mixer_; }
    const std::shared_ptr<Mixer>& sharedMixer() const { return mixer_; }

    void SetSink(Sink sink, int sampleRate);
    int sinkRate() const { return sinkRate_; }

    // The Present step: mix (when a sink is set), then advance every playing source.
    void Advance(double seconds);

    size_t playingCount() const;

private:
    friend class SoundSource;
    void Started(SoundSource& source);
    void Mix(double seconds);

    Engine& engine_;
    std::shared_ptr<Mixer> mixer_;
    std::vector<Ref<SoundSource>> playing_;
    Sink sink_;
    int sinkRate_ = 0;
    double sinkCarry_ = 0;  // part of a sample left over from the previous frame
    std::vector<float> buffer_;
};

}  // namespace engine
