// platform/engine/Template.h — a named builder of an object hierarchy, registered at start-up.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class Node;

struct Template {
    std::string name;
    // Non-zero for templates the networking library may create on the other copy; the same
    // template has the same id in every copy.
    uint32_t assetId = 0;
    // Fills the root node (already named after the template) with components and children.
    // OnCreate of what it adds runs only once the whole hierarchy exists.
    std::function<void(Node& root)> build;
};

}  // namespace engine
