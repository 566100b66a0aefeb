/*
 * Works out what the canvas groups on a node and its ancestors mean for that node. Each query
 * walks up to the root anew and caches nothing, so a changed setting or parent counts from the
 * next call.
 */
#include "platform/ui/CanvasGroup.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Node.h"

namespace ui {

namespace {
// Starts at the node itself and visits every enabled group, also several on one node; a disabled
// group counts as absent.
template <typename F>
void ForEachGroup(const engine::Node& node, F&& visit) {
    for (const engine::Node* at = &node; at; at = at->transform.parent())
        for (CanvasGroup* g : at->GetAll<CanvasGroup>())
            if (g->enabled) visit(*g);
}
}  // namespace

void CanvasGroup::SetAlpha(float alpha) {
    // std::clamp would let NaN through, and it would then spoil every product below this group.
    if (std::isnan(alpha)) return;
    alpha_ = std::clamp(alpha, 0.0f, 1.0f);
}

float CanvasGroup::EffectiveAlpha(const engine::Node& node) {
    float alpha = 1;
    // Two groups at 0.5 give 0.25; with no group the result stays 1.
    ForEachGroup(node, [&](const CanvasGroup& g) { alpha *= g.alpha_; });
    return alpha;
}

bool CanvasGroup::AllowsInteraction(const engine::Node& node) {
    bool allowed = true;
    // Once false, the result stays false whatever the groups higher up say.
    ForEachGroup(node, [&](const CanvasGroup& g) { allowed = allowed && g.interactable; });
    return allowed;
}

bool CanvasGroup::AllowsRaycasts(const engine::Node& node) {
    bool allowed = true;
    ForEachGroup(node, [&](const CanvasGroup& g) { allowed = allowed && g.blocksRaycasts; });
    return allowed;
}

}  // namespace ui
