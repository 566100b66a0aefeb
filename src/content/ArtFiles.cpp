/*
 * Collects the sprite names that need a picture and looks for the file of each in the art folder.
 * Names gathers them in a set, so a name shared by several kinds is checked once, and Check walks
 * that set in sorted order.
 */
#include "content/ArtFiles.h"

#include "content/ContentError.h"
#include "content/Sprites.h"
#include "match/AnimalType.h"

std::set<std::string> ArtFiles::Names(const ContentData& data, const std::set<std::string>& extra) {
    using namespace sprites;
    std::set<std::string> names{kButton,   kInput,    kPanel,      kPopup,  kArchive,
                                kLoading,  kSlider,   kToggle,     kArrowUp, kTitle,
                                kTitleBackground, kTitleSheep, kTitleBull, kBoard, kMilk,
                                kHpBar,    kBuffHealth, kBuffSpeed, kSlot,     kAttack,     kDefence, kLevelBadge,
                                kHeart,    kAvatarFrame};
    names.insert(std::begin(kAvatars), std::end(kAvatars));
    names.insert(extra.begin(), extra.end());
    for (const auto& kind : data.animalTypes) {
        names.insert(kind->Icon());
        names.insert(CardFrameOf(data, *kind));
    }
    // A skeleton's name counts as a sprite name as well, so each skeleton needs an SVG under its
    // own name.
    for (const auto& [name, skeleton] : data.skeletons) names.insert(name);
    return names;
}

void ArtFiles::Check(const std::filesystem::path& folder, const std::set<std::string>& names) {
    for (const std::string& name : names) {
        const std::filesystem::path file = folder / (name + ".svg");
        if (!std::filesystem::is_regular_file(file))
            throw ContentError(file.string(), name, "no picture for the sprite \"" + name + "\"");
    }
}

// Compares names in codex order, so the first family with the kind among its stages wins. A kind
// that is only a recipe ingredient, or is in no family, gets the kNoFamily frame.
std::string ArtFiles::CardFrameOf(const ContentData& data, const AnimalType& kind) {
    for (const CodexFamily& family : data.codex)
        for (const auto& stage : family.mergeStages)
            if (stage->Name() == kind.Name()) return sprites::kCardPrefix + family.family;
    return std::string(sprites::kCardPrefix) + sprites::kNoFamily;
}
