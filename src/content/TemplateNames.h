// content/TemplateNames.h — the names of the templates the builders make for the data to refer to.
#pragma once
#include <string>
#include <vector>

// The builders register a template under each of these names in every copy; the loader refuses
// data that names any other (ContentLoader::Load's knownTemplates).
struct TemplateNames {
    static const std::vector<std::string>& Shipped() {
        static const std::vector<std::string> names = {
            "SheepUnit",
            "FlockOfSheepUnit",
            "CottonBallOfSheepsUnit",
            "WolfUnit",
            "BullUnit",
            "ChargingBullUnit",
            "StampedeBullUnit",
            "EggUnit",
            "NestUnit",
            "ChickenBucketUnit",
            "ChickUnit",
            "CowUnit",
            "DairyCowUnit",
            "SacredCowUnit",
            "CapybaraUnit",
            "CapybaraPairUnit",
            "CapybaraHotSpringUnit",
            "DragonlingUnit",
            "DragonUnit",
            "ElderDragonUnit",
            "Milk",
            "Smoke",
        };
        return names;
    }
};
