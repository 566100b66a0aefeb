// platform/ui/Canvas.h — the root of a UI hierarchy and how screen points reach it.
#pragma once
#include <memory>
#include <optional>
#include <tuple>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace ui {

enum class CanvasKind {
    // Menus, panels, popups: units of a 1080 x 1920 portrait reference screen, origin at the
    // screen's centre, scaled to fit the real screen; the canvas node's own transform is ignored.
    Overlay,
    // Drawn through the main camera in world units (the hand, whose dragged card stands at a board
    // position): the canvas node is placed in the world like any node.
    Board,
};

class Canvas : public engine::Component {
public:
    static constexpr float kReferenceWidth = 1080;
    static constexpr float kReferenceHeight = 1920;

    Canvas() = default;
    explicit Canvas(CanvasKind kind_, int sortOrder_ = 0) : kind(kind_), sortOrder(sortOrder_) {}

    CanvasKind kind = CanvasKind::Overlay;
    // Higher draws above and takes pointers first, among canvases of the same kind and scene.
    int sortOrder = 0;

    // Kept across scenes: the persistent overlay draws and takes pointers above the scenes'.
    bool IsPersistent() const;

    // A screen point in the canvas node's space (reference units, or its local world units); none
    // for a board canvas without a main camera.
    std::optional<Vector3> ScreenToCanvas(Vector2 screen) const;
    std::optional<Vector2> CanvasToScreen(Vector3 point) const;
    // Screen pixels per reference unit of an overlay.
    float OverlayScale() const;

    // Canvases that take pointers first compare greater: overlays above boards, the persistent
    // scene above the others, then sort order, then the later created.
    std::tuple<bool, bool, int, unsigned long long> PointerOrder() const;

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<Canvas>(*this);
    }

protected:
    void OnCreate() override;
};

}  // namespace ui
