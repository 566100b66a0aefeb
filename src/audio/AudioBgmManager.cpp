/*
 * Picks the track to play and fades between two sources. A play call that finds a track ends in
 * PlayOnNextSource, which gives it to the other source, sets clip_length_remaining and starts a
 * fade. Update counts that time down and then starts the custom track again or, without one, the
 * next track of audio_type_current.
 */
#include "audio/AudioBgmManager.h"

#include <cstdint>

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Time.h"

namespace {
// NUM_BGM_TYPES is left out, so Update starts nothing before a kind is asked for, and
// PlayNextInCycle can dereference the lookups below without null checks.
bool IsKind(AUDIO_BGM_TYPE t) {
    return t == AUDIO_BGM_TYPE::AMBIENT || t == AUDIO_BGM_TYPE::ACTION || t == AUDIO_BGM_TYPE::MENU;
}
}  // namespace

void AudioBgmManager::OnCreate() {
    // Every manager reseeds, also one that is about to destroy itself: every later draw of the
    // game (cards, fight sounds, cycle starts) comes from this sequence.
    auto& e = engine();
    e.random().InitState(
        static_cast<uint32_t>(static_cast<uint64_t>(e.LocalTicks()) & 0xFFFFFFFFu));
    // An empty list draws no number, so which lists have tracks also shifts the later draws of the
    // game.
    auto start = [&e](const std::vector<engine::SoundClipPtr>& tracks) {
        return tracks.empty() ? 0 : e.random().Range(0, static_cast<int>(tracks.size()));
    };
    random_ambient_index = start(ambient_audio);
    random_action_index = start(action_audio);
    random_menu_index = start(menu_audio);

    if (!m_instance) {
        m_instance = this;
        e.KeepAcrossScenes(node());
    } else {
        e.Destroy(node());
    }
    // A full fade runs between volume 0 and 1, so a third per second makes it last 3 seconds.
    fading_duration_inverse = 0.33333334f;
}

const std::vector<engine::SoundClipPtr>* AudioBgmManager::GetAudioType(
    AUDIO_BGM_TYPE audio_type) const {
    switch (audio_type) {
        case AUDIO_BGM_TYPE::AMBIENT:
            return &ambient_audio;
        case AUDIO_BGM_TYPE::ACTION:
            return &action_audio;
        case AUDIO_BGM_TYPE::MENU:
            return &menu_audio;
        default:
            return nullptr;
    }
}

// Points at the member itself, so that PlayNextInCycle advances the stored place.
int* AudioBgmManager::CycleIndex(AUDIO_BGM_TYPE audio_type) {
    switch (audio_type) {
        case AUDIO_BGM_TYPE::AMBIENT:
            return &random_ambient_index;
        case AUDIO_BGM_TYPE::ACTION:
            return &random_action_index;
        case AUDIO_BGM_TYPE::MENU:
            return &random_menu_index;
        default:
            return nullptr;
    }
}

const bool* AudioBgmManager::RandomiseFlag(AUDIO_BGM_TYPE audio_type) const {
    switch (audio_type) {
        case AUDIO_BGM_TYPE::AMBIENT:
            return &randomise_music_ambient;
        case AUDIO_BGM_TYPE::ACTION:
            return &randomise_music_action;
        case AUDIO_BGM_TYPE::MENU:
            return &randomise_music_menu;
        default:
            return nullptr;
    }
}

const int* AudioBgmManager::SelectedIndex(AUDIO_BGM_TYPE audio_type) const {
    switch (audio_type) {
        case AUDIO_BGM_TYPE::AMBIENT:
            return &selected_ambient_index;
        case AUDIO_BGM_TYPE::ACTION:
            return &selected_action_index;
        case AUDIO_BGM_TYPE::MENU:
            return &selected_menu_index;
        default:
            return nullptr;
    }
}

// A value that is no kind has no flag and goes to PlaySelected, which warns and returns.
void AudioBgmManager::PlayBgmType(AUDIO_BGM_TYPE audio_type) {
    const bool* randomise = RandomiseFlag(audio_type);
    if (randomise && *randomise) {
        PlayRandom(audio_type);
    } else {
        PlaySelected(audio_type);
    }
}

void AudioBgmManager::PlayAmbient() {
    PlayBgmType(AUDIO_BGM_TYPE::AMBIENT);
}
void AudioBgmManager::PlayAction() {
    PlayBgmType(AUDIO_BGM_TYPE::ACTION);
}
void AudioBgmManager::PlayMenu() {
    PlayBgmType(AUDIO_BGM_TYPE::MENU);
}

void AudioBgmManager::PlayRandom(AUDIO_BGM_TYPE audio_type) {
    // Asking again for the current kind leaves the running track alone, a custom one included.
    if (audio_type == audio_type_current) return;
    PlayNextInCycle(audio_type);
}

void AudioBgmManager::PlayNextInCycle(AUDIO_BGM_TYPE audio_type) {
    if (!IsKind(audio_type)) return;
    custom_bgm = nullptr;
    const auto& tracks = *GetAudioType(audio_type);
    int& index = *CycleIndex(audio_type);
    // Steps before it plays: with three tracks, a start at 2 plays track 0 first, then 1 and 2.
    // With an empty list the running track and the current kind stay, though a custom track no
    // longer repeats.
    index = index + 1 >= static_cast<int>(tracks.size()) ? 0 : index + 1;
    if (tracks.empty()) return;
    audio_type_current = audio_type;
    PlayOnNextSource(tracks[static_cast<size_t>(index)]);
}

void AudioBgmManager::PlaySelected(AUDIO_BGM_TYPE audio_type) {
    const int* selected = SelectedIndex(audio_type);
    if (!selected || *selected == -1) {
        engine().log().Warning("Music not selected");
        return;
    }
    const auto& tracks = *GetAudioType(audio_type);
    // Returns before audio_type_current changes, so the earlier kind stays the one that Update
    // continues.
    if (*selected < 0 || *selected >= static_cast<int>(tracks.size())) return;
    audio_type_current = audio_type;
    PlayOnNextSource(tracks[static_cast<size_t>(*selected)]);
}

// Leaves audio_type_current as it is, so that Update can go back to that kind's cycle after
// StopPlayCustom.
void AudioBgmManager::PlaySelected(engine::SoundClipPtr clip) {
    if (!clip) return;
    custom_bgm = std::move(clip);
    // A copy: the source keeps its clip even when custom_bgm is cleared later.
    const engine::SoundClipPtr track = custom_bgm;
    PlayOnNextSource(track);
}

// The clip must not be null, as its length is read. A missing source is passed over, but the
// countdown still starts.
void AudioBgmManager::PlayOnNextSource(const engine::SoundClipPtr& clip) {
    audio_source_current = audio_source_current + 1 >= static_cast<int>(audio_source.size())
                               ? 0
                               : audio_source_current + 1;
    if (auto& source = audio_source[static_cast<size_t>(audio_source_current)])
        source->SetClip(clip);
    clip_length_remaining = clip->length();
    FadeInOut();
}

// Cancels only the repeat; the countdown of the running track goes on.
void AudioBgmManager::StopPlayCustom() {
    custom_bgm = nullptr;
}

// The next Update finds no time left and picks a track as at a normal end, so a custom track
// starts over.
void AudioBgmManager::Skip() {
    clip_length_remaining = 0;
}

void AudioBgmManager::SetVolume(float volume) {
    for (auto& source : audio_source)
        if (source) source->SetVolume(volume);
}

void AudioBgmManager::FadeInOut() {
    for (auto& source : audio_source)
        if (source && !source->isPlaying()) source->Play();
    fading_in_process = true;
}

void AudioBgmManager::Update() {
    // The Update that takes the countdown to zero or below only subtracts; the one after it starts
    // the next track.
    if (clip_length_remaining > 0) {
        clip_length_remaining -= engine::Time::realDelta();
    } else if (custom_bgm) {
        const engine::SoundClipPtr track = custom_bgm;
        PlaySelected(track);
    } else if (IsKind(audio_type_current)) {
        PlayNextInCycle(audio_type_current);
    }

    if (fading_in_process) CrossFade(engine::Time::delta() * fading_duration_inverse);
}

// A track change in mid-fade goes on from the volumes reached. With the second source rising and a
// step of 0.25, volumes of 0.5 and 0.5 become 0.25 and 0.75, then 0 and 1, where the fade ends.
void AudioBgmManager::CrossFade(float step) {
    engine::SoundSource* first = audio_source[0].get();
    engine::SoundSource* second = audio_source[1].get();
    if (!first || !second) {
        fading_in_process = false;
        return;
    }
    // The newest track's source rises, the other falls; the sources clamp, so both ends are met.
    const bool towardsSecond = audio_source_current != 0;
    first->SetVolume(first->volume() + (towardsSecond ? -step : step));
    second->SetVolume(second->volume() + (towardsSecond ? step : -step));
    const float firstEnd = towardsSecond ? 0.0f : 1.0f;
    if (first->volume() == firstEnd && second->volume() == 1.0f - firstEnd)
        fading_in_process = false;
}
