// platform/sound/SoundSource.h — a component that plays one clip at a time.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "platform/engine/Component.h"
#include "platform/sound/MixerGroup.h"
#include "platform/sound/SoundClip.h"

namespace engine {

class SoundSystem;

class SoundSource : public Component {
public:
    SoundSource() = default;
    // A copy carries the settings and the clip but does not play.
    SoundSource(const SoundSource& o);

    const SoundClipPtr& clip() const { return clip_; }
    // A new clip stops the source and rewinds it.
    void SetClip(SoundClipPtr clip);

    float volume() const { return volume_; }
    void SetVolume(float volume);  // clamped to [0, 1]

    bool loop = false;
    // Starts the clip when the source becomes active (at its creation, and when re-enabled).
    bool playOnAwake = true;
    // Null routes the source straight to the master group.
    std::shared_ptr<const MixerGroup> outputAudioMixerGroup;

    // From the start of the clip; playing at once, so a second play in the same frame finds this
    // source busy. Without a clip nothing plays.
    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }
    // Seconds into the clip.
    float time() const;

    // Volume times the gain of the output group and its parents.
    float EffectiveGain() const;

    std::unique_ptr<Component> Clone() const override {
        auto copy = std::make_unique<SoundSource>(*this);
        copy->listed_ = false;  // the copy is in no playing list yet
        return copy;
    }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class SoundSystem;
    // Moves the play position on by `seconds`; the clip's end stops or loops it.
    void Advance(double seconds);
    // Adds this source's next `out.size()` samples, scaled by its gain, at `rate`.
    void MixInto(std::span<float> out, int rate) const;

    SoundClipPtr clip_;
    float volume_ = 1;
    bool playing_ = false;
    int64_t sample_ = 0;  // play position in samples of the clip
    double carry_ = 0;    // fraction of a sample not yet played
    bool listed_ = false;  // in its sound system's playing list: a start need not search it
};

}  // namespace engine
