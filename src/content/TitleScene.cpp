#include "content/TitleScene.h"

#include "audio/BgmScene.h"
#include "content/CodexPanel.h"
#include "content/GameAssets.h"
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

namespace {
const Vector2 kScreen{ui::Canvas::kReferenceWidth, ui::Canvas::kReferenceHeight};
const Vector2 kButton{520, 130};
constexpr float kSideAnimalX = 3.2f;
constexpr float kSideAnimalY = -2.5f;
constexpr int kTitleSortOrder = 1;  // the title image above the controls it hides
}  // namespace

void TitleScene::Register(engine::Engine& engine, const GameAssets& assets,
                          RootObject::AddTransport addTransport) {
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
    ui::Image& archive = CodexPanel::Build(engine, canvas, *assets.data);
    title.archive = &archive;
    const engine::Ref<TransportManager> target(title);
    if (engine::Node* close = archive.node().FindChild("CloseButton"))
        close->Get<ui::Button>()->onClick.AddAuthored([target] {
            if (target) target->ToggleArchive(false);
        });
    BuildTutorialOffer(engine, canvas, title);

    // The title image covers everything until the first tap.
    engine::Node& cover = engine.CreateNode("TitleScreenCanvas");
    cover.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay, kTitleSortOrder);
    ui::Image& image = Widgets::Image(engine, cover, "TitleScreen", {}, kScreen, "title");
    Widgets::Text(engine, image.node(), "Name", {0, 300, 0}, {1000, 200}, "PASTURE DUEL", 110);
    Widgets::Text(engine, image.node(), "Hint", {0, -500, 0}, {1000, 100}, "Tap to start", 56);
    image.node().AddComponent<ui::Button>().onClick.AddAuthored(target,
                                                                &TransportManager::HideTitleScreen);
    title.titleScreen = &image;

    engine.CreateNode("BgmScene").AddComponent<BgmScene>().bgm_type = AUDIO_BGM_TYPE::MENU;
    RootObject::Activate(engine, root);
}

void TitleScene::BuildArt(engine::Engine& engine, TransportManager& title) {
    engine::Node& background = engine.CreateNode("Background");
    background.AddComponent<engine::WorldSprite>().sprite = "title_background";
    title.background = &background;
    auto side = [&](const char* name, const char* sprite, float x) -> engine::WorldSprite& {
        engine::Node& node = engine.CreateNode(name);
        node.transform.localPosition = {x, kSideAnimalY, 0};
        auto& art = node.AddComponent<engine::WorldSprite>();
        art.sprite = sprite;
        return art;
    };
    title.leftAnimal = &side("LeftAnimal", "title_sheep", -kSideAnimalX);
    title.rightAnimal = &side("RightAnimal", "title_bull", kSideAnimalX);
}

void TitleScene::BuildControls(engine::Engine& engine, engine::Node& canvas,
                               TransportManager& title) {
    const engine::Ref<TransportManager> target(title);
    Widgets::Button(engine, canvas, "CreateButton", {0, 100, 0}, kButton, "CREATE ROOM")
        .onClick.AddAuthored(target, &TransportManager::CreateGame);

    engine::Node& field = Widgets::Node(engine, canvas, "RoomCodeInput", {0, -120, 0}, kButton);
    field.AddComponent<ui::Image>("input");
    auto& input = field.AddComponent<ui::InputField>();
    input.characterLimit = kRoomCodeLength;
    input.upperCase = true;
    input.textComponent = &Widgets::Text(engine, field, "Text", {}, kButton, "", 60);
    Widgets::Text(engine, field, "Placeholder", {0, 100, 0}, kButton, "Room code", 40);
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
    engine::Node& offer = Widgets::Image(engine, canvas, "TutorialOffer", {0, 520, 0}, {900, 420},
                                         "panel", Color{0.97f, 0.94f, 0.85f, 1})
                              .node();
    auto& manager = offer.AddComponent<TutorialManager>();
    Widgets::Text(engine, offer, "Question", {0, 100, 0}, {820, 140}, "Play the tutorial?", 56);
    Widgets::Button(engine, offer, "AcceptButton", {-210, -100, 0}, {360, 120}, "YES")
        .onClick.AddAuthored(engine::Ref<TransportManager>(title), &TransportManager::StartTutorial);
    Widgets::Button(engine, offer, "DeclineButton", {210, -100, 0}, {360, 120}, "NO")
        .onClick.AddAuthored(engine::Ref<TutorialManager>(manager), &TutorialManager::CancelTutorial);
}
