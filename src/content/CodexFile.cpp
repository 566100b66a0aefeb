/*
 * Reads the codex one family at a time and appends each after its lists have been checked. Stages
 * and recipe become pointers to kinds that are already loaded, so this runs after the kinds' file.
 */
#include "content/CodexFile.h"

#include "content/ContentData.h"
#include "content/DataFields.h"
#include "content/KindRefs.h"

void CodexFile::Read(const nlohmann::json& file, ContentData& data) {
    const DataFields top(file, kName, "");
    for (const DataFields& entry : top.Objects("entries")) {
        CodexFamily family;
        family.family = entry.Text("family");
        const DataFields named = entry.Labelled(family.family);
        family.mergeStages = KindRefs::RequireList(named, "mergeStages", data);
        // The count must be exact: the codex panel takes the first stage without testing for an
        // empty list, and the texts below belong to stages by position.
        if (family.mergeStages.size() != kStages)
            named.Fail("mergeStages", "needs " + std::to_string(kStages) + " stages");
        family.recipe = KindRefs::RequireList(named, "recipe", data);
        // The recipe view has three slots; more would never show.
        if (family.recipe.size() > kRecipeSlots)
            named.Fail("recipe", "at most " + std::to_string(kRecipeSlots) + " elements");
        for (const DataFields& texts : named.Objects("animalEntries"))
            family.animalEntries.push_back({texts.Text("description"), texts.Text("effect")});
        // Text i describes stage i, so a shorter list would leave a stage without words.
        if (family.animalEntries.size() != kStages)
            named.Fail("animalEntries",
                       "needs one entry per stage (" + std::to_string(kStages) + ")");
        data.codex.push_back(std::move(family));
    }
}
