// match/AnimalType.h — one kind of animal: its card and board display, its fighting numbers, its
// unit template, its merge rules and its current merge level.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "match/Recipe.h"
#include "platform/engine/Math.h"
#include "platform/engine/SkeletonData.h"

namespace engine {
struct Template;
}

// Kinds are authored data, loaded once per copy of the game and held by std::shared_ptr: every
// holder of a kind (kind list, hand, cards, unit templates, units) sees one object, so a level
// written through one holder is seen by all of them. The only other kind objects are the private
// copies that the "Cotton Ball of Sheeps" merge makes (a copy keeps the entity id it came from).
//
// The fields are public because the loader authors them; game code reads them through the
// properties and writes only through AddHealth, AddLevel and ResetLevel.
class AnimalType {
public:
    std::string name_animal;
    std::string description_animal;
    bool stationary = false;             // chooses the card's stat icon only (defence when set)
    int32_t hp_animal = 0;               // card number, a unit's starting hit points
    float speed_animal = 0;              // board units per second; 0 or less holds its cell
    std::vector<Recipe> recipes_animal;  // this kind as the target; the first match wins
    std::string sprite_icon_animal;      // card picture when there is no skeleton
    int32_t entityID = 0;                // position in the copy's kind list
    // The unit template by name. Templates are registered per copy by the builders, possibly after
    // the kinds are loaded, so the name is resolved in the running copy when asked (PrefabToSpawn).
    std::string prefabToSpawn;
    engine::SkeletonDataPtr skeletonData;  // null: card and preview show the sprite
    std::string animationIdleName;         // looped by the card's and the preview's skeleton
    Vector3 skeletonUIScale;
    Vector3 skeletonUIOffset;
    Vector3 skeletonScale;  // times the board's cell size in the preview
    Vector3 skeletonOffset;
    int32_t level = 1;  // the kind's current merge level, sent with every deploy
    int32_t authoredLevel = 1;  // as loaded; the host checks a joining copy's levels against it

    const std::string& Name() const { return name_animal; }
    const std::string& Description() const { return description_animal; }
    bool Stationary() const { return stationary; }
    int32_t Health() const { return hp_animal; }
    float Speed() const { return speed_animal; }
    const std::vector<Recipe>& Recipes() const { return recipes_animal; }
    const std::string& Icon() const { return sprite_icon_animal; }
    int32_t EntityID() const { return entityID; }
    // The unit template registered under prefabToSpawn in the running copy; null when none is.
    const engine::Template* PrefabToSpawn() const;
    int32_t Level() const { return level; }
    const engine::SkeletonDataPtr& SkeletonData() const { return skeletonData; }
    Vector3 SkeletonScale() const { return skeletonScale; }
    Vector3 SkeletonOffset() const { return skeletonOffset; }
    const std::string& AnimationIdleName() const { return animationIdleName; }
    Vector3 SkeletonUIScale() const { return skeletonUIScale; }
    Vector3 SkeletonUIOffset() const { return skeletonUIOffset; }

    // True when this kind (the target) has a recipe whose partner has partner_try's entity id;
    // result then receives that recipe's result kind, else it is emptied. Only entity ids take
    // part, so a private copy merges exactly like the kind it was copied from.
    bool CanMergeWith(const AnimalType& partner_try, std::shared_ptr<AnimalType>& result) const;
    void AddHealth(int hp) { hp_animal += hp; }
    void AddLevel(int Level) { level += Level; }
    void ResetLevel() { level = 1; }
};
