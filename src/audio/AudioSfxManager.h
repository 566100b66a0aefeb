// audio/AudioSfxManager.h — the game's sound effects, on a pool of sources that grows when every
// source is busy and never shrinks.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioClipCommon.h"
#include "audio/SFX_TYPE.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Node.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"
#include "platform/sound/MixerGroup.h"
#include "platform/sound/SoundClip.h"
#include "platform/sound/SoundSource.h"

// One manager lives for the whole run (the first one created; later copies destroy themselves).
// Plays at full volume by clip (what the game's code does) or by key (template events), and a
// distance-faded play at a world position.
class AudioSfxManager : public engine::Component {
public:
    static inline engine::PerCopy<engine::Ref<AudioSfxManager>> m_instance;

    // Listener of distance-faded plays; with none, such a play is made at full volume.
    engine::Ref<engine::Node> listener_transform;
    std::shared_ptr<const engine::MixerGroup> output_group;  // output of every pooled source
    int audio_source_init_amount = 10;                       // sources made up front
    float distance_per_fade_ratio = 2.0f;                    // distance per 0.1 of volume lost
    float distance_start_fade = 2.0f;                        // distance before fading starts
    std::vector<AudioClipCommon> audioclip_common_list;
    std::vector<engine::Ref<engine::SoundSource>> audio_sources;  // the pool, in creation order
    SFX_TYPE sfx_type_current = SFX_TYPE::_2D;                    // mode of the play being made
    Vector3 source_position_current;

    void OnPlayNewAudioClip(const engine::SoundClipPtr& audio_clip);
    void OnPlayNewAudioClip(const std::string& audio_clip_key);
    void OnPlayNewAudioClip3D(const engine::SoundClipPtr& audio_clip, Vector3 source_position);
    void SetListener(engine::Ref<engine::Node> transform);

    std::unique_ptr<engine::Component> Clone() const override;

protected:
    void OnCreate() override;

private:
    void SearchAndPlayAudioClip(const engine::SoundClipPtr& audio_clip);
    void PlayAudio(engine::SoundSource& audio_source, const engine::SoundClipPtr& audio_clip);
    engine::SoundSource& CreateNewAudioSource();
    float DistanceVolume() const;

    // Pool sources stop only when their clip ends, which happens between frames: within one frame
    // the sources before this index are known busy, so a burst of plays scans the pool once.
    size_t busy_before = 0;
    unsigned long long busy_frame = 0;
};
