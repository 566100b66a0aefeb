// content/UnitTemplates.h — the unit templates of every kind (and the chick), one per entry of
// units.json, each a networked object with its species behaviour.
#pragma once
#include <cstddef>

namespace engine {
class Engine;
class Node;
}  // namespace engine
class EntityBaseBehaviour;
struct GameAssets;
struct UnitTuning;

// A unit object: its root carries the network identity, the species behaviour, the flipping
// position synchroniser and the box trigger; its children are the skeleton, the hit-point bar
// with its number, and the two buff effects.
class UnitTemplates {
public:
    static void Register(engine::Engine& engine, const GameAssets& assets);

private:
    static void Build(engine::Node& root, const GameAssets& assets, const UnitTuning& units,
                      size_t templateIndex);
    // The species behaviour of a template, with the species' own numbers.
    static EntityBaseBehaviour& AddSpecies(engine::Node& root, const UnitTuning& units,
                                           size_t templateIndex, engine::Node& skeleton);
    // The shared fields of every unit and its display children.
    static void WireBase(EntityBaseBehaviour& unit, engine::Node& root, const GameAssets& assets,
                         const UnitTuning& units);
};
