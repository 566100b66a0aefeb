// screens/SettingsManager.h — the settings panel: three volume sliders stored on the device and
// applied to the mixer in decibels, and one button whose label and action follow the scene
// (hidden on the title, "LEAVE" in the lobby, "FORFEIT" in a match).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/sound/Mixer.h"

namespace ui {
class Button;
class Label;
class Slider;
}  // namespace ui

// It must run in every scene, so it lives on the overlay that outlives scene loads, on a node
// that stays active while the panel itself is hidden.
class SettingsManager : public engine::Component {
public:
    // Each key names both the stored float setting and the mixer's exposed parameter.
    static constexpr std::string_view MasterVolumeKey = engine::Mixer::kMasterParameter;
    static constexpr std::string_view MusicVolumeKey = engine::Mixer::kMusicParameter;
    static constexpr std::string_view SFXVolumeKey = engine::Mixer::kEffectsParameter;

    std::shared_ptr<engine::Mixer> mixer;  // the game's mixer; this copy's own when left unset
    engine::Ref<ui::Button> forfeitButton;  // its label is the first label among its children
    engine::Ref<ui::Slider> masterSlider;  // values from 0 to 1
    engine::Ref<ui::Slider> musicSlider;
    engine::Ref<ui::Slider> sfxSlider;

    // Sets the mixer parameter to the volume in decibels, then stores the volume.
    void SetVolume(float volume, const std::string& storageKey, const std::string& mixerParameter);

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<SettingsManager>(*this);
    }

protected:
    void OnCreate() override;
    void OnStart() override;
    void Update() override;

private:
    // 20 log10(volume), with everything at or below 0.0001 (0 included) giving -80 dB.
    static float PercentToDecibels(float volume);
    // Stored value (1 when none) to the slider and the mixer; later moves set and store at once.
    void InitializeSlider(engine::Ref<ui::Slider> slider, const std::string& storageKey,
                          const std::string& mixerParameter);
    void SetMixer(const std::string& mixerParameter, float volume);
    // Gives the button exactly one code-added action, with its label.
    void ShowAction(const char* label, const std::function<void()>& action);
    ui::Label* ButtonLabel() const;
    void Leave();
    void Forfeit();

    // Made once, so the button never carries more than one of them.
    std::function<void()> leaveAction;
    std::function<void()> forfeitAction;
};
