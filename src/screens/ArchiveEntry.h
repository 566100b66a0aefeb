// screens/ArchiveEntry.h — one animal family of the codex: an authored asset shared by every
// element that opens it.
#pragma once
#include <string>
#include <vector>

#include "platform/engine/Ref.h"
#include "screens/AnimalEntry.h"

class ArchiveElementDisplay;

// The element templates are live nodes kept out of sight (active themselves, under an inactive
// holder), so the codex can read a template's family before it copies it into a slot.
struct ArchiveEntry {
    std::string name;  // the asset's name, for log lines
    std::vector<engine::Ref<ArchiveElementDisplay>> mergeStages;  // stages 0, 1, 2
    // Elements 0 to 2 are read; a null one, or one past the end, hides its slot.
    std::vector<engine::Ref<ArchiveElementDisplay>> recipe;
    std::vector<AnimalEntry> animalEntries;  // indexed by stage
};
