// platform/net/TransformSnapshot.h — where an object stood at one moment of the host's clock.
#pragma once
#include "platform/engine/Math.h"

namespace net {

struct TransformSnapshot {
    double remoteTime = 0;  // network time on the host when it was taken
    Vector3 position;
    float rotation = 0;     // degrees about z
    Vector3 scale{1, 1, 1};
};

}  // namespace net
