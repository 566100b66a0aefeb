/*
 * Pairs one copy's newly loaded data with a sound bank, either the caller's or one read from the
 * same folder, and looks clips up by name.
 */
#include "content/GameAssets.h"

#include "content/ContentLoader.h"
#include "content/TemplateNames.h"

GameAssets GameAssets::Load(const std::filesystem::path& folder,
                            std::shared_ptr<const engine::SoundBank> sounds) {
    GameAssets assets;
    assets.data = ContentLoader::Load(folder, TemplateNames::Shipped());
    assets.sounds = sounds ? std::move(sounds)
                           : std::make_shared<const engine::SoundBank>(
                                 engine::SoundBank::Load(folder / kSoundsFile));
    return assets;
}

engine::SoundClipPtr GameAssets::Clip(std::string_view name) const {
    return sounds ? sounds->Find(name) : nullptr;
}

std::vector<engine::SoundClipPtr> GameAssets::Clips(const std::vector<std::string>& names) const {
    std::vector<engine::SoundClipPtr> clips;
    // Names without a clip are skipped, so the result may be shorter than `names` and indexes may
    // not match.
    for (const auto& name : names)
        if (auto clip = Clip(name)) clips.push_back(std::move(clip));
    return clips;
}
