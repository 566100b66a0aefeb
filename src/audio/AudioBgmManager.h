// audio/AudioBgmManager.h — the background music: three kinds, each a cycle of tracks, every change
// of track cross-faded between two sources.
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "audio/AUDIO_BGM_TYPE.h"
#include "platform/engine/Component.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"
#include "platform/sound/SoundClip.h"
#include "platform/sound/SoundSource.h"

// One manager lives for the whole run (the first one created; later copies destroy themselves).
// Each scene's BgmScene asks for its kind; the music changes only when the kind does.
class AudioBgmManager : public engine::Component {
public:
    static inline engine::PerCopy<engine::Ref<AudioBgmManager>> m_instance;

    // The newest track goes to the next source in turn; the other fades out.
    std::array<engine::Ref<engine::SoundSource>, 2> audio_source;
    std::vector<engine::SoundClipPtr> ambient_audio;
    std::vector<engine::SoundClipPtr> action_audio;
    std::vector<engine::SoundClipPtr> menu_audio;
    int audio_source_current = 0;  // the source that carries the newest track
    static constexpr float fade_duration = 3.0f;
    AUDIO_BGM_TYPE audio_type_current = AUDIO_BGM_TYPE::NUM_BGM_TYPES;
    // Set: the kind plays its cycle; clear: its selected track.
    bool randomise_music_ambient = false;
    bool randomise_music_action = false;
    bool randomise_music_menu = false;
    int selected_ambient_index = -1;  // -1: none selected
    int selected_action_index = -1;
    int selected_menu_index = -1;
    // Each kind's place in its cycle; only the starting point is random.
    int random_ambient_index = 0;
    int random_action_index = 0;
    int random_menu_index = 0;
    float clip_length_remaining = 0;  // countdown of the newest track, unscaled seconds
    bool fading_in_process = false;
    engine::SoundClipPtr custom_bgm;              // while set, it repeats
    float fading_duration_inverse = 0.33333334f;  // volume change per second of a cross-fade

    void PlayBgmType(AUDIO_BGM_TYPE audio_type);
    void PlayAmbient();
    void PlayAction();
    void PlayMenu();
    void PlayRandom(AUDIO_BGM_TYPE audio_type);
    void PlaySelected(AUDIO_BGM_TYPE audio_type);
    void PlaySelected(engine::SoundClipPtr clip);  // the custom track
    void StopPlayCustom();
    void Skip();
    void SetVolume(float volume);

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<AudioBgmManager>(*this);
    }

protected:
    void OnCreate() override;
    void Update() override;

    // The track list of a kind; null for any other value.
    const std::vector<engine::SoundClipPtr>* GetAudioType(AUDIO_BGM_TYPE audio_type) const;

private:
    void FadeInOut();
    // Steps 2 to 7 of a cycle play: the kind's next track on the next source.
    void PlayNextInCycle(AUDIO_BGM_TYPE audio_type);
    // Gives a track to the next source in turn and starts the cross-fade.
    void PlayOnNextSource(const engine::SoundClipPtr& clip);
    void CrossFade(float step);
    int* CycleIndex(AUDIO_BGM_TYPE audio_type);
    const bool* RandomiseFlag(AUDIO_BGM_TYPE audio_type) const;
    const int* SelectedIndex(AUDIO_BGM_TYPE audio_type) const;
};
