/*
 * Builds the match scene in code from the loaded tuning. Register leaves the engine a builder, and
 * Build then makes the camera, board, hand, referee, overlays and music node. Components are
 * joined by setting references on each other as they are made, so a part is built before whatever
 * points to it: the HUD's group, for one, is passed on to the end screens. The overlays are
 * separate canvases stacked by sort order, and those that start hidden wait for their scripts to
 * show them.
 */
#include "content/GameScene.h"

#include "audio/BgmScene.h"
#include "content/GameAssets.h"
#include "content/Widgets.h"
#include "lobby/ProfilePictureManager.h"
#include "content/HandBuilder.h"
#include "content/Sprites.h"
#include "match/GameManager.h"
#include "match/GridManager.h"
#include "match/HealthUI.h"
#include "match/ObjectToPlace.h"
#include "match/PlayerBase.h"
#include "match/TutorialPlayer.h"
#include "platform/engine/BoxTrigger.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/WorldSkeleton.h"
#include "platform/engine/WorldSprite.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Rect.h"
#include "screens/EndScreenManager.h"

namespace {
// The bases lie at depth 0, so the camera stands back from them; being orthographic, it shows them
// at the same size from any distance.
constexpr float kCameraDepth = -10;
constexpr int kHudSortOrder = 1;
constexpr int kEndSortOrder = 2;  // above the HUD: a shown end screen takes every pointer
const Vector2 kScreen{ui::Canvas::kReferenceWidth, ui::Canvas::kReferenceHeight};
// Each player's heart and health stand on the plate that the board's picture gives that player's
// base (the base's centre, one cell from the board's end), the avatar beside them.
constexpr float kBaseFromCentre = 6.75f;  // world units
// Places on the plate are measured from its centre. The plate reaches 110 to each side; the heart
// covers -90 to -34 and the health -33 to 97, so both fit side by side. The avatar's frame covers
// -225 to -125, leaving a gap of 15 beside the plate. Changing one size means checking the others.
const Vector2 kPlate{220, 100};
const Vector3 kAvatarOnPlate{-175, 0, 0};
const Vector3 kHeartOnPlate{-62, 0, 0};
const Vector3 kHealthOnPlate{32, 0, 0};
const Vector2 kHealth{130, 90};
const Vector2 kAvatarFrame{100, 100};
// Leaves 7 units of the frame showing on each side.
const Vector2 kAvatar{86, 86};
const Vector2 kHeart{56, 56};
const Color kEndBackdrop{0, 0, 0, 0.6f};
// Above both the HUD and the end screens.
constexpr int kTutorialSortOrder = 3;
// The panels sit above the hand, clear of the board's middle.
const Vector3 kPanelAt{0, 180, 0};
// The text is 30 units narrower than the panel at each side and 20 at top and bottom; the backdrop
// goes 30 beyond the panel all round.
const Vector2 kPanel{940, 300};
const Vector2 kPanelText{880, 260};
const Vector2 kPanelBackdrop{1000, 360};
const Color kPanelColour{0.97f, 0.94f, 0.85f, 0.92f};
}  // namespace

void GameScene::Register(engine::Engine& engine, const GameAssets& assets) {
    // The builder captures the assets by value: it runs after this call has ended, and its copies
    // of the shared pointers keep the data and clips alive for every load of the scene.
    engine.RegisterScene(kName, [assets](engine::Engine& e) { Build(e, assets); });
}

void GameScene::Build(engine::Engine& engine, const GameAssets& assets) {
    engine::Node& cameraNode = engine.CreateNode("Main Camera");
    cameraNode.transform.localPosition = {0, kCameraY, kCameraDepth};
    cameraNode.AddComponent<engine::Camera>().orthographicSize = kCameraSize;

    BuildBoard(engine, assets);
    HandBuilder::Build(engine, assets);
    BuildReferee(engine, assets);
    ui::CanvasGroup& hud = BuildHud(engine);
    BuildEndScreens(engine, hud);
    BuildTutorial(engine, assets);
    engine.CreateNode("BgmScene").AddComponent<BgmScene>().bgm_type = AUDIO_BGM_TYPE::ACTION;
}

// Makes the board, the placing preview it refers to, and one trigger for each base in the data.
void GameScene::BuildBoard(engine::Engine& engine, const GameAssets& assets) {
    const MatchTuning& match = assets.data->match;
    engine::Node& boardNode = engine.CreateNode("GridManager");
    // The pasture picture covers the grid and both bases, one cell deep beyond each end.
    boardNode.transform.localScale = {match.board.Xboundary.y - match.board.Xboundary.x,
                                      match.board.Yboundary.y - match.board.Yboundary.x +
                                          2 * match.board.gridSize,
                                      1};
    boardNode.AddComponent<engine::WorldSprite>().sprite = sprites::kBoard;
    auto& board = boardNode.AddComponent<GridManager>();
    board.Xboundary = match.board.Xboundary;
    board.Yboundary = match.board.Yboundary;
    board.gridMap = match.board.gridMap;
    board.gridSize = match.board.gridSize;

    // The preview: the card's picture on its own node, the kind's skeleton on a child.
    engine::Node& previewNode = engine.CreateNode("ObjectToPlace");
    auto& sprite = previewNode.AddComponent<engine::WorldSprite>();
    auto& preview = previewNode.AddComponent<ObjectToPlace>();
    // As a child, the skeleton follows the preview node wherever that is moved.
    auto& skeleton =
        engine.CreateNode("Skeleton", &previewNode).AddComponent<engine::WorldSkeleton>();
    preview.sr = &sprite;
    preview.skeletonAnimation = &skeleton;
    board.objectToPlace = &preview;

    for (const MatchTuning::Base& base : match.bases) {
        // The sign of the direction picks the name: above 0 is the host's base, anything else the
        // joining player's.
        engine::Node& node = engine.CreateNode(base.direction > 0 ? "HostBase" : "JoinBase");
        node.transform.localPosition = {base.center.x, base.center.y, 0};
        node.AddComponent<engine::BoxTrigger>().size = base.size;
        node.AddComponent<PlayerBase>().direction = base.direction;
    }
}

void GameScene::BuildReferee(engine::Engine& engine, const GameAssets& assets) {
    const ContentData& data = *assets.data;
    auto& referee = engine.CreateNode("GameManager").AddComponent<GameManager>();
    referee.animalTypes = data.animalTypes;
    referee.timeBeforeLifeLost = data.match.timeBeforeLifeLost;
    // The stored values until the player objects set both healths at the match's start.
    referee.playerOneHealth = data.match.startingHealth;
    referee.playerTwoHealth = data.match.startingHealth;
}

// Makes a plate for each player and gives its health label to HealthUI and its avatar to
// ProfilePictureManager. The returned group lets the end screens reach the whole HUD at once.
ui::CanvasGroup& GameScene::BuildHud(engine::Engine& engine) {
    engine::Node& node = engine.CreateNode("HUD");
    node.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay, kHudSortOrder);
    auto& group = node.AddComponent<ui::CanvasGroup>();
    // Nothing of the HUD takes pointers, so it never stands between the player and the board.
    auto picture = [&](engine::Node& parent, const char* name, Vector3 at, Vector2 size,
                       const std::string& sprite) -> ui::Image& {
        auto& image = Widgets::Image(engine, parent, name, at, size, sprite);
        image.raycastTarget = false;
        return image;
    };
    // Points to components that belong to the plate's nodes; it only carries them to the wiring
    // below.
    struct Plate {
        ui::Label* health;
        ui::Image* avatar;
    };
    auto plate = [&](const char* name, Vector3 at) -> Plate {
        engine::Node& back = Widgets::Node(engine, node, name, at, kPlate);
        picture(back, "Heart", kHeartOnPlate, kHeart, sprites::kHeart);
        ui::Label& health = Widgets::Text(engine, back, "Health", kHealthOnPlate, kHealth, "", 64);
        health.face = ui::Label::Face::Display;
        health.color = Widgets::kInk;
        // Each avatar inside its own frame object.
        engine::Node& frame =
            picture(back, "AvatarFrame", kAvatarOnPlate, kAvatarFrame, sprites::kAvatarFrame).node();
        // The avatar starts without a sprite, and the picture manager is given the image below.
        return {&health, &picture(frame, "Avatar", {}, kAvatar, "")};
    };
    auto& health = node.AddComponent<HealthUI>();
    // The overlay's units per world unit, as the camera shows the board.
    const float scale = ui::Canvas::kReferenceHeight / (2 * kCameraSize);
    const Plate own = plate("PlayerPlate", {0, (-kBaseFromCentre - kCameraY) * scale, 0});
    const Plate enemy = plate("EnemyPlate", {0, (kBaseFromCentre - kCameraY) * scale, 0});
    health.playerHealth = own.health;
    health.enemyHealth = enemy.health;
    auto& pictures = node.AddComponent<ProfilePictureManager>();
    pictures.myPFP = own.avatar;
    pictures.opponentPFP = enemy.avatar;
    return group;
}

// Both screens share one canvas, and the manager on it holds their groups and the HUD's.
void GameScene::BuildEndScreens(engine::Engine& engine, ui::CanvasGroup& hud) {
    engine::Node& canvas = engine.CreateNode("EndScreens");
    canvas.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay, kEndSortOrder);
    auto& end = canvas.AddComponent<EndScreenManager>();
    end.HUD = &hud;
    end.winScreen = &BuildEndScreen(engine, canvas, "WinScreen", "YOU WIN!");
    end.loseScreen = &BuildEndScreen(engine, canvas, "LoseScreen", "YOU LOSE!");
}

// Builds one full-screen result with a dimming backdrop, a heading and an empty countdown line,
// and returns the group through which it is faded.
ui::CanvasGroup& GameScene::BuildEndScreen(engine::Engine& engine, engine::Node& canvas,
                                           const char* name, const char* title) {
    engine::Node& node = engine.CreateNode(name, &canvas);
    node.AddComponent<ui::Rect>(kScreen);
    node.AddComponent<ui::Image>("", kEndBackdrop);
    auto& group = node.AddComponent<ui::CanvasGroup>();
    group.SetAlpha(0);  // the sequence fades it in
    engine::Node& heading = engine.CreateNode("Title", &node);
    heading.transform.localPosition = {0, 200, 0};
    heading.AddComponent<ui::Rect>(Vector2{900, 200});
    auto& words = heading.AddComponent<ui::Label>(title);
    words.fontSize = 130;
    words.face = ui::Label::Face::Display;
    // The countdown writes here, found by this name.
    engine::Node& countdown = engine.CreateNode("returntobase", &node);
    countdown.transform.localPosition = {0, -200, 0};
    countdown.AddComponent<ui::Rect>(Vector2{900, 120});
    countdown.AddComponent<ui::Label>().fontSize = 48;
    // Alpha 0 only hides the screen from view. Being inactive also keeps its full-screen image,
    // which still accepts pointers, from covering the board during the match.
    node.SetActive(false);
    return group;
}

// Builds the tutorial's overlay and hands its parts and authored values to TutorialPlayer. The
// nodes are made in each match scene, so they must neither show nor take input until the script
// acts.
void GameScene::BuildTutorial(engine::Engine& engine, const GameAssets& assets) {
    const ContentData& data = *assets.data;
    engine::Node& node = engine.CreateNode("Tutorial");
    node.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay, kTutorialSortOrder);
    auto& tutorial = node.AddComponent<TutorialPlayer>();
    auto& main = node.AddComponent<ui::CanvasGroup>();
    // Hidden and passing every pointer to the board until the script fades it in.
    main.SetAlpha(0);
    main.blocksRaycasts = false;
    main.interactable = false;
    tutorial.canvas = &main;
    // The strip behind the panels; the script shrinks it while the player acts.
    engine::Node& background = Widgets::Node(engine, node, "Background", kPanelAt, kPanelBackdrop);
    background.AddComponent<ui::Image>("", kPanelColour).raycastTarget = false;
    // The node already has a Rect from Widgets::Node, so it is fetched here and not added again.
    tutorial.background = background.Get<ui::Rect>();
    background.AddComponent<ui::CanvasGroup>();
    // Clear and passing pointers until the script raises it over the whole screen.
    engine::Node& cover = Widgets::Node(engine, node, "HandCover", {}, kScreen);
    // Fully transparent, yet left as a raycast target, unlike the background: once the group
    // blocks raycasts, the unseen cover can stop pointers.
    cover.AddComponent<ui::Image>("", Color{0, 0, 0, 0});
    auto& coverGroup = cover.AddComponent<ui::CanvasGroup>();
    coverGroup.blocksRaycasts = false;
    coverGroup.interactable = false;
    tutorial.handCover = &coverGroup;
    // Makes one panel for each authored text, in the data's order, so entry i of the script's list
    // is the node "c" + i. All panels lie in the same place, which is why each starts at alpha 0;
    // with no texts, the list stays empty.
    for (size_t i = 0; i < data.tutorial.firstTutorialCanvases.size(); ++i) {
        const std::string name = "c" + std::to_string(i);
        engine::Node& panel = Widgets::Node(engine, node, name.c_str(), kPanelAt, kPanel);
        auto& group = panel.AddComponent<ui::CanvasGroup>();
        group.SetAlpha(0);
        group.blocksRaycasts = false;
        group.interactable = false;
        Widgets::Text(engine, panel, "Text", {}, kPanelText, data.tutorial.firstTutorialCanvases[i].text, 48)
            .color = Widgets::kInk;
        tutorial.firstTutorialCanvases.emplace_back(group);
    }
    tutorial.capybara = data.tutorial.capybara;
    tutorial.sheep = data.tutorial.sheep;
    tutorial.enemySpawnPoints = data.tutorial.enemySpawnPoints;
    // This value comes from the match tuning, while the kinds and spawn points above come from the
    // tutorial data.
    tutorial.enemyHealth = data.match.tutorialEnemyHealth;
}
