// content/GameContent.h — everything authored that one copy of the game registers at start-up:
// its templates and its scenes.
#pragma once

namespace engine {
class Engine;
}
struct GameAssets;

class GameContent {
public:
    // Registers the unit, milk, smoke and player templates and the scenes "Lobby" and "Game" in
    // the copy. Networked templates carry the same asset id in every copy.
    static void Register(engine::Engine& engine, const GameAssets& assets);
};
