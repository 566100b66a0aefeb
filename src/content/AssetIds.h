// content/AssetIds.h — the network asset id of each networked template, the same in every copy
// and every build.
#pragma once
#include <cstdint>
#include <string_view>

class AssetIds {
public:
    // The 32-bit FNV-1a hash of the template's name: stable without a table to keep in step, and
    // never 0 (0 marks a template that is not networked).
    static constexpr uint32_t Of(std::string_view templateName) {
        uint32_t hash = 2166136261u;
        for (const char c : templateName) {
            hash ^= static_cast<uint8_t>(c);
            hash *= 16777619u;
        }
        return hash == 0 ? 1 : hash;
    }
};
