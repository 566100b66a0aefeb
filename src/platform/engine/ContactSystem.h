// platform/engine/ContactSystem.h — begin and end contacts of overlapping trigger shapes.
//
// Only started, enabled shapes on active nodes take part. Each frame the shapes are swept
// (sort and sweep along the axis the shapes spread most on, in bands across it), so hundreds of
// moving shapes cost little. A new overlapping pair reports OnContactBegin once, a pair that stops
// overlapping OnContactEnd once; pairs go in the order of their shapes' contact ids, and within a
// pair to the first shape's node, then the other's, each node's components in attach order. A shape
// that is disabled or deactivated ends its pairs with end events; a shape whose node is destroyed
// ends its pairs silently (its partner cannot be handed a shape that is gone), and a destroyed node
// takes no further contacts. Touching edges do not count as overlap.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/engine/Ref.h"
#include "platform/engine/Trigger.h"

namespace engine {

class Engine;

class ContactSystem {
public:
    explicit ContactSystem(Engine& engine) : engine_(engine) {}

    void Add(Trigger& trigger);
    void Step();
    size_t ShapeCount() const { return shapes_.size(); }
    size_t PairCount() const { return pairs_.size(); }

    static bool Overlap(const WorldShape& a, const WorldShape& b);

private:
    // Bounds along the sweep axis (min, max) and across it (lo, hi), with what the sweep compares,
    // so that it reads neither the owners nor, for unturned boxes, the world shapes.
    struct Bound {
        float min, max, lo, hi;
        uint32_t index;
        uint16_t band;  // the first band across the sweep axis that it reaches
        bool plainBox;  // an unturned box: its bounds are its shape
        const Node* node;
    };
    struct Shape {
        Ref<Trigger> trigger;
        uint32_t id;       // its contact id, still known once the trigger is gone
        uint32_t sweepAt;  // its place in the last step's sweep order, kNotSwept if none
    };
    static constexpr uint32_t kNotSwept = UINT32_MAX;
    // Indices into taking_, a < b; taking_ is in contact-id order, so a has the lower id.
    struct Found {
        uint32_t a, b;
    };

    void Deliver(Trigger& self, Trigger& other, bool begin);
    static bool Takes(const Trigger& t);
    // Sorts found_ by (a, b): two counting passes over the shapes that take part.
    void SortFound();
    Trigger* ShapeWithId(uint32_t id) const;

    Engine& engine_;
    std::vector<Shape> shapes_;  // in contact-id order
    std::vector<uint32_t> gone_;  // contact ids of the shapes gone since the last step, sorted
    // Ongoing pairs by key: the lower contact id in the high 32 bits, the other in the low ones.
    std::vector<uint64_t> pairs_;
    // Reused each step.
    std::vector<uint32_t> taking_;  // indices into shapes_ of the shapes that take part
    std::vector<WorldShape> worldShapes_;
    // Beside each world shape: what the sweep compares, so it never reaches into the triggers.
    struct Owner {
        const Node* node;
        uint32_t id;
    };
    std::vector<Owner> owners_;
    std::vector<uint32_t> lastSweep_;  // by place in the last sweep: index into taking_
    std::vector<Bound> bounds_;
    std::vector<std::vector<Bound>> bands_;  // per band across the sweep axis, in sweep order
    std::vector<Found> found_;
    std::vector<Found> sortScratch_;
    std::vector<uint32_t> sortCounts_;
    std::vector<uint64_t> next_;
    std::vector<std::pair<Trigger*, Trigger*>> ended_;
    std::vector<std::pair<Trigger*, Trigger*>> begun_;
    uint32_t nextId_ = 1;
};

}  // namespace engine
