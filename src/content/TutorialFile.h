// content/TutorialFile.h — the tutorial's panel texts, test kinds and enemy points (tutorial.json).
#pragma once
#include <nlohmann/json.hpp>

struct ContentData;

class TutorialFile {
public:
    static constexpr const char* kName = "tutorial.json";
    static constexpr size_t kPanels = 7;  // c0 to c6
    static constexpr size_t kEnemies = 2;

    // Fills data.tutorial. Needs the kinds and the board.
    static void Read(const nlohmann::json& file, ContentData& data);
};
