// content/LobbyScene.h — the scene "Lobby": the networked lobby object (room code, ready button,
// ready states, the opponent's panel) and the networked avatar object with its arrows.
#pragma once

namespace engine {
class Engine;
class Node;
}  // namespace engine
struct GameAssets;

class LobbyScene {
public:
    static constexpr const char* kName = "Lobby";

    static void Register(engine::Engine& engine, const GameAssets& assets);

private:
    static void Build(engine::Engine& engine, const GameAssets& assets);
    // Hands back the opponent's panel, where the avatar object shows the opponent's picture.
    static engine::Node& BuildLobby(engine::Engine& engine, engine::Node& canvas,
                                    const GameAssets& assets);
    static void BuildAvatars(engine::Engine& engine, engine::Node& canvas, engine::Node& opponent);
};
