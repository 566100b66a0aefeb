#include "content/EffectTemplates.h"

#include "content/AssetIds.h"
#include "content/GameAssets.h"
#include "content/Sprites.h"
#include "platform/engine/BoxTrigger.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/WorldSkeleton.h"
#include "platform/engine/WorldSprite.h"
#include "platform/net/Identity.h"
#include "units/Consumeable.h"
#include "units/EntityTransform.h"

void EffectTemplates::Register(engine::Engine& engine, const GameAssets& assets) {
    const UnitTuning& units = assets.data->units;
    const std::string& milk = units.cow.milkPrefab;
    engine.RegisterTemplate(
        {milk, AssetIds::Of(milk), [assets](engine::Node& root) { BuildMilk(root, assets); }});
    // Each copy makes its own smoke from a client call, so it is not networked.
    engine.RegisterTemplate(
        {units.smoke.poofGO, 0, [assets](engine::Node& root) { BuildSmoke(root, assets); }});
}

void EffectTemplates::BuildMilk(engine::Node& root, const GameAssets& assets) {
    const ContentData& data = *assets.data;
    // Sized to the cell like a unit, so its trigger meets units as theirs meet each other.
    const float cell = data.match.board.gridSize;
    root.transform.localScale = {cell, cell, 1};
    root.AddComponent<net::Identity>().assetId = AssetIds::Of(data.units.cow.milkPrefab);
    root.AddComponent<Consumeable>();
    // Position only: the swing is each copy's own, and the joining copy must see the milk beside
    // its cow, flipped like the units.
    auto& sync = root.AddComponent<EntityTransform>();
    sync.syncRotation = false;
    sync.syncScale = false;
    root.AddComponent<engine::BoxTrigger>().size = data.units.milk.triggerSize;
    root.AddComponent<engine::WorldSprite>().sprite = sprites::kMilk;
}

void EffectTemplates::BuildSmoke(engine::Node& root, const GameAssets& assets) {
    const UnitTuning::Smoke& smoke = assets.data->units.smoke;
    auto& skeleton = root.AddComponent<engine::WorldSkeleton>();
    skeleton.skeletonDataAsset = assets.data->FindSkeleton(smoke.skeletonData);
    // The smoke plays its animation once when it is made; nothing loops before that.
    skeleton.startingAnimation.clear();
}
