// content/EffectTemplates.h — the two objects the board makes besides units: the milk pick-up a
// cow lays (networked) and the smoke shown where a unit died or reached a base (local).
#pragma once

namespace engine {
class Engine;
class Node;
}  // namespace engine
struct GameAssets;

class EffectTemplates {
public:
    static void Register(engine::Engine& engine, const GameAssets& assets);

private:
    static void BuildMilk(engine::Node& root, const GameAssets& assets);
    static void BuildSmoke(engine::Node& root, const GameAssets& assets);
};
