// content/ArtFiles.h — every sprite name the content shows, and the check that each has its
// picture: a name without one stops the program at start-up, naming the file and the name.
#pragma once
#include <filesystem>
#include <set>
#include <string>

#include "content/ContentData.h"

class ArtFiles {
public:
    static constexpr const char* kFolder = "art";

    // The builders' names, the kinds' icons and skeletons, the card frames and `extra` (names a
    // front end draws of its own accord).
    static std::set<std::string> Names(const ContentData& data, const std::set<std::string>& extra = {});
    // Throws ContentError for the first name without <folder>/<name>.svg.
    static void Check(const std::filesystem::path& folder, const std::set<std::string>& names);
    // The frame of a kind's card: "card_<family>".
    static std::string CardFrameOf(const ContentData& data, const AnimalType& kind);
};
