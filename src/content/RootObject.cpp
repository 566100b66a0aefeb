#include "content/RootObject.h"

#include "audio/AudioClipCommon.h"
#include "audio/AudioSfxManager.h"
#include "content/GameAssets.h"
#include "content/PlayerTemplate.h"
#include "lobby/TransportManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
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

net::RoomManager& RootObject::Build(engine::Engine& engine, const GameAssets& assets,
                                    const AddTransport& addTransport) {
    engine::Engine::Scope scope(engine);
    BuildSfxManager(engine, assets);

    engine::Node& root = engine.CreateNode(kName);
    root.SetActive(false);
    net::Transport* transport = addTransport ? addTransport(root) : nullptr;
    root.AddComponent<TransportManager>();
    auto& manager = root.AddComponent<net::RoomManager>();
    manager.roomScene = "Lobby";
    manager.gameplayScene = "Game";
    manager.roomPlayerTemplate = PlayerTemplate::kName;
    manager.playerTemplate = PlayerTemplate::kName;
    manager.minPlayers = kPlayers;
    manager.transport = transport;
    BuildOverlay(engine, root);
    engine.KeepAcrossScenes(root);
    root.SetActive(true);
    return manager;
}

void RootObject::BuildOverlay(engine::Engine& engine, engine::Node& root) {
    engine::Node& overlay = engine.CreateNode("CrossSceneUI", &root);
    overlay.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay, kOverlaySortOrder);
    auto& ui = overlay.AddComponent<CrossSceneUIManager>();

    engine::Node& settings = engine.CreateNode("Settings", &overlay);
    settings.AddComponent<ui::Rect>(kScreen);
    settings.SetActive(false);
    ui.settings = &settings;

    engine::Node& popup = engine.CreateNode("Popup", &overlay);
    popup.AddComponent<ui::Rect>(kPopupSize);
    popup.AddComponent<ui::Image>("popup", kPopupColour);
    ui.popup = &popup.AddComponent<ui::CanvasGroup>();
    engine::Node& text = engine.CreateNode("PopupText", &popup);
    text.transform.localPosition = {0, 60, 0};
    text.AddComponent<ui::Rect>(Vector2{760, 260});
    ui.popupText = &text.AddComponent<ui::Label>();
    engine::Node& close = engine.CreateNode("CloseButton", &popup);
    close.transform.localPosition = {0, -180, 0};
    close.AddComponent<ui::Rect>(Vector2{320, 110});
    close.AddComponent<ui::Image>("button");
    engine.CreateNode("Caption", &close).AddComponent<ui::Label>("OK");
    close.AddComponent<ui::Button>().onClick.AddAuthored(engine::Ref<CrossSceneUIManager>(ui),
                                                         &CrossSceneUIManager::ClosePopup);
    popup.SetActive(false);

    engine::Node& loading = engine.CreateNode("LoadingScreen", &overlay);
    loading.AddComponent<ui::Rect>(kScreen);
    auto& image = loading.AddComponent<ui::Image>("loading", kLoadingColour);
    image.SetFillAmount(0);
    loading.SetActive(false);
    ui.loadingScreen = &image;
}

void RootObject::BuildSfxManager(engine::Engine& engine, const GameAssets& assets) {
    engine::Node& node = engine.CreateNode("AudioSfxManager");
    node.SetActive(false);
    auto& sfx = node.AddComponent<AudioSfxManager>();
    // Every clip by its own name, for the sounds that templates play by key.
    if (assets.sounds)
        for (const auto& clip : assets.sounds->clips())
            sfx.audioclip_common_list.emplace_back(clip->name(), clip);
    node.SetActive(true);
}
