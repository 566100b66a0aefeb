// match/ObjectToPlace.h — the board preview of the unit a dragged card would become.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace engine {
class WorldSkeleton;
class WorldSprite;
}  // namespace engine

class ObjectToPlace : public engine::Component {
public:
    engine::Ref<engine::WorldSkeleton> skeletonAnimation;  // on a child: the kind's skeleton
    engine::Ref<engine::WorldSprite> sr;                   // on this node: the card's picture

    // The references, found first where they are missing (the preview is hidden until a drag
    // shows it, so the board may dress it before its first frame).
    engine::WorldSkeleton* Skeleton();
    engine::WorldSprite* Sprite();

protected:
    void OnStart() override;
};
