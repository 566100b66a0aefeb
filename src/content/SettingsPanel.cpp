/*
 * Lays out the settings panel under the overlay node and ties its sliders, switch and buttons to
 * the components that act on them. The manager sits on a node beside the panel and is given
 * pointers to the sliders and the forfeit button as they are made. The click actions share a
 * checked reference to the panel and change only whether it is active, so that flag is the single
 * record of open or closed. The panel is hidden last, once it is complete.
 */
#include "content/SettingsPanel.h"

#include "content/ClosesOnSceneChange.h"
#include "content/Sprites.h"
#include "content/Widgets.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "screens/HpToggle.h"
#include "screens/SettingsManager.h"

namespace {
const Vector2 kPanel{900, 1100};  // clear of the hand below it
const Color kPanelColour{0.97f, 0.94f, 0.85f, 1};
// Top right, clear of the enemy's health and avatar.
const Vector3 kOpenButtonAt{390, 870, 0};
const Vector2 kOpenButton{260, 110};
const Vector2 kWideButton{420, 120};
const Vector2 kToggle{90, 90};
}  // namespace

engine::Node& SettingsPanel::Build(engine::Engine& engine, engine::Node& overlay) {
    engine::Node& panel = Widgets::Node(engine, overlay, "Settings", {}, kPanel);
    panel.AddComponent<ui::Image>(sprites::kPanel, kPanelColour);
    Widgets::Heading(engine, panel, {0, 445, 0}, {800, 120}, "SETTINGS", 80);

    // A child of the overlay and not of the panel: hiding the panel turns off its children, and
    // neither the manager nor the scene-change component added to this node below may stop with
    // them.
    engine::Node& managerNode = engine.CreateNode("SettingsManager", &overlay);
    auto& settings = managerNode.AddComponent<SettingsManager>();
    settings.masterSlider = &Widgets::Slider(engine, panel, "MasterVolume", {0, 265, 0}, "Master");
    settings.musicSlider = &Widgets::Slider(engine, panel, "MusicVolume", {0, 105, 0}, "Music");
    settings.sfxSlider = &Widgets::Slider(engine, panel, "SfxVolume", {0, -55, 0}, "Effects");

    engine::Node& hp = Widgets::Node(engine, panel, "HpToggle", {-120, -195, 0}, kToggle);
    hp.AddComponent<ui::Image>(sprites::kToggle);
    auto& toggle = hp.AddComponent<ui::Toggle>(false);
    auto& hpToggle = hp.AddComponent<HpToggle>();
    hpToggle.toggle = &toggle;
    toggle.onValueChanged.AddAuthored(engine::Ref<HpToggle>(hpToggle), &HpToggle::OnValueChanged);
    Widgets::Text(engine, hp, "Caption", {200, 0, 0}, {300, 90}, "Show HP", 48).color = Widgets::kInk;

    settings.forfeitButton =
        &Widgets::Button(engine, panel, "ForfeitButton", {0, -325, 0}, kWideButton, "FORFEIT");

    // The panel opens and closes from one button that stays on screen in every scene.
    const engine::Ref<engine::Node> shown(panel);
    // Reads the panel's state at each click and keeps no copy of it. After FORFEIT or a scene
    // change has hidden the panel, the next click on SETTINGS therefore opens it; a separate flag
    // would also have to be reset in those places.
    const auto flip = [shown] {
        if (shown) shown->SetActive(!shown->activeSelf());
    };
    // Leaving or forfeiting ends what the panel was opened over; so does any change of scene.
    settings.forfeitButton->onClick.AddAuthored([shown] {
        if (shown) shown->SetActive(false);
    });
    managerNode.AddComponent<ClosesOnSceneChange>().panel = shown;
    Widgets::Button(engine, overlay, "SettingsButton", kOpenButtonAt, kOpenButton, "SETTINGS")
        .onClick.AddAuthored(flip);
    Widgets::Button(engine, panel, "CloseButton", {0, -450, 0}, kWideButton, "CLOSE")
        .onClick.AddAuthored(flip);
    panel.SetActive(false);
    return panel;
}
