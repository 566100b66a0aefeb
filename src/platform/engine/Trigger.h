// platform/engine/Trigger.h — a 2D trigger shape on a node; overlapping shapes report contacts to
// every component of both nodes (see ContactSystem).
#pragma once
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {

// The shape in world space for one contact step.
struct WorldShape {
    enum class Kind { Box, Circle } kind = Kind::Box;
    Vector2 centre;
    Vector2 half;                                  // box: half extents along its own axes
    float radius = 0;                              // circle
    float rotation = 0;                            // box: degrees
    float minX = 0, maxX = 0, minY = 0, maxY = 0;  // bounds
};

class Trigger : public Component {
public:
    Vector2 offset;  // from the node's origin, in its local units

    // Assigned when the shape first joins the contact step; orders contact pairs.
    uint32_t contactId() const { return contactId_; }
    virtual WorldShape Shape() const = 0;

protected:
    void OnCreate() override;

private:
    friend class ContactSystem;
    uint32_t contactId_ = 0;
};

}  // namespace engine
