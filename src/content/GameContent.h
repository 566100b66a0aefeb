// content/GameContent.h — everything authored that one copy of the game registers at start-up:
// its templates and its scenes.
#pragma once
#include "content/RootObject.h"

namespace engine {
class Engine;
}
struct GameAssets;

class GameContent {
public:
    // Registers the unit, milk, smoke and player templates and the scenes "Title", "Lobby" and
    // "Game" in the copy; every load of "Title" builds a root object over addTransport.
    // Networked templates carry the same asset id in every copy.
    static void Register(engine::Engine& engine, const GameAssets& assets,
                         const RootObject::AddTransport& addTransport);
};
