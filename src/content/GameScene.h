// content/GameScene.h — the match scene "Game": camera, board with its preview and both bases,
// the hand, the referee, the health labels, the heads-up display and the end screens.
#pragma once

namespace engine {
class Engine;
class Node;
}  // namespace engine
namespace ui {
class CanvasGroup;
}
struct GameAssets;

class GameScene {
public:
    static constexpr const char* kName = "Game";
    // Half the view's height: the board with its bases and the hand below fit a portrait screen.
    static constexpr float kCameraSize = 9.6f;  // the board with both bases and the hand below
    // 50 pixels a world unit at 960 pixels tall, so board points and screen points convert exactly.
    static constexpr float kCameraY = -2.0f;

    static void Register(engine::Engine& engine, const GameAssets& assets);

private:
    static void Build(engine::Engine& engine, const GameAssets& assets);
    static void BuildBoard(engine::Engine& engine, const GameAssets& assets);
    static void BuildReferee(engine::Engine& engine, const GameAssets& assets);
    // The heads-up display with both health labels; hands back its group for the end sequence.
    static ui::CanvasGroup& BuildHud(engine::Engine& engine);
    static void BuildEndScreens(engine::Engine& engine, ui::CanvasGroup& hud);
    static ui::CanvasGroup& BuildEndScreen(engine::Engine& engine, engine::Node& canvas,
                                           const char* name, const char* title);
    // The tutorial's script with its canvas and panels; it removes itself outside the tutorial.
    static void BuildTutorial(engine::Engine& engine, const GameAssets& assets);
};
