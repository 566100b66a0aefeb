// content/GameAssets.h — what the builders of one copy read: its own data set and the clips.
#pragma once
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "content/ContentData.h"
#include "platform/sound/SoundBank.h"
#include "platform/sound/SoundClip.h"

// The data set is per copy (a level written into a kind must stay in its copy); the clips never
// change once made, so two copies in one process may share one bank.
struct GameAssets {
    static constexpr const char* kSoundsFile = "sounds.json";  // the clips, in the data folder

    std::shared_ptr<ContentData> data;
    std::shared_ptr<const engine::SoundBank> sounds;

    // Loads the data files of `folder` (and its sounds.json unless a bank is given); a broken
    // file throws, naming the file and the field.
    static GameAssets Load(const std::filesystem::path& folder,
                           std::shared_ptr<const engine::SoundBank> sounds = nullptr);

    // Null when there is no bank or no clip of that name (the loader has checked every name the
    // data gives).
    engine::SoundClipPtr Clip(std::string_view name) const;
    std::vector<engine::SoundClipPtr> Clips(const std::vector<std::string>& names) const;
};
