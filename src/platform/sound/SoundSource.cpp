/*
 * Plays a clip by keeping a position in it, split into whole samples and a fraction. Play rewinds
 * and enters the source in its engine's sound system, which each frame has MixInto read from the
 * position and then Advance move it. Stopping only clears the state; the system drops the source
 * from its list at the end of its own Advance.
 */
#include "platform/sound/SoundSource.h"

#include <algorithm>
#include <cmath>

#include "platform/sound/SoundSystem.h"

namespace engine {

// Play state and position keep their defaults, so the copy is stopped at sample 0.
SoundSource::SoundSource(const SoundSource& o)
    : Component(o),
      loop(o.loop),
      playOnAwake(o.playOnAwake),
      outputAudioMixerGroup(o.outputAudioMixerGroup),
      clip_(o.clip_),
      volume_(o.volume_) {}

void SoundSource::SetClip(SoundClipPtr clip) {
    // The position counts samples of the old clip, so it is reset before the swap.
    Stop();
    clip_ = std::move(clip);
}

void SoundSource::SetVolume(float volume) {
    // std::clamp would let NaN through, so the old volume stays.
    if (std::isnan(volume)) return;
    volume_ = std::clamp(volume, 0.0f, 1.0f);
}

void SoundSource::Play() {
    if (!clip_) return;
    // A source that is already playing starts over.
    sample_ = 0;
    carry_ = 0;
    playing_ = true;
    SoundSystem::Of(engine()).Started(*this);
}

void SoundSource::Stop() {
    playing_ = false;
    sample_ = 0;
    carry_ = 0;
}

float SoundSource::time() const {
    if (!clip_) return 0;
    return static_cast<float>((static_cast<double>(sample_) + carry_) / clip_->sampleRate());
}

float SoundSource::EffectiveGain() const {
    return volume_ * (outputAudioMixerGroup ? outputAudioMixerGroup->Gain()
                                            : SoundSystem::Of(engine()).mixer().master()->Gain());
}

void SoundSource::OnEnable() {
    if (playOnAwake) Play();
}

void SoundSource::OnDisable() {
    Stop();
}

void SoundSource::Advance(double seconds) {
    if (!playing_ || !clip_) return;
    // A hair of tolerance keeps frame steps such as 1/60 s from losing a sample to rounding.
    const double want = carry_ + seconds * clip_->sampleRate();
    // At 44100 samples per second, 1/60 s is 735 samples; a product a hair below that still counts
    // as 735. The max below then keeps the carry from turning slightly negative.
    const auto whole = static_cast<int64_t>(std::floor(want + 1e-6));
    carry_ = std::max(0.0, want - static_cast<double>(whole));
    sample_ += whole;
    const auto total = static_cast<int64_t>(clip_->samples().size());
    if (sample_ < total) return;
    if (loop && total > 0) {
        // Keeps the overshoot: position 1050 in a clip of 1000 samples goes on at 50.
        sample_ %= total;
    } else {
        Stop();
    }
}

void SoundSource::MixInto(std::span<float> out, int rate) const {
    if (!clip_ || out.empty() || rate <= 0) return;
    const auto samples = clip_->samples();
    const auto total = static_cast<int64_t>(samples.size());
    if (total == 0) return;
    const float gain = EffectiveGain();
    // Clip samples per output sample: a 22050 clip at an output rate of 44100 steps by 0.5, so
    // each clip sample is used twice, without interpolation.
    const double step = static_cast<double>(clip_->sampleRate()) / rate;
    const double start = static_cast<double>(sample_) + carry_;
    for (size_t i = 0; i < out.size(); ++i) {
        auto at = static_cast<int64_t>(start + static_cast<double>(i) * step);
        if (at >= total) {
            // The rest of the buffer keeps what other sources have added.
            if (!loop) break;
            at %= total;
        }
        out[i] += gain * samples[static_cast<size_t>(at)];
    }
}

}  // namespace engine
