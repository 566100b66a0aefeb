// content/ContentLoader.h — reads and checks the authored data files of one copy of the game.
#pragma once
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "content/ContentData.h"

// Reads animals.json, units.json, match.json, codex.json and tutorial.json from a data folder, and
// the clip names of sounds.json, which the sounds named by the content must be among.
// Every fault stops the load with a ContentError naming the file and the field (and the kind),
// so a broken file never starts a match. Each call builds new kind objects: two copies of the
// game in one process load twice and never share a kind.
class ContentLoader {
public:
    // knownTemplates: the names of the templates the builders register. Every template that the
    // data names (unit templates, the chick, milk and smoke) must be among them.
    static std::shared_ptr<ContentData> Load(const std::filesystem::path& folder,
                                             std::span<const std::string> knownTemplates);

    // The data/ folder of the source tree this program was built from.
    static std::filesystem::path DefaultFolder();

private:
    static constexpr const char* kSounds = "sounds.json";

    static void CheckTemplates(const ContentData& data, std::span<const std::string> known);
    // Checks every sound the content names, and reads the music's track lists.
    static void ReadSounds(ContentData& data, const std::filesystem::path& folder);
};
