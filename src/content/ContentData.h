// content/ContentData.h — one copy's authored data set: the kinds with their wired recipes, the
// dealt kinds, the skeleton assets and the tuning records.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/CodexFamily.h"
#include "content/MatchTuning.h"
#include "content/TutorialContent.h"
#include "content/UnitTuning.h"
#include "match/AnimalType.h"
#include "platform/engine/SkeletonData.h"

// Every copy of the game loads its own (ContentLoader::Load), so a level written into a kind of
// one copy is not seen by the other. The set outlives every holder of its kinds.
struct ContentData {
    // Index = entity id.
    std::vector<std::shared_ptr<AnimalType>> animalTypes;
    // The kinds the hand deals, in their order.
    std::vector<std::shared_ptr<AnimalType>> base_animal_types;
    std::map<std::string, engine::SkeletonDataPtr, std::less<>> skeletons;
    MatchTuning match;
    UnitTuning units;
    std::vector<CodexFamily> codex;
    TutorialContent tutorial;
    // The background music's tracks of each kind, by clip name (sounds.json "music").
    struct Music {
        std::vector<std::string> menu;
        std::vector<std::string> ambient;
        std::vector<std::string> action;
    } music;

    std::shared_ptr<AnimalType> FindKind(std::string_view name) const {
        for (const auto& kind : animalTypes)
            if (kind->name_animal == name) return kind;
        return nullptr;
    }
    engine::SkeletonDataPtr FindSkeleton(std::string_view name) const {
        const auto it = skeletons.find(name);
        return it == skeletons.end() ? nullptr : it->second;
    }
};
