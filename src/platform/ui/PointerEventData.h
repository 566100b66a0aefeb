// platform/ui/PointerEventData.h — what a pointer event tells its handler.
#pragma once
#include "platform/engine/Math.h"
#include "platform/engine/Node.h"
#include "platform/engine/Ref.h"

namespace ui {

struct PointerEventData {
    Vector2 position;                                 // screen pixels, origin at the bottom left
    Vector2 pressPosition;                            // where the press began
    Vector2 delta;                                    // since the previous pointer event
    engine::Ref<engine::Node> pointerCurrentRaycast;  // topmost target under the pointer now
    engine::Ref<engine::Node> pointerPress;           // the node that took the press
    engine::Ref<engine::Node> pointerDrag;  // the dragged object (its drag handler's node)
    bool dragging = false;
};

}  // namespace ui
