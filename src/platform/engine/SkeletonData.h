// platform/engine/SkeletonData.h — a skeleton asset: its named animations and their lengths.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace engine {

struct SkeletonData {
    std::string name;
    std::map<std::string, float, std::less<>> animations;  // name -> seconds

    std::optional<float> Duration(std::string_view animation) const {
        auto it = animations.find(animation);
        if (it == animations.end()) return std::nullopt;
        return it->second;
    }
};

using SkeletonDataPtr = std::shared_ptr<const SkeletonData>;

}  // namespace engine
