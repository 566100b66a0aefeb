#include "app/sdl/AudioOutput.h"

#include <span>

#include "platform/engine/Engine.h"
#include "platform/sound/SoundSystem.h"

namespace frontend {

namespace {
constexpr int kWantedRate = 48000;
constexpr Uint16 kDeviceSamples = 1024;  // about 21 ms a callback
}  // namespace

AudioOutput::AudioOutput(engine::Engine& engine) : engine_(engine) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine_.log().Warning("No sound: {0}", SDL_GetError());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = kWantedRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = kDeviceSamples;
    want.callback = &AudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The device opens paused, so the callback cannot run before the ring exists.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        engine_.log().Warning("No sound: {0}", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    rate_ = have.freq;
    // About 170 ms: room for a slow frame, short enough that a backlog is never heard late.
    ring_ = std::make_unique<SampleRing>(static_cast<size_t>(rate_ / 6));
    SampleRing* ring = ring_.get();
    engine::SoundSystem::Of(engine_).SetSink(
        [ring](std::span<const float> samples) { ring->Push(samples); }, rate_);
    SDL_PauseAudioDevice(device_, 0);
}

AudioOutput::~AudioOutput() {
    if (device_ == 0) return;
    engine::SoundSystem::Of(engine_).SetSink(nullptr, 0);
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::Callback(void* self, Uint8* stream, int bytes) {
    auto* out = static_cast<AudioOutput*>(self);
    std::span<float> samples(reinterpret_cast<float*>(stream),
                             static_cast<size_t>(bytes) / sizeof(float));
    out->ring_->Pop(samples);
}

}  // namespace frontend
