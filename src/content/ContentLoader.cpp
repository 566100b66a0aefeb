/*
 * Builds a new ContentData from the JSON files of one folder and then checks the names that refer
 * from one file to another. Load passes the same object through the readers in order of
 * dependency, and the template and sound checks come last because they compare records from
 * several files. A name these checks cannot resolve throws a ContentError that gives the file and
 * field where the name is used, so the caller gets no half-checked data set.
 */
#include "content/ContentLoader.h"

#include <algorithm>
#include <set>

#include "content/AnimalsFile.h"
#include "content/CodexFile.h"
#include "content/ContentError.h"
#include "content/DataFields.h"
#include "content/MatchFile.h"
#include "content/TutorialFile.h"
#include "content/UnitsFile.h"

std::shared_ptr<ContentData> ContentLoader::Load(const std::filesystem::path& folder,
                                                 std::span<const std::string> knownTemplates) {
    auto data = std::make_shared<ContentData>();
    // Each file's readers name only what earlier files have built: skeletons, then kinds, then
    // what refers to kinds, then what needs the board.
    const auto units = DataFields::ReadFile(folder, UnitsFile::kName);
    // The units file is parsed once and read in two steps: the kinds look up their skeletons by
    // name, while the rest of the file waits until the kinds exist.
    UnitsFile::ReadSkeletons(units, *data);
    AnimalsFile::Read(DataFields::ReadFile(folder, AnimalsFile::kName), *data);
    UnitsFile::Read(units, *data);
    MatchFile::Read(DataFields::ReadFile(folder, MatchFile::kName), *data);
    CodexFile::Read(DataFields::ReadFile(folder, CodexFile::kName), *data);
    TutorialFile::Read(DataFields::ReadFile(folder, TutorialFile::kName), *data);
    CheckTemplates(*data, knownTemplates);
    ReadSounds(*data, folder);
    return data;
}

// A kind's template must be known and also have a record in the units file, while the units file's
// own templates, the milk and the poof need only be known. Kinds are checked first, so an unknown
// template used by both is reported against the kind.
void ContentLoader::CheckTemplates(const ContentData& data, std::span<const std::string> known) {
    const auto isKnown = [&](const std::string& name) {
        return std::find(known.begin(), known.end(), name) != known.end();
    };
    const auto unknown = [](const std::string& name) {
        return "template \"" + name + "\" is not a known template";
    };
    for (size_t i = 0; i < data.animalTypes.size(); ++i) {
        const AnimalType& kind = *data.animalTypes[i];
        // Spells the path with position and name, for example "animalTypes[3]
        // (Bull).prefabToSpawn", to match the form of the other content errors.
        const std::string field =
            "animalTypes[" + std::to_string(i) + "] (" + kind.name_animal + ").prefabToSpawn";
        if (!isKnown(kind.prefabToSpawn))
            throw ContentError(AnimalsFile::kName, field, unknown(kind.prefabToSpawn));
        // The builder of a kind's unit takes its species and numbers from units.json.
        if (!data.units.FindTemplate(kind.prefabToSpawn))
            throw ContentError(
                AnimalsFile::kName, field,
                "template \"" + kind.prefabToSpawn + "\" is not listed in " + UnitsFile::kName);
    }
    const UnitTuning& units = data.units;
    for (size_t i = 0; i < units.templates.size(); ++i)
        if (!isKnown(units.templates[i].name))
            throw ContentError(
                UnitsFile::kName,
                "templates[" + std::to_string(i) + "] (" + units.templates[i].name + ").name",
                unknown(units.templates[i].name));
    if (!isKnown(units.cow.milkPrefab))
        throw ContentError(UnitsFile::kName, "cow.milkPrefab", unknown(units.cow.milkPrefab));
    if (!isKnown(units.smoke.poofGO))
        throw ContentError(UnitsFile::kName, "smoke.poofGO", unknown(units.smoke.poofGO));
}

// Gathers the listed clip names first, then requires each sound named by the unit and match
// records and by the music lists to be among them. It reads data.units and data.match, so both
// must be filled before this runs.
void ContentLoader::ReadSounds(ContentData& data, const std::filesystem::path& folder) {
    const auto sounds = DataFields::ReadFile(folder, kSounds);
    const DataFields top(sounds, kSounds, "");
    std::set<std::string, std::less<>> clips;
    for (const DataFields& clip : top.Objects("clips"))
        clips.insert(clip.Text("name"));
    // The file and field passed in are those that use the sound, not the clip list, so the message
    // leads to the reference that does not resolve.
    const auto require = [&](const char* file, const std::string& field, const std::string& name) {
        if (!clips.contains(name))
            throw ContentError(file, field, "no sound \"" + name + "\" in " + kSounds);
    };
    const UnitTuning::Unit& unit = data.units.unit;
    require(UnitsFile::kName, "unit.deploy_sfx", unit.deploy_sfx);
    // The index goes into the path, so the third fight sound is reported as "unit.fight_sfx[2]".
    // An empty list passes.
    for (size_t i = 0; i < unit.fight_sfx.size(); ++i)
        require(UnitsFile::kName, "unit.fight_sfx[" + std::to_string(i) + "]", unit.fight_sfx[i]);
    const MatchTuning& match = data.match;
    require(MatchFile::kName, "hand.merge_sfx", match.hand.merge_sfx);
    require(MatchFile::kName, "hand.error_sfx", match.hand.error_sfx);
    require(MatchFile::kName, "win_audioclip", match.win_audioclip);
    require(MatchFile::kName, "lose_audioclip", match.lose_audioclip);

    const DataFields music = top.Object("music");
    // Unlike the fight sounds, a kind of music with no track is reported as a failure. Each track
    // must also be a listed clip, and a bad one is reported with its index in the list.
    const auto tracks = [&](const char* kind) {
        std::vector<std::string> names = music.Texts(kind);
        if (names.empty()) music.Fail(kind, "has no track");
        for (size_t i = 0; i < names.size(); ++i)
            require(kSounds, music.PathOf(kind) + "[" + std::to_string(i) + "]", names[i]);
        return names;
    };
    data.music.menu = tracks("menu");
    data.music.ambient = tracks("ambient");
    data.music.action = tracks("action");
}

std::filesystem::path ContentLoader::DefaultFolder() {
    // The build names the source tree; __FILE__ may be relative under a compiler cache.
    return std::filesystem::path(PD_SOURCE_DIR) / "data";
}
