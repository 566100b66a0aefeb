// content/PlayerTemplate.h — the player object every connection gets, in the lobby and in the
// match: a networked object with the room player's ready flag and the match's PlayerController.
#pragma once

namespace engine {
class Engine;
class Node;
}  // namespace engine
struct GameAssets;

class PlayerTemplate {
public:
    static constexpr const char* kName = "Player";

    static void Register(engine::Engine& engine, const GameAssets& assets);

private:
    static void Build(engine::Node& root, const GameAssets& assets);
};
