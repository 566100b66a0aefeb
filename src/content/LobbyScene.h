// content/LobbyScene.h — the scene "Lobby", plain for now: where a match returns to.
#pragma once

namespace engine {
class Engine;
}

class LobbyScene {
public:
    static constexpr const char* kName = "Lobby";

    static void Register(engine::Engine& engine);

private:
    static void Build(engine::Engine& engine);
};
