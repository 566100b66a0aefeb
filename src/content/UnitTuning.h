// content/UnitTuning.h — the numbers and names the unit templates are built from (units.json).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/SkeletonData.h"

class AnimalType;

struct UnitTuning {
    enum class Species { Sheep, Bull, Chicken, Cow, Dragon, Capybara };

    // Shared by every unit template.
    struct Unit {
        float laneChangeSpeed = 0;  // lane-change progress per second
        Vector2 triggerSize;        // box trigger in template units; scaled with the unit
        std::string deploy_sfx;     // sound names
        std::vector<std::string> fight_sfx;
    };
    struct Bull {
        float laneChangeInterval = 0;
        float jumpTime = 0;
        std::string jumpAnimationName;
        std::string attackAnimationName;
    };
    // Shared by the egg, nest, bucket and chick templates.
    struct Chicken {
        float timeToHatch = 0;
        float nextChickenDelay = 0;
        float chickenSpawnerInterval = 0;
        int32_t bucketHealth = 0;
        std::string chickenNoHatchTimerPrefab;  // the chick template
        std::string attackAnimationName;
        std::string hatchAnimationName;
        std::string idleAnimationName;
    };
    // One of a cow's buffs; each cow builds its own records from these.
    struct BuffRecord {
        std::string buffName;  // "H" hit points, "S" speed
        float timeLeft = 0;    // 99999 or more never runs out
        float buffValue = 0;
    };
    struct Cow {
        float MilkGeneratorTimer = 0;
        std::string milkPrefab;
        std::vector<BuffRecord> applyBuffs;
        std::vector<Vector2Int> MilkSpawnCoordinate;  // (columns, rows towards the enemy)
        std::string milkSpawnAnimationName;
        std::string idleAnimationName;
    };
    struct Dragon {
        std::shared_ptr<AnimalType> cottonBallOfSheeps;
    };
    struct Milk {
        std::string name;  // template name
        Vector2 triggerSize;
    };
    // The death and base-reach effect.
    struct Smoke {
        std::string poofGO;  // template name
        std::string skeletonData;
        std::string animationPoofName;
    };
    // One unit template: which species it carries and the kind it names.
    struct Template {
        std::string name;
        Species species = Species::Sheep;
        std::shared_ptr<AnimalType> animalData;
        // What the unit shows: its kind's skeleton, unless the template names another (the chick
        // shows a chick, not the egg whose kind it carries).
        engine::SkeletonDataPtr skeleton;
        Vector3 scale = Vector3::one();
        std::vector<std::shared_ptr<AnimalType>> dragonTypes;  // sheep only; usually empty
        bool startEgg = false;        // chicken only: set on eggs, clear on the chick
        int32_t NumChickenSpawn = 0;  // chicken only: chicks of one hatching
    };

    Unit unit;
    Bull bull;
    Chicken chicken;
    Cow cow;
    Dragon dragon;
    Milk milk;
    Smoke smoke;
    std::vector<Template> templates;

    const Template* FindTemplate(std::string_view name) const {
        for (const auto& t : templates)
            if (t.name == name) return &t;
        return nullptr;
    }
};
