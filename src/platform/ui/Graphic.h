// platform/ui/Graphic.h — what every drawn UI piece has: a colour and the pointer-target flag.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace ui {

// A graphic takes pointers over its node's Rect while `raycastTarget` is set; its colour's alpha
// (and any canvas group's) never changes that.
class Graphic : public engine::Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;

protected:
    Graphic() = default;
    explicit Graphic(bool raycastTarget_) : raycastTarget(raycastTarget_) {}
};

}  // namespace ui
