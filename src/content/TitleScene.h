// content/TitleScene.h — the scene "Title": a new root object on every load, the title art, the
// room controls, the codex, the tutorial offer and the menu music.
#pragma once
#include "content/RootObject.h"

namespace engine {
class Engine;
class Node;
}  // namespace engine
class TransportManager;
struct GameAssets;

class TitleScene {
public:
    static constexpr const char* kName = "Title";
    static constexpr int kRoomCodeLength = 5;

    // Each load puts the copy's transport on its new root object through addTransport.
    static void Register(engine::Engine& engine, const GameAssets& assets,
                         RootObject::AddTransport addTransport);

private:
    static void Build(engine::Engine& engine, const GameAssets& assets,
                      const RootObject::AddTransport& addTransport);
    static void BuildArt(engine::Engine& engine, TransportManager& title);
    static void BuildControls(engine::Engine& engine, engine::Node& canvas, TransportManager& title);
    static void BuildTutorialOffer(engine::Engine& engine, engine::Node& canvas,
                                   TransportManager& title);
};
