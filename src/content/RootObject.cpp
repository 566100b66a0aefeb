/*
 * Builds the objects that outlive a single scene: two sound managers and a root holding the
 * transports, the room manager and the overlay. Build leaves the root inactive and returns
 * pointers to its parts; the caller fills in what remains and then calls Activate, which marks the
 * root as kept and switches it on. The sound managers do not wait for that: each is switched off
 * while its fields are filled and on again before its builder returns.
 */
#include "content/RootObject.h"

#include "audio/AudioClipCommon.h"
#include "audio/AudioSfxManager.h"
#include "audio/AudioBgmManager.h"
#include "content/GameAssets.h"
#include "content/LocalHostTransport.h"
#include "content/PlayerTemplate.h"
#include "content/SettingsPanel.h"
#include "content/Sprites.h"
#include "content/Widgets.h"
#include "lobby/TransportManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/sound/SoundSource.h"
#include "platform/sound/SoundSystem.h"
#include "platform/net/RoomManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Rect.h"
#include "screens/CrossSceneUIManager.h"

namespace {
// Above every scene's canvases; the loading image above the popup.
constexpr int kOverlaySortOrder = 100;
const Vector2 kScreen{ui::Canvas::kReferenceWidth, ui::Canvas::kReferenceHeight};
const Vector2 kPopupSize{860, 520};
const Color kLoadingColour{0.12f, 0.16f, 0.10f, 1};
const Color kPopupColour{0.97f, 0.94f, 0.85f, 1};
}  // namespace

RootObject::Parts RootObject::Build(engine::Engine& engine, const GameAssets& assets,
                                   const AddTransport& addTransport) {
    // Stays in force until the function returns, so everything built below runs within this
    // engine's scope.
    engine::Engine::Scope scope(engine);
    BuildSfxManager(engine, assets);
    BuildBgmManager(engine, assets);

    engine::Node& root = engine.CreateNode(kName);
    root.SetActive(false);
    // With no callback the transport stays null, and the room manager is given that null further
    // down.
    net::Transport* transport = addTransport ? addTransport(root) : nullptr;
    auto& transports = root.AddComponent<TransportManager>();
    // The pointer leads into the component itself, so it is valid only as long as that component
    // stays on the root.
    transports.alternativeTransport = root.AddComponent<LocalHostTransport>(engine.log()).transport();
    auto& manager = root.AddComponent<net::RoomManager>();
    // These names must equal LobbyScene::kName and GameScene::kName, under which the scenes are
    // registered.
    manager.roomScene = "Lobby";
    manager.gameplayScene = "Game";
    // Lobby and match use one template, since the player object carries the components for both.
    manager.roomPlayerTemplate = PlayerTemplate::kName;
    manager.playerTemplate = PlayerTemplate::kName;
    // Minimum and maximum are the same 2, so a match needs both players and admits no third
    // connection.
    manager.minPlayers = kPlayers;
    manager.maxConnections = kPlayers;
    manager.transport = transport;
    BuildOverlay(engine, root);
    return {&root, &transports, &manager};
}

void RootObject::Activate(engine::Engine& engine, const Parts& parts) {
    engine::Engine::Scope scope(engine);
    // The root is marked as kept before it is switched on, so components that start up with it
    // already belong to a lasting object.
    engine.KeepAcrossScenes(*parts.node);
    parts.node->SetActive(true);
}

void RootObject::BuildOverlay(engine::Engine& engine, engine::Node& root) {
    engine::Node& overlay = engine.CreateNode("CrossSceneUI", &root);
    overlay.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay, kOverlaySortOrder);
    auto& ui = overlay.AddComponent<CrossSceneUIManager>();

    ui.settings = &SettingsPanel::Build(engine, overlay);

    // The popup reaches 260 above and below its centre. The text fills y from -80 to 200 and the
    // button from -230 to -120, which leaves a gap of 40 between them.
    engine::Node& popup = Widgets::Image(engine, overlay, "Popup", {}, kPopupSize, sprites::kPopup,
                                         kPopupColour)
                              .node();
    ui.popup = &popup.AddComponent<ui::CanvasGroup>();
    ui.popupText = &Widgets::Text(engine, popup, "PopupText", {0, 60, 0}, {740, 280}, "", 48);
    ui.popupText->color = Widgets::kInk;
    Widgets::Button(engine, popup, "CloseButton", {0, -175, 0}, {320, 110}, "OK")
        .onClick.AddAuthored(engine::Ref<CrossSceneUIManager>(ui), &CrossSceneUIManager::ClosePopup);
    popup.SetActive(false);

    // Built last because it shares one canvas and sort order with the popup and has to lie above
    // it.
    engine::Node& loading = engine.CreateNode("LoadingScreen", &overlay);
    loading.AddComponent<ui::Rect>(kScreen);
    auto& image = loading.AddComponent<ui::Image>(sprites::kLoading, kLoadingColour);
    // The image starts unfilled as well as hidden, so it shows no progress when it first appears.
    image.SetFillAmount(0);
    loading.SetActive(false);
    ui.loadingScreen = &image;
}

void RootObject::BuildSfxManager(engine::Engine& engine, const GameAssets& assets) {
    engine::Node& node = engine.CreateNode("AudioSfxManager");
    // The node is off while the list and output group are set, so the manager becomes active with
    // both in place. Without loaded sounds the list simply stays empty.
    node.SetActive(false);
    auto& sfx = node.AddComponent<AudioSfxManager>();
    // Every clip by its own name, for the sounds that templates play by key.
    if (assets.sounds)
        for (const auto& clip : assets.sounds->clips())
            sfx.audioclip_common_list.emplace_back(clip->name(), clip);
    sfx.output_group = engine::SoundSystem::Of(engine).mixer().effects();
    node.SetActive(true);
}

void RootObject::BuildBgmManager(engine::Engine& engine, const GameAssets& assets) {
    engine::Node& node = engine.CreateNode("AudioBgmManager");
    node.SetActive(false);
    auto& music = node.AddComponent<AudioBgmManager>();
    const auto& group = engine::SoundSystem::Of(engine).mixer().music();
    // The manager's own array decides how many sources are made. The loop takes each entry by
    // reference, so the assignment at its end reaches the manager; all sources play into the music
    // group.
    for (auto& slot : music.audio_source) {
        auto& source = node.AddComponent<engine::SoundSource>();
        source.outputAudioMixerGroup = group;
        slot = &source;
    }
    const ContentData::Music& tracks = assets.data->music;
    music.menu_audio = assets.Clips(tracks.menu);
    music.ambient_audio = assets.Clips(tracks.ambient);
    music.action_audio = assets.Clips(tracks.action);
    // Each kind plays its tracks in turn rather than one track over and over.
    music.randomise_music_menu = music.randomise_music_ambient = music.randomise_music_action = true;
    node.SetActive(true);
}
