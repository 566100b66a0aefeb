// content/Sprites.h — the sprite names the builders use; each is a picture data/art/<name>.svg.
#pragma once

namespace sprites {
inline constexpr const char* kButton = "button";
inline constexpr const char* kInput = "input";
inline constexpr const char* kPanel = "panel";
inline constexpr const char* kPopup = "popup";
inline constexpr const char* kArchive = "archive";
inline constexpr const char* kLoading = "loading";
inline constexpr const char* kSlider = "slider";
inline constexpr const char* kToggle = "toggle";
inline constexpr const char* kArrowUp = "arrow_up";
inline constexpr const char* kTitle = "title";
inline constexpr const char* kTitleBackground = "title_background";
inline constexpr const char* kTitleSheep = "title_sheep";
inline constexpr const char* kTitleBull = "title_bull";
inline constexpr const char* kBoard = "board";
inline constexpr const char* kMilk = "milk";
inline constexpr const char* kHpBar = "hp_bar";
inline constexpr const char* kBuffHealth = "buff_health";
inline constexpr const char* kBuffSpeed = "buff_speed";
inline constexpr const char* kSlot = "slot";
inline constexpr const char* kAttack = "attack";
inline constexpr const char* kDefence = "defence";
inline constexpr const char* kLevelBadge = "level_badge";
inline constexpr const char* kHeart = "heart";
inline constexpr const char* kAvatarFrame = "avatar_frame";
// Position in the list = the avatar id both copies exchange.
inline constexpr const char* kAvatars[] = {"avatar_sheep", "avatar_bull",     "avatar_chicken",
                                           "avatar_cow",   "avatar_capybara", "avatar_dragon"};
// A card's frame is "card_" + its kind's codex family ("card_wolf" for a kind of none).
inline constexpr const char* kCardPrefix = "card_";
inline constexpr const char* kNoFamily = "wolf";
}  // namespace sprites
