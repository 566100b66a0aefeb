// content/AnimalsFile.h — the kinds of animal (animals.json).
#pragma once
#include <nlohmann/json.hpp>

struct ContentData;

class AnimalsFile {
public:
    static constexpr const char* kName = "animals.json";
    // The tutorial's scripted enemy; the kind list must reach it.
    static constexpr int kTutorialEnemyId = 15;

    // Fills data.animalTypes, recipes wired to the kind objects. Needs data.skeletons.
    static void Read(const nlohmann::json& file, ContentData& data);
};
