/*
 * Registers one template per entry of the unit tuning and builds a unit whenever that template's
 * builder runs. A build sets up the networked root and the skeleton, adds the behaviour of the
 * entry's species, then fills in the kind, the sounds and the hit-point display through the base
 * type the behaviours share. What differs between species is kept to AddSpecies, so a new species
 * needs a case there while the other steps stay as they are.
 */
#include "content/UnitTemplates.h"

#include "content/AssetIds.h"
#include "content/FacesItsWay.h"
#include "content/GameAssets.h"
#include "content/Sprites.h"
#include "platform/engine/BoxTrigger.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/WorldSkeleton.h"
#include "platform/engine/WorldSprite.h"
#include "platform/net/Identity.h"
#include "platform/ui/Label.h"
#include "units/Buff.h"
#include "units/BullBehaviour.h"
#include "units/CapybaraBehaviour.h"
#include "units/ChickenBehaviour.h"
#include "units/CowBehaviour.h"
#include "units/DragonBehaviour.h"
#include "units/EntityTransform.h"
#include "units/SheepBehaviour.h"

namespace {
// Shown before the first hit points arrive; the bull's label is meant to be overwritten at once.
constexpr const char* kHpPlaceholder = "99";
const Vector3 kHpBarOffset{0, 0.5f, -0.1f};
// Unit units (a unit stands at the cell's size, 1.5 world units): a small bar above the unit,
// its number in the bar's right part and about 0.3 world units tall.
const Vector3 kHpBarSize{0.7f, 0.26f, 1};
// Relative to the bar, so it adds to the bar's offset: the number ends up at x 0.09, y 0.5 and z
// -0.1 - 0.01 = -0.11. That keeps it at a different depth from the bar's picture at -0.1 and the
// effects at -0.05.
const Vector3 kHpTextOnBar{0.09f, 0, -0.01f};
constexpr float kHpFontSize = 2.2f;
const Vector3 kEffectOffset{0, 0, -0.05f};
}  // namespace

void UnitTemplates::Register(engine::Engine& engine, const GameAssets& assets) {
    const UnitTuning& units = assets.data->units;
    // The builder keeps the entry's index and looks the entry up again each time it runs, so the
    // template list must keep its order after registration.
    for (size_t i = 0; i < units.templates.size(); ++i) {
        const std::string& name = units.templates[i].name;
        // The builder holds the data set, so the template never outlives what it reads.
        engine.RegisterTemplate({name, AssetIds::Of(name), [assets, i](engine::Node& root) {
                                     Build(root, assets, assets.data->units, i);
                                 }});
    }
}

void UnitTemplates::Build(engine::Node& root, const GameAssets& assets, const UnitTuning& units,
                          size_t templateIndex) {
    const UnitTuning::Template& t = units.templates[templateIndex];
    root.transform.localScale = t.scale;
    // Must be the id Register gave this template; both are derived from the template's name.
    root.AddComponent<net::Identity>().assetId = AssetIds::Of(t.name);

    engine::Node& skeletonNode = root.world().CreateNode("Skeleton", &root);
    auto& skeleton = skeletonNode.AddComponent<engine::WorldSkeleton>();
    // The skeleton comes from the template, but the idle animation, offset and scale come from the
    // kind, so a template that shows another skeleton still uses its kind's values for those
    // three. Without a kind the skeleton node keeps its defaults.
    if (t.animalData) {
        skeleton.skeletonDataAsset = t.skeleton;
        skeleton.startingAnimation = t.animalData->AnimationIdleName();
        skeletonNode.transform.localPosition = t.animalData->SkeletonOffset();
        skeletonNode.transform.localScale = t.animalData->SkeletonScale();
    }

    root.AddComponent<FacesItsWay>().picture = &skeletonNode;
    // The skeleton node has to be ready by now, because bulls, chickens and cows store a pointer
    // to its WorldSkeleton.
    EntityBaseBehaviour& unit = AddSpecies(root, units, templateIndex, skeletonNode);
    unit.animalData = t.animalData;
    WireBase(unit, root, assets, units);

    // Units only move; rotation and scale are each copy's own visuals (the bull's jump).
    auto& sync = root.AddComponent<EntityTransform>();
    sync.syncRotation = false;
    sync.syncScale = false;
    root.AddComponent<engine::BoxTrigger>().size = units.unit.triggerSize;
}

EntityBaseBehaviour& UnitTemplates::AddSpecies(engine::Node& root, const UnitTuning& units,
                                               size_t templateIndex, engine::Node& skeleton) {
    const UnitTuning::Template& t = units.templates[templateIndex];
    auto* animated = skeleton.Get<engine::WorldSkeleton>();
    switch (t.species) {
        case UnitTuning::Species::Sheep: {
            auto& sheep = root.AddComponent<SheepBehaviour>();
            sheep.dragonTypes = t.dragonTypes;
            return sheep;
        }
        case UnitTuning::Species::Bull: {
            auto& bull = root.AddComponent<BullBehaviour>();
            bull.laneChangeInterval = units.bull.laneChangeInterval;
            bull.jumpTime = units.bull.jumpTime;
            bull.jumpAnimationName = units.bull.jumpAnimationName;
            bull.attackAnimationName = units.bull.attackAnimationName;
            bull.skeletonAnimation = animated;
            return bull;
        }
        case UnitTuning::Species::Chicken: {
            auto& chicken = root.AddComponent<ChickenBehaviour>();
            const UnitTuning::Chicken& c = units.chicken;
            chicken.timeToHatch = c.timeToHatch;
            // Of the chicken fields set here, only startEgg and NumChickenSpawn come from the
            // template. The others are shared, so changing one of them in the data changes the
            // egg, nest, bucket and chick templates together.
            chicken.startEgg = t.startEgg;
            chicken.chickenNoHatchTimerPrefab = c.chickenNoHatchTimerPrefab;
            chicken.attackAnimationName = c.attackAnimationName;
            chicken.hatchAnimationName = c.hatchAnimationName;
            chicken.nextChickenDelay = c.nextChickenDelay;
            chicken.NumChickenSpawn = t.NumChickenSpawn;
            chicken.chickenSpawnerInterval = c.chickenSpawnerInterval;
            chicken.bucketHealth = c.bucketHealth;
            chicken.idleAnimationName = c.idleAnimationName;
            chicken.skeletonAnimation = animated;
            return chicken;
        }
        case UnitTuning::Species::Cow: {
            auto& cow = root.AddComponent<CowBehaviour>();
            const UnitTuning::Cow& c = units.cow;
            cow.MilkGeneratorTimer = c.MilkGeneratorTimer;
            cow.milkPrefab = c.milkPrefab;
            // Every cow made gets records of its own; the units it buffs share them.
            for (const auto& record : c.applyBuffs) {
                auto buff = std::make_shared<Buff>();
                buff->buffName = record.buffName;
                buff->timeLeft = record.timeLeft;
                buff->buffValue = record.buffValue;
                cow.applyBuffs.push_back(std::move(buff));
            }
            cow.MilkSpawnCoordinate = c.MilkSpawnCoordinate;
            cow.milkSpawnAnimationName = c.milkSpawnAnimationName;
            cow.idleAnimationName = c.idleAnimationName;
            cow.skeletonAnimation = animated;
            return cow;
        }
        case UnitTuning::Species::Dragon: {
            auto& dragon = root.AddComponent<DragonBehaviour>();
            dragon.cottonBallOfSheeps = units.dragon.cottonBallOfSheeps;
            return dragon;
        }
        case UnitTuning::Species::Capybara:
            // Leads to the return below the switch. That return also catches a value outside the
            // listed species, so a behaviour comes back on every path.
            break;
    }
    return root.AddComponent<CapybaraBehaviour>();
}

void UnitTemplates::WireBase(EntityBaseBehaviour& unit, engine::Node& root,
                             const GameAssets& assets, const UnitTuning& units) {
    engine::World& world = root.world();
    unit.laneChangeSpeed = units.unit.laneChangeSpeed;
    // The data holds sound names, and assets turns them into clips here. UnitsFile::Read refuses
    // an empty fight list, so at least one name is passed on.
    unit.deploy_sfx = assets.Clip(units.unit.deploy_sfx);
    unit.fight_sfx = assets.Clips(units.unit.fight_sfx);

    // The bar's picture and its number are siblings, so the number keeps its own size.
    engine::Node& bar = world.CreateNode("HpBar", &root);
    bar.transform.localPosition = kHpBarOffset;
    engine::Node& picture = world.CreateNode("Bar", &bar);
    picture.transform.localScale = kHpBarSize;
    picture.AddComponent<engine::WorldSprite>().sprite = sprites::kHpBar;
    engine::Node& number = world.CreateNode("HpText", &bar);
    number.transform.localPosition = kHpTextOnBar;
    unit.hpText = &number.AddComponent<ui::Label>(kHpPlaceholder);
    unit.hpText->fontSize = kHpFontSize;
    // Picture and number are both children of this node, so switching it off hides the two
    // together, and hpBar is the one handle needed to show them again.
    bar.SetActive(false);
    unit.hpBar = &bar;

    // Builds one buff picture as a child of the unit's root, so that it moves with the unit, and
    // leaves it switched off. The reference handed back is kept in hpPS or speedPS, through which
    // the unit can reach the node later.
    auto effect = [&](const char* name, const char* sprite) {
        engine::Node& node = world.CreateNode(name, &root);
        node.transform.localPosition = kEffectOffset;
        node.AddComponent<engine::WorldSprite>().sprite = sprite;
        node.SetActive(false);
        return engine::Ref<engine::Node>(node);
    };
    unit.hpPS = effect("HpPS", sprites::kBuffHealth);
    unit.speedPS = effect("SpeedPS", sprites::kBuffSpeed);
}
