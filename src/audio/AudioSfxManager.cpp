/*
 * Routes a request by clip, key or position to one source of the pool. The public calls write the
 * mode, and for a positioned play the position, into fields that PlayAudio and DistanceVolume read
 * later, so those fields must be set before the search starts. SearchAndPlayAudioClip takes the
 * first idle source it has not yet passed in this frame, and adds a source to the pool when none
 * is left.
 */
#include "audio/AudioSfxManager.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

void AudioSfxManager::OnCreate() {
    auto& e = engine();
    if (!m_instance) {
        m_instance = this;
        e.KeepAcrossScenes(node());
    } else {
        e.Destroy(node());
    }
    // Also on a copy that is going: its pool goes with its node.
    audio_sources.clear();
    for (int i = 0; i < audio_source_init_amount; ++i) CreateNewAudioSource();
}

std::unique_ptr<engine::Component> AudioSfxManager::Clone() const {
    auto copy = std::make_unique<AudioSfxManager>(*this);
    copy->audio_sources.clear();  // a copy makes its own pool when it is created
    copy->busy_before = 0;
    return copy;
}

engine::SoundSource& AudioSfxManager::CreateNewAudioSource() {
    auto& source = node().AddComponent<engine::SoundSource>();
    source.playOnAwake = false;
    source.loop = false;
    source.outputAudioMixerGroup = output_group;
    audio_sources.emplace_back(source);
    return source;
}

void AudioSfxManager::OnPlayNewAudioClip(const engine::SoundClipPtr& audio_clip) {
    sfx_type_current = SFX_TYPE::_2D;
    SearchAndPlayAudioClip(audio_clip);
}

void AudioSfxManager::OnPlayNewAudioClip(const std::string& audio_clip_key) {
    sfx_type_current = SFX_TYPE::_2D;
    for (const auto& row : audioclip_common_list)
        if (row.Key() == audio_clip_key) SearchAndPlayAudioClip(row.Clip());
}

void AudioSfxManager::OnPlayNewAudioClip3D(const engine::SoundClipPtr& audio_clip,
                                           Vector3 source_position) {
    source_position_current = source_position;
    sfx_type_current = SFX_TYPE::_3D;
    SearchAndPlayAudioClip(audio_clip);
}

void AudioSfxManager::SetListener(engine::Ref<engine::Node> transform) {
    listener_transform = std::move(transform);
}

void AudioSfxManager::SearchAndPlayAudioClip(const engine::SoundClipPtr& audio_clip) {
    const unsigned long long frame = engine::Time::frame();
    // A new frame restarts the scan at source 0, because sources passed as busy earlier may have
    // finished since.
    if (frame != busy_frame) busy_frame = frame, busy_before = 0;
    for (; busy_before < audio_sources.size(); ++busy_before) {
        const auto& source = audio_sources[busy_before];
        if (source && !source->isPlaying()) {
            PlayAudio(*source, audio_clip);
            // Step past the source just started, so the next play of this frame looks further on:
            // with ten idle sources, three plays in one frame take sources 0, 1 and 2.
            ++busy_before;
            return;
        }
    }
    PlayAudio(CreateNewAudioSource(), audio_clip);
    // The new source is last in the pool and now taken, so further plays in this frame skip the
    // scan and add a source each.
    busy_before = audio_sources.size();
}

float AudioSfxManager::DistanceVolume() const {
    if (!listener_transform) return 1;
    const float d =
        Vector3::Distance(listener_transform->transform.position(), source_position_current);
    float c = d - distance_start_fade;
    // Ten steps of 0.1 reach silence; the bound also keeps a ratio of 0 or below from looping
    // for ever.
    int steps = 0;
    // With the default fields a distance of 7 gives c = 5; two steps bring it to 1 and the volume
    // is 0.8. The comparison is strict, so a distance of 4 (c = 2) still plays at full volume.
    while (c > distance_per_fade_ratio && steps < 10) {
        c -= distance_per_fade_ratio;
        ++steps;
    }
    return static_cast<float>(10 - steps) / 10.0f;
}

void AudioSfxManager::PlayAudio(engine::SoundSource& audio_source,
                                const engine::SoundClipPtr& audio_clip) {
    float volume = 1;
    switch (sfx_type_current) {
        case SFX_TYPE::_2D:
            volume = 1;
            break;
        case SFX_TYPE::_3D:
            volume = DistanceVolume();
            break;
        default:
            return;
    }
    audio_source.SetClip(audio_clip);
    audio_source.SetVolume(volume);
    audio_source.Play();
}
