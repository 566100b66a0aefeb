// platform/sound/Mixer.h — the game's mixer: master, with music and effects under it.
#pragma once
#include <memory>
#include <optional>
#include <string_view>

#include "platform/sound/MixerGroup.h"

namespace engine {

// Each group's level is exposed under the name the stored settings use, so the settings panel
// writes one key to both places.
class Mixer {
public:
    static constexpr std::string_view kMasterParameter = "masterVolume";
    static constexpr std::string_view kMusicParameter = "musicVolume";
    static constexpr std::string_view kEffectsParameter = "SFXVolume";

    Mixer();

    const std::shared_ptr<MixerGroup>& master() const { return master_; }
    const std::shared_ptr<MixerGroup>& music() const { return music_; }
    const std::shared_ptr<MixerGroup>& effects() const { return effects_; }
    // "Master", "Music" or "SFX"; null for any other name.
    std::shared_ptr<MixerGroup> FindGroup(std::string_view name) const;

    // Sets an exposed parameter in decibels; false (and nothing changes) for an unknown name.
    bool SetFloat(std::string_view parameter, float decibels);
    std::optional<float> GetFloat(std::string_view parameter) const;

private:
    MixerGroup* Exposed(std::string_view parameter) const;

    std::shared_ptr<MixerGroup> master_;
    std::shared_ptr<MixerGroup> music_;
    std::shared_ptr<MixerGroup> effects_;
};

}  // namespace engine
