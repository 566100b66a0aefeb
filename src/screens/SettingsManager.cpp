/*
 * Connects three volume sliders to stored settings and mixer parameters, and one button to the
 * action of the current scene. At start each stored volume goes to its slider and the mixer; after
 * that the slider's listener sends every change through SetVolume to both the mixer and the
 * settings. Update polls the scene name and hands ShowAction one of the two actions prepared in
 * OnCreate.
 */
#include "screens/SettingsManager.h"

#include <algorithm>
#include <cmath>

#include "match/PlayerController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Prefs.h"
#include "platform/net/Manager.h"
#include "platform/sound/SoundSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"

namespace {
constexpr float kDefaultVolume = 1.0f;
constexpr float kSilentVolume = 0.0001f;  // -80 dB, the mixer's floor
}  // namespace

void SettingsManager::OnCreate() {
    // Has to be settled before OnStart, which already sends the stored volumes to the mixer.
    if (!mixer) mixer = engine::SoundSystem::Of(engine()).sharedMixer();
    // The actions hold a Ref and test it when clicked, so a click after this component is gone
    // does nothing.
    const engine::Ref<SettingsManager> self(this);
    leaveAction = [self] {
        if (self) self->Leave();
    };
    forfeitAction = [self] {
        if (self) self->Forfeit();
    };
}

void SettingsManager::OnStart() {
    InitializeSlider(masterSlider, std::string(MasterVolumeKey), std::string(MasterVolumeKey));
    InitializeSlider(musicSlider, std::string(MusicVolumeKey), std::string(MusicVolumeKey));
    InitializeSlider(sfxSlider, std::string(SFXVolumeKey), std::string(SFXVolumeKey));
}

float SettingsManager::PercentToDecibels(float volume) {
    // A volume of 1 gives 0 dB, 0.5 about -6 dB and 0.1 gives -20 dB. The lower bound keeps a
    // slider at 0 from asking for the logarithm of zero.
    return 20.0f * std::log10(std::max(volume, kSilentVolume));
}

void SettingsManager::SetMixer(const std::string& mixerParameter, float volume) {
    if (mixer) mixer->SetFloat(mixerParameter, PercentToDecibels(volume));
}

void SettingsManager::SetVolume(float volume, const std::string& storageKey,
                                const std::string& mixerParameter) {
    SetMixer(mixerParameter, volume);
    engine().prefs().SetFloat(storageKey, volume);
}

void SettingsManager::InitializeSlider(engine::Ref<ui::Slider> slider, const std::string& storageKey,
                                       const std::string& mixerParameter) {
    // A missing slider also leaves its mixer parameter untouched, since the stored value is
    // applied only below.
    if (!slider) {
        engine().log().Error("Slider for " + storageKey + " not assigned in the Inspector!");
        return;
    }
    const float stored = engine().prefs().GetFloat(storageKey, kDefaultVolume);
    slider->SetValue(stored);
    SetMixer(mixerParameter, stored);
    // The listener is added after SetValue, so showing the stored value does not come back through
    // it as a change. It keeps its own copies of both names because the caller's strings are
    // temporaries.
    const engine::Ref<SettingsManager> self(this);
    slider->onValueChanged.AddListener([self, storageKey, mixerParameter](float value) {
        if (self) self->SetVolume(value, storageKey, mixerParameter);
    });
}

void SettingsManager::Update() {
    if (!forfeitButton) return;
    const std::string& scene = engine().ActiveSceneName();
    if (scene == "Title") {
        forfeitButton->node().SetActive(false);
    } else if (scene == "Lobby") {
        forfeitButton->node().SetActive(true);
        ShowAction("LEAVE", leaveAction);
    } else if (scene == "Game") {
        // Shown since the lobby; the match leaves its visibility alone.
        ShowAction("FORFEIT", forfeitAction);
    }
}

void SettingsManager::ShowAction(const char* label, const std::function<void()>& action) {
    // Update comes here every frame in the lobby and the match, so without this removal the
    // actions would pile up and one click would run many.
    forfeitButton->onClick.RemoveAllListeners();  // the authored actions stay
    if (ui::Label* text = ButtonLabel()) text->text = label;
    forfeitButton->onClick.AddListener(action);
}

ui::Label* SettingsManager::ButtonLabel() const {
    for (engine::Node* child : forfeitButton->node().transform.children())
        if (ui::Label* label = child->FindInChildren<ui::Label>(true)) return label;
    return nullptr;
}

void SettingsManager::Leave() {
    // Stops the server and the client, whichever runs on this copy; the title's new root object
    // then replaces the old one.
    if (net::Manager* manager = net::Manager::Active()) manager->StopHost();
    // The title loads even when no network manager is active.
    engine().LoadScene("Title");
}

void SettingsManager::Forfeit() {
    if (PlayerController* own = PlayerController::localPlayer.Get().get())
        own->SendCommand<&PlayerController::Forfeit>();
}
