/*
 * Builds the lobby screen from code each time the engine runs the registered builder. Build makes
 * the camera and one overlay canvas, then BuildLobby adds the room code, ready states and ready
 * button, and BuildAvatars adds the pictures and arrows. The two networked objects, LobbyManager
 * and LobbyAvatarDisplay, sit on separate nodes with an identity each. They meet in the opponent's
 * panel, which BuildLobby creates and BuildAvatars extends, so that order must stay.
 */
#include "content/LobbyScene.h"

#include "audio/BgmScene.h"
#include "content/GameAssets.h"
#include "content/Sprites.h"
#include "content/Widgets.h"
#include "lobby/LobbyAvatarDisplay.h"
#include "lobby/LobbyManager.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Ref.h"
#include "platform/net/Identity.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Rect.h"

namespace {
constexpr const char* kReadyClip = "readyup";
const Vector2 kAvatar{300, 300};
const Vector3 kOwnAvatarAt{0, -230, 0};
const Vector3 kOpponentAt{0, 290, 0};
// Where a switch's incoming picture waits, outside the window it slides into.
const Vector3 kOffWindow{2 * kAvatar.x, 0, 0};
}  // namespace

void LobbyScene::Register(engine::Engine& engine, const GameAssets& assets) {
    // The builder holds its own copy of assets, because it can run after Register has returned and
    // the caller's reference is gone.
    engine.RegisterScene(kName, [assets](engine::Engine& e) { Build(e, assets); });
}

void LobbyScene::Build(engine::Engine& engine, const GameAssets& assets) {
    engine::Node& camera = engine.CreateNode("Main Camera");
    camera.transform.localPosition = {0, 0, -10};
    camera.AddComponent<engine::Camera>();
    engine::Node& canvas = engine.CreateNode("LobbyCanvas");
    canvas.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay);
    Widgets::Text(engine, canvas, "Title", {0, 830, 0}, {900, 150}, "Lobby", 100).face =
        ui::Label::Face::Display;
    engine::Node& opponent = BuildLobby(engine, canvas, assets);
    BuildAvatars(engine, canvas, opponent);
    engine.CreateNode("BgmScene").AddComponent<BgmScene>().bgm_type = AUDIO_BGM_TYPE::MENU;
}

engine::Node& LobbyScene::BuildLobby(engine::Engine& engine, engine::Node& canvas,
                                     const GameAssets& assets) {
    engine::Node& node = engine.CreateNode("LobbyManager", &canvas);
    node.AddComponent<net::Identity>();
    auto& lobby = node.AddComponent<LobbyManager>();
    lobby.serverCode = &Widgets::Text(engine, canvas, "ServerCode", {0, 655, 0}, {900, 150},
                                      "Room Code:\n", 56);
    lobby.readyup_audioclip = assets.Clip(kReadyClip);

    // Children are placed relative to the panel: with its centre at y = 290, the name stands at
    // 490 and the ready status at 90 on the canvas.
    engine::Node& opponent = Widgets::Node(engine, canvas, "OpponentDisplay", kOpponentAt, {700, 420});
    Widgets::Text(engine, opponent, "Name", {0, 200, 0}, {600, 80}, "Opponent", 52);
    lobby.otherPlayerReadyStatus =
        &Widgets::Text(engine, opponent, "ReadyStatus", {0, -200, 0}, {600, 80}, "NOT READY", 52);
    // Hiding the panel covers its name and status, and also the opponent's picture that
    // BuildAvatars puts under it later.
    opponent.SetActive(false);
    lobby.opponentDisplay = &opponent;

    lobby.localPlayerReadyStatus =
        &Widgets::Text(engine, canvas, "LocalReadyStatus", {0, -440, 0}, {600, 80}, "NOT READY", 52);
    ui::Button& ready = Widgets::Button(engine, canvas, "ReadyButton", {0, -680, 0}, {520, 150}, "FIGHT!");
    // Widgets::Button hands back the button alone, so its caption is looked up below the button's
    // node to let the lobby change the text.
    lobby.readyButtonText = ready.node().FindInChildren<ui::Label>(true);
    ready.onClick.AddAuthored(engine::Ref<LobbyManager>(lobby), &LobbyManager::StartRound);
    return opponent;
}

void LobbyScene::BuildAvatars(engine::Engine& engine, engine::Node& canvas, engine::Node& opponent) {
    engine::Node& node = engine.CreateNode("LobbyAvatarDisplay", &canvas);
    node.AddComponent<net::Identity>();
    auto& avatars = node.AddComponent<LobbyAvatarDisplay>();
    for (const char* sprite : sprites::kAvatars) avatars.avatar_display_sprites.emplace_back(sprite);
    // The own avatar and a switch's incoming picture slide within one window, which cuts them at
    // its edge; the incoming one waits outside it until the first switch.
    engine::Node& window = Widgets::Node(engine, canvas, "AvatarWindow", kOwnAvatarAt, kAvatar);
    window.AddComponent<ui::Mask>();
    // The window reaches 150 to each side, while this picture, centred at 600, begins at 450, so
    // none of it shows at first.
    avatars.side_avatar = &Widgets::Image(engine, window, "SideAvatar", kOffWindow, kAvatar, "");
    avatars.local_avatar = &Widgets::Image(engine, window, "LocalAvatar", {}, kAvatar, "");
    avatars.opponent_avatar_image = &Widgets::Image(engine, opponent, "OpponentAvatar", {}, kAvatar, "");
    // The click handlers hold this reference and test it before use, so a click does nothing once
    // the avatar component is gone.
    const engine::Ref<LobbyAvatarDisplay> target(avatars);
    auto arrow = [&](const char* name, float x, const char* caption, int step) {
        // The arrows share the avatar's height. At x = 280 with a width of 140, an arrow's inner
        // edge is at 210, which leaves 60 between it and the picture's edge at 150.
        Widgets::Button(engine, canvas, name, {x, kOwnAvatarAt.y, 0}, {140, 140}, caption)
            .onClick.AddAuthored([target, step] {
                if (target) target->SwitchAvatar(step);
            });
    };
    arrow("LeftArrow", -280, "<", -1);
    arrow("RightArrow", 280, ">", +1);
}
