// platform/ui/CanvasGroup.h — alpha, interactability and pointer blocking for a whole subtree.
#pragma once
#include <memory>

#include "platform/engine/Component.h"

namespace engine {
class Node;
}

namespace ui {

// Every setting applies to the group's node and everything below it, combined with the groups
// above: alphas multiply; one non-interactable or non-blocking group decides for the subtree.
class CanvasGroup : public engine::Component {
public:
    float alpha() const { return alpha_; }
    void SetAlpha(float alpha);  // clamped to [0, 1]

    // Controls (buttons, sliders, toggles, input fields) below respond only while set.
    bool interactable = true;
    // Graphics below take pointers only while set; clear lets pointers pass to what lies beneath.
    bool blocksRaycasts = true;

    static float EffectiveAlpha(const engine::Node& node);
    static bool AllowsInteraction(const engine::Node& node);
    static bool AllowsRaycasts(const engine::Node& node);

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<CanvasGroup>(*this);
    }

private:
    float alpha_ = 1;
};

}  // namespace ui
