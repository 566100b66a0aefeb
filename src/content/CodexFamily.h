// content/CodexFamily.h — one family page of the codex (codex.json).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "screens/AnimalEntry.h"

class AnimalType;

struct CodexFamily {
    std::string family;                                    // "sheep", "bull", ...
    std::vector<std::shared_ptr<AnimalType>> mergeStages;  // three, stage 0 first
    std::vector<std::shared_ptr<AnimalType>> recipe;       // at most three
    std::vector<AnimalEntry> animalEntries;                // one per stage, in a player's words
};
