/*
 * Looks up the preview's sprite and skeleton on first use and keeps them, so either can be asked
 * for before OnStart has run.
 */
#include "match/ObjectToPlace.h"

#include "platform/engine/Node.h"
#include "platform/engine/WorldSkeleton.h"
#include "platform/engine/WorldSprite.h"

void ObjectToPlace::OnStart() {
    Sprite();
    Skeleton();
}

engine::WorldSkeleton* ObjectToPlace::Skeleton() {
    if (!skeletonAnimation) {
        // Searches below the children, not on this node; the first child with a match wins, and
        // null comes back if there is none.
        for (engine::Node* child : node().transform.children())
            if (auto* found = child->FindInChildren<engine::WorldSkeleton>(true)) {
                skeletonAnimation = found;
                break;
            }
    }
    return skeletonAnimation.get();
}

engine::WorldSprite* ObjectToPlace::Sprite() {
    if (!sr) sr = node().Get<engine::WorldSprite>();
    return sr.get();
}
