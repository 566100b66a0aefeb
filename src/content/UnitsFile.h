// content/UnitsFile.h — skeleton assets and species tuning of the unit templates (units.json).
#pragma once
#include <nlohmann/json.hpp>

struct ContentData;

class UnitsFile {
public:
    static constexpr const char* kName = "units.json";

    // Fills data.skeletons; the kinds name them, so this comes first.
    static void ReadSkeletons(const nlohmann::json& file, ContentData& data);
    // Fills data.units. Needs the kinds.
    static void Read(const nlohmann::json& file, ContentData& data);
};
