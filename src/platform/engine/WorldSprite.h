// platform/engine/WorldSprite.h — a sprite drawn in the world at its node, with a colour.
#pragma once
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {

class WorldSprite : public Component {
public:
    std::string sprite;  // name of the picture; empty draws nothing
    Color color;         // not clamped: a fade may take alpha below 0
    int sortingOrder = 0;
    bool flipX = false;

    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<WorldSprite>(*this);
    }
};

}  // namespace engine
