// content/MatchFile.h — board, hand, health and bases of a match (match.json).
#pragma once
#include <nlohmann/json.hpp>

struct ContentData;

class MatchFile {
public:
    static constexpr const char* kName = "match.json";

    // Fills data.match and data.base_animal_types. Needs the kinds.
    static void Read(const nlohmann::json& file, ContentData& data);
};
