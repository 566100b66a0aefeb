// platform/ui/Mask.h — clips what a UI node's children show to the node's own picture.
#pragma once
#include <memory>

#include "platform/engine/Component.h"

namespace ui {

// The children of a masked node are shown only inside its Rect, and only inside the part that its
// Image's fill amount shows: a panel wiped shut hides its contents with it, and a picture slid out
// of a window is cut at the window's edge. Pointers are not affected.
class Mask : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<Mask>(*this);
    }
};

}  // namespace ui
