/*
 * Registers a builder for the title scene, which puts the scene together at every load. The root
 * object is made first because the rest is tied to its transport manager: the art, the code field,
 * the codex and the cover are stored in its fields, and the buttons call its methods through
 * references, except the one that declines the tutorial. Parts that share the main canvas are
 * added in stacking order, and the cover has a canvas of its own above them. The root is activated
 * last.
 */
#include "content/TitleScene.h"

#include "audio/BgmScene.h"
#include "content/CodexPanel.h"
#include "content/GameAssets.h"
#include "content/Sprites.h"
#include "content/Widgets.h"
#include "lobby/TransportManager.h"
#include "match/TutorialManager.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Ref.h"
#include "platform/engine/WorldSprite.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Label.h"
#include "platform/ui/Mask.h"

namespace {
const Vector2 kScreen{ui::Canvas::kReferenceWidth, ui::Canvas::kReferenceHeight};
const Vector2 kButton{520, 130};
// The camera's default view is 10 world units tall: the animals stand below the buttons.
constexpr float kSideAnimalX = 2.0f;
constexpr float kSideAnimalY = -3.7f;
constexpr float kSideAnimalSize = 1.5f;
constexpr int kTitleSortOrder = 1;  // the title image above the controls it hides
// The view in world units on a 9:16 screen: 10 tall and 10 * 9 / 16 = 5.625 wide.
const Vector2 kBackdrop{10 * 9.0f / 16, 10};
constexpr float kBackdropScale = 0.7f;
// Where the cover's picture leaves room for the name and the hint.
const Vector3 kLogoAt{0, 300, 0};
const Vector3 kHintAt{0, -460, 0};
const Vector2 kFieldText{480, 110};
const Color kHintColour{0.45f, 0.42f, 0.36f, 1};
}  // namespace

void TitleScene::Register(engine::Engine& engine, const GameAssets& assets,
                          RootObject::AddTransport addTransport) {
    // The lambda keeps its own copies of assets and addTransport, since it runs at later loads,
    // when the caller's arguments may be gone.
    engine.RegisterScene(kName, [assets, addTransport](engine::Engine& e) {
        Build(e, assets, addTransport);
    });
}

void TitleScene::Build(engine::Engine& engine, const GameAssets& assets,
                       const RootObject::AddTransport& addTransport) {
    const RootObject::Parts root = RootObject::Build(engine, assets, addTransport);
    TransportManager& title = *root.transportManager;

    engine::Node& camera = engine.CreateNode("Main Camera");
    camera.transform.localPosition = {0, 0, -10};
    camera.AddComponent<engine::Camera>();
    BuildArt(engine, title);

    engine::Node& canvas = engine.CreateNode("TitleCanvas");
    canvas.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay);
    BuildControls(engine, canvas, title);
    // The offer goes under the codex: an open codex stands in front of it.
    BuildTutorialOffer(engine, canvas, title);
    ui::Image& archive = CodexPanel::Build(engine, canvas, *assets.data);
    title.archive = &archive;
    const engine::Ref<TransportManager> target(title);
    // The button is found by its node name, so this text must match the one used in CodexPanel.
    // Without a match the codex is still built, but no close action is attached.
    if (engine::Node* close = archive.node().FindChild("CloseButton"))
        close->Get<ui::Button>()->onClick.AddAuthored([target] {
            if (target) target->ToggleArchive(false);
        });

    // The title image covers everything until the first tap.
    engine::Node& cover = engine.CreateNode("TitleScreenCanvas");
    cover.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay, kTitleSortOrder);
    ui::Image& image = Widgets::Image(engine, cover, "TitleScreen", {}, kScreen, sprites::kTitle);
    // Its texts go with the image when the tap wipes it away.
    image.node().AddComponent<ui::Mask>();
    Widgets::Text(engine, image.node(), "Name", kLogoAt, {960, 200}, "PASTURE DUEL", 120).face =
        ui::Label::Face::Display;
    Widgets::Heading(engine, image.node(), kHintAt, {600, 110}, "Tap to start", 64).node().name = "Hint";
    image.node().AddComponent<ui::Button>().onClick.AddAuthored(target,
                                                                &TransportManager::HideTitleScreen);
    title.titleScreen = &image;

    engine.CreateNode("BgmScene").AddComponent<BgmScene>().bgm_type = AUDIO_BGM_TYPE::MENU;
    // Has to stay last: any earlier, the root would be activated while titleScreen, archive or
    // other fields of the manager set in this function were still missing.
    RootObject::Activate(engine, root);
}

void TitleScene::BuildArt(engine::Engine& engine, TransportManager& title) {
    // The leave animation grows the backdrop from 0.7 of its size; at that size its picture fills
    // the camera's view.
    engine::Node& background = engine.CreateNode("Background");
    background.transform.localScale = {kBackdropScale, kBackdropScale, kBackdropScale};
    engine::Node& picture = engine.CreateNode("Picture", &background);
    // A child's scale is multiplied by its parent's, so dividing by 0.7 cancels the parent: 5.625
    // / 0.7 is about 8.04, and 8.04 * 0.7 is 5.625 again; 10 / 0.7 is about 14.29. At a parent
    // scale of 1 the picture measures 8.04 by 14.29 and runs past the view's edges.
    picture.transform.localScale = {kBackdrop.x / kBackdropScale, kBackdrop.y / kBackdropScale, 1};
    picture.AddComponent<engine::WorldSprite>().sprite = sprites::kTitleBackground;
    title.background = &background;
    auto side = [&](const char* name, const char* sprite, float x) -> engine::WorldSprite& {
        engine::Node& node = engine.CreateNode(name);
        node.transform.localPosition = {x, kSideAnimalY, 0};
        node.transform.localScale = {kSideAnimalSize, kSideAnimalSize, 1};
        auto& art = node.AddComponent<engine::WorldSprite>();
        art.sprite = sprite;
        return art;
    };
    title.leftAnimal = &side("LeftAnimal", sprites::kTitleSheep, -kSideAnimalX);
    title.rightAnimal = &side("RightAnimal", sprites::kTitleBull, kSideAnimalX);
}

void TitleScene::BuildControls(engine::Engine& engine, engine::Node& canvas,
                               TransportManager& title) {
    const engine::Ref<TransportManager> target(title);
    Widgets::Button(engine, canvas, "CreateButton", {0, 100, 0}, kButton, "CREATE ROOM")
        .onClick.AddAuthored(target, &TransportManager::CreateGame);

    // Field and buttons are 130 tall. The field ends at -120 - 65 = -185 and JOIN ROOM begins at
    // -300 + 65 = -235, a gap of 50; the gaps to CREATE ROOM above and CODEX below are 90, so the
    // field and its button read as a pair.
    engine::Node& field = Widgets::Node(engine, canvas, "RoomCodeInput", {0, -120, 0}, kButton);
    field.AddComponent<ui::Image>(sprites::kInput);
    auto& input = field.AddComponent<ui::InputField>();
    input.characterLimit = kRoomCodeLength;
    input.upperCase = true;
    input.textComponent = &Widgets::Text(engine, field, "Text", {}, kFieldText, "", 64);
    input.textComponent->color = Widgets::kInk;
    // The hint sits in the field until a letter is typed.
    auto& hint = Widgets::Text(engine, field, "Placeholder", {}, kFieldText, "Room code", 48);
    hint.color = kHintColour;
    input.placeholder = &hint;
    title.joinDialogue = &input;

    Widgets::Button(engine, canvas, "JoinButton", {0, -300, 0}, kButton, "JOIN ROOM")
        .onClick.AddAuthored(target, &TransportManager::JoinGame);
    Widgets::Button(engine, canvas, "CodexButton", {0, -520, 0}, kButton, "CODEX")
        .onClick.AddAuthored([target] {
            if (target) target->ToggleArchive(true);
        });
}

void TitleScene::BuildTutorialOffer(engine::Engine& engine, engine::Node& canvas,
                                    TransportManager& title) {
    // Centred at 520 and 420 tall, the offer ends at 520 - 210 = 310, clear of CREATE ROOM's upper
    // edge at 100 + 65 = 165.
    engine::Node& offer = Widgets::Image(engine, canvas, "TutorialOffer", {0, 520, 0}, {900, 420},
                                         sprites::kPanel, Color{0.97f, 0.94f, 0.85f, 1})
                              .node();
    auto& manager = offer.AddComponent<TutorialManager>();
    Widgets::Heading(engine, offer, {0, 90, 0}, {780, 140}, "Play the tutorial?", 64);
    // The answers go to different objects: YES to the root object's transport manager, NO to the
    // tutorial manager on this panel.
    Widgets::Button(engine, offer, "AcceptButton", {-210, -100, 0}, {360, 120}, "YES")
        .onClick.AddAuthored(engine::Ref<TransportManager>(title), &TransportManager::StartTutorial);
    Widgets::Button(engine, offer, "DeclineButton", {210, -100, 0}, {360, 120}, "NO")
        .onClick.AddAuthored(engine::Ref<TutorialManager>(manager), &TutorialManager::CancelTutorial);
}
