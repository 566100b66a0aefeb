// content/CodexFile.h — the codex's families, stages and texts (codex.json).
#pragma once
#include <nlohmann/json.hpp>

struct ContentData;

class CodexFile {
public:
    static constexpr const char* kName = "codex.json";
    static constexpr size_t kStages = 3;
    static constexpr size_t kRecipeSlots = 3;

    // Fills data.codex. Needs the kinds.
    static void Read(const nlohmann::json& file, ContentData& data);
};
