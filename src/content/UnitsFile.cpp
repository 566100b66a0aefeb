/*
 * Turns units.json into the tuning data that unit templates are built from, and refuses entries
 * that do not fit together. It works in two passes: ReadSkeletons fills data.skeletons, and Read
 * fills data.units, looking up skeletons and kinds that must be loaded by then. The helpers each
 * read one sort of entry and stop at the first problem through Fail, which the code relies on not
 * to return. Checks that span several entries come in Read, next to or after the template loop.
 */
#include "content/UnitsFile.h"

#include <set>

#include "content/ContentData.h"
#include "content/DataFields.h"
#include "content/KindRefs.h"

namespace {

using Species = UnitTuning::Species;

Species ReadSpecies(const DataFields& fields) {
    static const std::pair<const char*, Species> kNames[] = {
        {"sheep", Species::Sheep}, {"bull", Species::Bull},     {"chicken", Species::Chicken},
        {"cow", Species::Cow},     {"dragon", Species::Dragon}, {"capybara", Species::Capybara},
    };
    const std::string name = fields.Text("species");
    for (const auto& [text, species] : kNames)
        if (name == text) return species;
    // Reached only when no name matched, and nothing is returned after it because Fail does not
    // come back. The comparison is exact: "sheep" is read, "Sheep" fails.
    fields.Fail("species", "unknown species \"" + name + "\"");
}

Vector2 ReadTriggerSize(const DataFields& fields) {
    const Vector2 size = fields.Vec2("triggerSize");
    // Written as a negated test so that a NaN, which fails every comparison, is refused along with
    // zero and negative sides.
    if (!(size.x > 0 && size.y > 0)) fields.Fail("triggerSize", "both sides must be above 0");
    return size;
}

UnitTuning::Template ReadTemplate(const DataFields& fields, const ContentData& data) {
    UnitTuning::Template t;
    t.name = fields.Text("name");
    const DataFields named = fields.Labelled(t.name);
    t.species = ReadSpecies(named);
    // Comes before the skeleton and walking steps because both read through the kind.
    t.animalData = KindRefs::Require(named, "animalData", data);
    if (named.Has("scale")) t.scale = named.Vec3("scale");
    t.skeleton = t.animalData->skeletonData;
    if (named.Has("skeleton")) {
        const std::string skeleton = named.Text("skeleton");
        // A null result fails at once, so a misspelt name cannot silently leave the template
        // without a skeleton.
        t.skeleton = data.FindSkeleton(skeleton);
        if (!t.skeleton) named.Fail("skeleton", "unknown skeleton \"" + skeleton + "\"");
    }
    // The host's spawn marks a cell covered only for kinds that do not walk; the species' own
    // rules expect their kind to agree.
    const bool walks = t.animalData->speed_animal > 0;
    // A speed of 0 counts as standing and anything above it as walking: a cow whose kind has speed
    // 0.5 is refused, one with 0 passes. Sheep, bulls and dragons are not checked either way.
    if ((t.species == Species::Cow || t.species == Species::Capybara) && walks)
        named.Fail("animalData", "kind \"" + t.animalData->name_animal +
                                     "\" walks, but this species holds its cell");
    // Egg templates are held to this as well, since the chick carries an egg's kind.
    if (t.species == Species::Chicken && !walks)
        named.Fail("animalData",
                   "kind \"" + t.animalData->name_animal + "\" does not walk, but its chicks must");
    // The list is optional, and a sheep without it keeps an empty one. For other species the field
    // is not looked at.
    if (t.species == Species::Sheep && named.Has("dragonTypes"))
        t.dragonTypes = KindRefs::RequireList(named, "dragonTypes", data);
    if (t.species == Species::Chicken) {
        t.startEgg = named.Bool("startEgg");
        // An egg has to hatch something: with startEgg set, 0 is refused and 1 is the least. A
        // chick may have 0.
        t.NumChickenSpawn = named.IntAtLeast("NumChickenSpawn", t.startEgg ? 1 : 0);
    }
    return t;
}

UnitTuning::BuffRecord ReadBuff(const DataFields& fields) {
    UnitTuning::BuffRecord buff;
    buff.buffName = fields.Text("buffName");
    if (buff.buffName != "H" && buff.buffName != "S")
        fields.Fail("buffName", "must be \"H\" or \"S\", is \"" + buff.buffName + "\"");
    buff.timeLeft = fields.Positive("timeLeft");
    buff.buffValue = fields.Float("buffValue");
    return buff;
}

// Every animation a species plays must be one of the skeleton its kind shows.
void RequireAnimations(const DataFields& section, const UnitTuning::Template& t,
                       std::initializer_list<std::pair<const char*, const std::string*>> names) {
    const auto& skeleton = t.skeleton;
    if (!skeleton) return;
    // The animation names belong to a section that several templates share, so the failure is
    // reported on that section's field, and the message adds which template's skeleton lacks the
    // animation.
    for (const auto& [field, name] : names)
        if (!skeleton->Duration(*name))
            section.Fail(field, "skeleton \"" + skeleton->name + "\" of template \"" + t.name +
                                    "\" has no animation \"" + *name + "\"");
}

}  // namespace

void UnitsFile::ReadSkeletons(const nlohmann::json& file, ContentData& data) {
    const DataFields top(file, kName, "");
    for (const DataFields& entry : top.Objects("skeletons")) {
        auto skeleton = std::make_shared<engine::SkeletonData>();
        skeleton->name = entry.Text("name");
        const DataFields named = entry.Labelled(skeleton->name);
        const DataFields animations = named.Object("animations");
        // Each key is an animation's name and its value the duration, which must be above 0.
        // RequireAnimations later looks animations up by these names.
        for (const std::string& animation : animations.Keys())
            skeleton->animations[animation] = animations.Positive(animation);
        if (skeleton->animations.empty()) named.Fail("animations", "no animations");
        // Tested before the insertion, because emplace leaves an existing entry alone and the
        // second skeleton would be dropped without a message.
        if (data.skeletons.contains(skeleton->name))
            entry.Fail("name", "\"" + skeleton->name + "\" names two skeletons");
        data.skeletons.emplace(skeleton->name, std::move(skeleton));
    }
}

// Appends to the buff and template lists, so data.units must start out empty. The set of names
// used to find duplicates is new on each call and knows nothing of templates already in the list.
void UnitsFile::Read(const nlohmann::json& file, ContentData& data) {
    const DataFields top(file, kName, "");
    UnitTuning& units = data.units;

    const DataFields unit = top.Object("unit");
    units.unit.laneChangeSpeed = unit.Positive("laneChangeSpeed");
    units.unit.triggerSize = ReadTriggerSize(unit);
    units.unit.deploy_sfx = unit.Text("deploy_sfx");
    units.unit.fight_sfx = unit.Texts("fight_sfx");
    if (units.unit.fight_sfx.empty()) unit.Fail("fight_sfx", "needs at least one sound");

    const DataFields bull = top.Object("bull");
    units.bull.laneChangeInterval = bull.Positive("laneChangeInterval");
    units.bull.jumpTime = bull.Positive("jumpTime");
    units.bull.jumpAnimationName = bull.Text("jumpAnimationName");
    units.bull.attackAnimationName = bull.Text("attackAnimationName");

    const DataFields chicken = top.Object("chicken");
    units.chicken.timeToHatch = chicken.Positive("timeToHatch");
    units.chicken.nextChickenDelay = chicken.Positive("nextChickenDelay");
    units.chicken.chickenSpawnerInterval = chicken.Positive("chickenSpawnerInterval");
    units.chicken.bucketHealth = chicken.IntAtLeast("bucketHealth", 1);
    units.chicken.chickenNoHatchTimerPrefab = chicken.Text("chickenNoHatchTimerPrefab");
    units.chicken.attackAnimationName = chicken.Text("attackAnimationName");
    units.chicken.hatchAnimationName = chicken.Text("hatchAnimationName");
    units.chicken.idleAnimationName = chicken.Text("idleAnimationName");

    const DataFields cow = top.Object("cow");
    units.cow.MilkGeneratorTimer = cow.Positive("MilkGeneratorTimer");
    units.cow.milkPrefab = cow.Text("milkPrefab");
    for (const DataFields& buff : cow.Objects("applyBuffs"))
        units.cow.applyBuffs.push_back(ReadBuff(buff));
    units.cow.MilkSpawnCoordinate = cow.Cells("MilkSpawnCoordinate");
    units.cow.milkSpawnAnimationName = cow.Text("milkSpawnAnimationName");
    units.cow.idleAnimationName = cow.Text("idleAnimationName");

    const DataFields dragon = top.Object("dragon");
    units.dragon.cottonBallOfSheeps = KindRefs::Require(dragon, "cottonBallOfSheeps", data);

    units.milk.triggerSize = ReadTriggerSize(top.Object("milk"));

    const DataFields smoke = top.Object("smoke");
    units.smoke.poofGO = smoke.Text("poofGO");
    units.smoke.skeletonData = smoke.Text("skeletonData");
    units.smoke.animationPoofName = smoke.Text("animationPoofName");
    // The smoke has no entry in the template list, so its skeleton and animation are checked here
    // and not by RequireAnimations. The null test must come first, as Duration is called through
    // the pointer.
    const auto smokeSkeleton = data.FindSkeleton(units.smoke.skeletonData);
    if (!smokeSkeleton)
        smoke.Fail("skeletonData", "unknown skeleton \"" + units.smoke.skeletonData + "\"");
    if (!smokeSkeleton->Duration(units.smoke.animationPoofName))
        smoke.Fail("animationPoofName", "skeleton \"" + smokeSkeleton->name +
                                            "\" has no animation \"" +
                                            units.smoke.animationPoofName + "\"");

    std::set<std::string, std::less<>> names;
    for (const DataFields& entry : top.Objects("templates")) {
        UnitTuning::Template t = ReadTemplate(entry, data);
        if (!names.insert(t.name).second)
            entry.Fail("name", "\"" + t.name + "\" names two templates");
        if (t.species == Species::Bull)
            RequireAnimations(bull, t,
                              {{"jumpAnimationName", &units.bull.jumpAnimationName},
                               {"attackAnimationName", &units.bull.attackAnimationName}});
        // The names are shared but the skeletons are not, so each template is checked by itself.
        // If the chick's own skeleton lacks the hatch animation, the load fails even when every
        // egg's skeleton has it.
        if (t.species == Species::Chicken)
            RequireAnimations(chicken, t,
                              {{"attackAnimationName", &units.chicken.attackAnimationName},
                               {"hatchAnimationName", &units.chicken.hatchAnimationName},
                               {"idleAnimationName", &units.chicken.idleAnimationName}});
        if (t.species == Species::Cow)
            RequireAnimations(cow, t,
                              {{"milkSpawnAnimationName", &units.cow.milkSpawnAnimationName},
                               {"idleAnimationName", &units.cow.idleAnimationName}});
        units.templates.push_back(std::move(t));
    }

    // The name was read before the list, so it can be checked only now that every template is in;
    // the chick may stand anywhere among them. Naming a sheep, or a chicken template with startEgg
    // set, fails just as an unknown name does.
    const auto* chick = units.FindTemplate(units.chicken.chickenNoHatchTimerPrefab);
    if (!chick || chick->species != Species::Chicken || chick->startEgg)
        chicken.Fail("chickenNoHatchTimerPrefab",
                     "\"" + units.chicken.chickenNoHatchTimerPrefab +
                         "\" is not a chicken template with startEgg clear");
}
