/*
 * Turns the kinds' records into AnimalType objects in two passes. The first reads each record's
 * own fields and appends the kind, so that its index equals its entity id. The second resolves the
 * recipes by name, which lets a recipe refer to a kind listed later in the file.
 */
#include "content/AnimalsFile.h"

#include <set>

#include "content/ContentData.h"
#include "content/DataFields.h"
#include "content/KindRefs.h"

namespace {

void ReadKind(const DataFields& fields, int position, ContentData& data, AnimalType& kind) {
    kind.name_animal = fields.Text("name_animal");
    // From here on the fields carry the kind's name as a label, so a message can point at the kind
    // by name as well as by position.
    const DataFields named = fields.Labelled(kind.name_animal);
    kind.description_animal = named.Text("description_animal");
    kind.stationary = named.Bool("stationary");
    kind.hp_animal = named.IntAtLeast("hp_animal", 1);
    kind.speed_animal = named.Float("speed_animal");
    named.Array("recipes_animal");  // wired once every kind exists
    kind.sprite_icon_animal = named.Text("sprite_icon_animal");
    kind.entityID = named.Int("entityID");
    // The host finds a deployed kind by using its id as an index.
    if (kind.entityID != position)
        named.Fail("entityID", "is " + std::to_string(kind.entityID) +
                                   ", not the kind's position " + std::to_string(position));
    kind.prefabToSpawn = named.Text("prefabToSpawn");
    // An empty name is accepted: it leaves skeletonData null, and the animation check below is
    // then skipped too.
    const std::string skeleton = named.String("skeletonData");
    if (!skeleton.empty()) {
        kind.skeletonData = data.FindSkeleton(skeleton);
        if (!kind.skeletonData) named.Fail("skeletonData", "unknown skeleton \"" + skeleton + "\"");
    }
    kind.animationIdleName = named.String("animationIdleName");
    if (kind.skeletonData && !kind.skeletonData->Duration(kind.animationIdleName))
        named.Fail("animationIdleName", "skeleton \"" + skeleton + "\" has no animation \"" +
                                            kind.animationIdleName + "\"");
    kind.skeletonUIScale = named.Vec3("skeletonUIScale");
    kind.skeletonUIOffset = named.Vec3("skeletonUIOffset");
    kind.skeletonScale = named.Vec3("skeletonScale");
    kind.skeletonOffset = named.Vec3("skeletonOffset");
    kind.level = named.IntAtLeast("level", 1);
    // Keeps the level as the file gave it, since level itself can be overwritten while the game
    // runs.
    kind.authoredLevel = kind.level;
}

// Looks up partner and result among the kinds in data, so it must not run before the last kind has
// been appended.
void ReadRecipes(const DataFields& named, const ContentData& data, AnimalType& kind) {
    for (const DataFields& recipe : named.Objects("recipes_animal")) {
        Recipe r;
        r.partner_type = KindRefs::Require(recipe, "partner_type", data);
        r.result_type = KindRefs::Require(recipe, "result_type", data);
        kind.recipes_animal.push_back(std::move(r));
    }
}

}  // namespace

void AnimalsFile::Read(const nlohmann::json& file, ContentData& data) {
    const DataFields top(file, kName, "");
    const std::vector<DataFields> entries = top.Objects("animalTypes");
    std::set<std::string, std::less<>> names;
    for (size_t i = 0; i < entries.size(); ++i) {
        auto kind = std::make_shared<AnimalType>();
        ReadKind(entries[i], static_cast<int>(i), data, *kind);
        // Recipes, the codex and the tutorial name kinds; one name must mean one kind.
        if (!names.insert(kind->name_animal).second)
            entries[i].Fail("name_animal", "\"" + kind->name_animal + "\" names two kinds");
        data.animalTypes.push_back(std::move(kind));
    }
    // Ids are positions from 0, so id 15 needs at least 16 kinds; with 15 kinds the test reads 15
    // <= 15 and the list is reported as too short.
    if (static_cast<int>(data.animalTypes.size()) <= kTutorialEnemyId)
        top.Fail("animalTypes", "no kind at entity id " + std::to_string(kTutorialEnemyId) +
                                    " (the tutorial's enemy); " +
                                    std::to_string(data.animalTypes.size()) + " kinds listed");
    // The first pass appended one kind per entry, so the same index fits both lists. That holds
    // only if data.animalTypes was empty when Read began.
    for (size_t i = 0; i < entries.size(); ++i)
        ReadRecipes(entries[i].Labelled(data.animalTypes[i]->name_animal), data,
                    *data.animalTypes[i]);
}
