// platform/engine/Prefs.h — stored integer and float settings by key, in one JSON file per user.
#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Log.h"

namespace engine {

// Without a path the settings live in memory only (tests). With one, every write is saved at
// once and atomically: a temporary file in the same folder, flushed to disk, renamed over the old.
// A file that cannot be read (nested deeper than 64 levels included) is set aside as "<name>.bad"
// (with one warning) before the next write makes a new one; until then the defaults hold.
// Opening removes temporary files that saves cut short left behind.
class Prefs {
public:
    explicit Prefs(Log& log) : log_(log) {}

    // $XDG_CONFIG_HOME/pasture-duel/settings.json, else $HOME/.config/pasture-duel/settings.json.
    static std::filesystem::path DefaultPath();
    // Reads the file now (a missing or bad one gives the defaults and a warning).
    void Open(std::filesystem::path path);
    const std::optional<std::filesystem::path>& path() const { return path_; }

    // A value of the other type reads as absent.
    int GetInt(std::string_view key, int fallback = 0) const;
    float GetFloat(std::string_view key, float fallback = 0) const;
    bool HasKey(std::string_view key) const;
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void DeleteKey(std::string_view key);

private:
    void RemoveLeftovers();
    void Load();
    void Save();

    Log& log_;
    std::optional<std::filesystem::path> path_;
    nlohmann::json values_ = nlohmann::json::object();
    bool setAsidePending_ = false;  // the file on disk is bad: rename it before writing a new one
};

}  // namespace engine
