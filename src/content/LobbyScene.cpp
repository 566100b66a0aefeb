#include "content/LobbyScene.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Label.h"
#include "platform/ui/Rect.h"

void LobbyScene::Register(engine::Engine& engine) {
    engine.RegisterScene(kName, [](engine::Engine& e) { Build(e); });
}

void LobbyScene::Build(engine::Engine& engine) {
    engine::Node& camera = engine.CreateNode("Main Camera");
    camera.transform.localPosition = {0, 0, -10};
    camera.AddComponent<engine::Camera>();
    engine::Node& canvas = engine.CreateNode("LobbyCanvas");
    canvas.AddComponent<ui::Canvas>(ui::CanvasKind::Overlay);
    engine::Node& title = engine.CreateNode("Title", &canvas);
    title.AddComponent<ui::Rect>(Vector2{900, 200});
    title.AddComponent<ui::Label>("Lobby");
}
