/*
 * Finds which trigger shapes overlap in each step and reports the differences from the step before
 * as begin and end contacts. A step drops dead shapes, collects those that take part, sorts their
 * bounds along one axis, tests candidates in bands across it, and merges the sorted result with
 * the ongoing pairs. Contact ids rise as shapes are added, and both the lookups and the merge rely
 * on that order. The sweep order is kept between steps to make the next sort cheap.
 */
#include "platform/engine/ContactSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"

namespace engine {

namespace {
float Dot(Vector2 a, Vector2 b) {
    return a.x * b.x + a.y * b.y;
}

// Separating-axis test of two turned boxes.
bool BoxesOverlap(const WorldShape& a, const WorldShape& b) {
    const Vector2 axes[4] = {RotateZ(Vector2{1, 0}, a.rotation), RotateZ(Vector2{0, 1}, a.rotation),
                             RotateZ(Vector2{1, 0}, b.rotation), RotateZ(Vector2{0, 1}, b.rotation)};
    // Two boxes are apart exactly when some edge direction of either separates them. On each axis
    // the centre distance is compared with the sum of both projected half sizes; equality counts
    // as apart, so touching boxes do not overlap.
    const Vector2 d = b.centre - a.centre;
    for (const Vector2& axis : axes) {
        const float ra =
            a.half.x * std::fabs(Dot(axes[0], axis)) + a.half.y * std::fabs(Dot(axes[1], axis));
        const float rb =
            b.half.x * std::fabs(Dot(axes[2], axis)) + b.half.y * std::fabs(Dot(axes[3], axis));
        if (std::fabs(Dot(d, axis)) >= ra + rb) return false;
    }
    return true;
}

bool CircleBoxOverlap(const WorldShape& circle, const WorldShape& box) {
    // In the box's own frame the nearest box point is a plain clamp. With halves of 1, a circle at
    // local (3, 0) has its nearest point at (1, 0), so a radius of 2 only touches and gives false.
    // A centre inside the box gives distance 0.
    const Vector2 local = RotateZ(circle.centre - box.centre, -box.rotation);
    const Vector2 nearest{std::clamp(local.x, -box.half.x, box.half.x),
                          std::clamp(local.y, -box.half.y, box.half.y)};
    const Vector2 d = local - nearest;
    return Dot(d, d) < circle.radius * circle.radius;
}
}  // namespace

bool ContactSystem::Overlap(const WorldShape& a, const WorldShape& b) {
    // A cheap rejection by bounds, and for two unturned boxes already the whole answer.
    if (!(a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY)) return false;
    using K = WorldShape::Kind;
    if (a.kind == K::Box && b.kind == K::Box)
        return (a.rotation == 0 && b.rotation == 0) || BoxesOverlap(a, b);
    if (a.kind == K::Circle && b.kind == K::Circle) {
        const Vector2 d = a.centre - b.centre;
        const float r = a.radius + b.radius;
        return Dot(d, d) < r * r;
    }
    return a.kind == K::Circle ? CircleBoxOverlap(a, b) : CircleBoxOverlap(b, a);
}

void ContactSystem::Add(Trigger& trigger) {
    // Ids rise and shapes are appended, which keeps shapes_ sorted for the binary search in
    // ShapeWithId.
    trigger.contactId_ = nextId_++;
    shapes_.push_back({Ref<Trigger>(trigger), trigger.contactId_, kNotSwept});
}

bool ContactSystem::Takes(const Trigger& t) {
    return t.started_ && t.enabledActive_ && !t.IsDestroying();
}

void ContactSystem::SortFound() {
    const size_t n = taking_.size();
    sortCounts_.resize(n + 1);
    sortScratch_.resize(found_.size());
    // By b, then stably by a.
    auto pass = [&](auto digit) {
        std::fill(sortCounts_.begin(), sortCounts_.end(), 0);
        // Counts sit one place up so that the running sum gives each digit's first slot: digits 1,
        // 0, 1 with n = 2 count to 0, 1, 2 and sum to 0, 1, 3, so digit 0 starts at slot 0 and
        // digit 1 at slot 1.
        for (const Found& f : found_) ++sortCounts_[digit(f) + 1];
        for (size_t k = 1; k <= n; ++k) sortCounts_[k] += sortCounts_[k - 1];
        for (const Found& f : found_) sortScratch_[sortCounts_[digit(f)]++] = f;
        found_.swap(sortScratch_);
    };
    pass([](const Found& f) { return f.b; });
    pass([](const Found& f) { return f.a; });
}

Trigger* ContactSystem::ShapeWithId(uint32_t id) const {
    const auto at = std::lower_bound(shapes_.begin(), shapes_.end(), id,
                                     [](const Shape& s, uint32_t v) { return s.id < v; });
    // The result is not checked for a miss: the id must belong to a shape still in shapes_, so
    // Step rules out gone ids first.
    return at->trigger.get();
}

void ContactSystem::Step() {
    // shapes_ is in id order, so gone_ comes out sorted.
    gone_.clear();
    // Must run before taking_ is filled, because erasing shifts the indices stored there.
    std::erase_if(shapes_, [this](const Shape& s) {
        if (s.trigger) return false;
        gone_.push_back(s.id);
        return true;
    });
    taking_.clear();
    worldShapes_.clear();
    owners_.clear();
    for (uint32_t k = 0; k < shapes_.size(); ++k) {
        Shape& s = shapes_[k];
        const Trigger& t = *s.trigger;
        if (!Takes(t)) {
            // Forgets the old place, so that a shape which returns later is treated as new and
            // cannot claim a place another shape now holds.
            s.sweepAt = kNotSwept;
            continue;
        }
        taking_.push_back(k);
        worldShapes_.push_back(t.Shape());
        owners_.push_back({&t.node(), t.contactId_});
    }
    auto trigger = [this](uint32_t index) { return shapes_[taking_[index]].trigger.get(); };

    // Sweep along the axis on which the shapes spread more: fewer candidates per shape.
    const size_t n = taking_.size();
    // Sums for comparing the spread on both axes: centres at x 0, 2 and 4 give 20 - 36 / 3 = 8. On
    // a tie the sweep runs along x.
    double sx = 0, sy = 0, sxx = 0, syy = 0;
    for (const WorldShape& w : worldShapes_) {
        sx += w.centre.x, sy += w.centre.y;
        sxx += static_cast<double>(w.centre.x) * w.centre.x,
            syy += static_cast<double>(w.centre.y) * w.centre.y;
    }
    const bool alongY = n > 0 && (syy - sy * sy / static_cast<double>(n)) >
                                     (sxx - sx * sx / static_cast<double>(n));
    auto bound = [&](uint32_t k) {
        const WorldShape& w = worldShapes_[k];
        const bool plainBox = w.kind == WorldShape::Kind::Box && w.rotation == 0;
        return alongY ? Bound{w.minY, w.maxY, w.minX, w.maxX, k, 0, plainBox, owners_[k].node}
                      : Bound{w.minX, w.maxX, w.minY, w.maxY, k, 0, plainBox, owners_[k].node};
    };
    // Last step's sweep order first, then the shapes new to it: nearly sorted already.
    lastSweep_.assign(lastSweep_.size(), kNotSwept);
    // Inverts the stored places into a list by place. kNotSwept is the largest uint32_t, so it
    // fails the size check and the shape is appended further down.
    for (uint32_t k = 0; k < n; ++k)
        if (const uint32_t at = shapes_[taking_[k]].sweepAt; at < lastSweep_.size())
            lastSweep_[at] = k;
    bounds_.clear();
    for (uint32_t k : lastSweep_)
        if (k != kNotSwept) bounds_.push_back(bound(k));
    for (uint32_t k = 0; k < n; ++k)
        if (shapes_[taking_[k]].sweepAt >= lastSweep_.size()) bounds_.push_back(bound(k));
    // Insertion sort takes close to linear time on nearly sorted input, which is why the previous
    // order was restored first.
    for (size_t i = 1; i < n; ++i) {
        const Bound b = bounds_[i];
        size_t j = i;
        for (; j > 0 && bounds_[j - 1].min > b.min; --j) bounds_[j] = bounds_[j - 1];
        bounds_[j] = b;
    }
    lastSweep_.resize(n);
    for (uint32_t at = 0; at < n; ++at) shapes_[taking_[bounds_[at].index]].sweepAt = at;

    // Bands across the sweep axis, a few shapes wide: a shape joins every band it reaches, and a
    // pair is taken only in the band where their overlap begins.
    float lo = 0, hi = 0, extent = 0;
    for (size_t k = 0; k < n; ++k) {
        lo = k == 0 ? bounds_[k].lo : std::min(lo, bounds_[k].lo);
        hi = k == 0 ? bounds_[k].hi : std::max(hi, bounds_[k].hi);
        extent += bounds_[k].hi - bounds_[k].lo;
    }
    // Bands are twice the average extent wide, but at least 1/64 of the range: a range of 100 with
    // an average extent of 2 gives width 4 and 26 bands.
    const float width = n > 0 ? std::max(2 * extent / static_cast<float>(n), (hi - lo) / 64) : 1;
    const size_t bandCount =
        width > 0 ? std::min<size_t>(64, static_cast<size_t>((hi - lo) / width) + 1) : 1;
    const float perBand = 1 / width;
    auto band = [&](float v) {
        // When all bounds share a single coordinate the width is 0 and the product is NaN;
        // std::max with 0 as its first argument then returns 0, the one band there is.
        return std::min(bandCount - 1, static_cast<size_t>(std::max(0.0f, (v - lo) * perBand)));
    };
    if (bands_.size() < bandCount) bands_.resize(bandCount);
    for (size_t b = 0; b < bandCount; ++b) bands_[b].clear();
    // Going through bounds_ in sweep order leaves each band sorted by min. The band number is set
    // before the copies are made, since the pair test reads it from them.
    for (Bound& k : bounds_) {
        k.band = static_cast<uint16_t>(band(k.lo));
        for (size_t b = k.band, last = band(k.hi); b <= last; ++b) bands_[b].push_back(k);
    }

    found_.clear();
    for (size_t b = 0; b < bandCount; ++b) {
        const auto& members = bands_[b];
        const size_t m = members.size();
        for (size_t i = 0; i < m; ++i) {
            const Bound& p = members[i];
            // Members are sorted by min, so the first one starting at or past p's end rules out
            // the rest.
            for (size_t j = i + 1; j < m && members[j].min < p.max; ++j) {
                const Bound& q = members[j];
                if (!(q.lo < p.hi && p.lo < q.hi)) continue;
                // Shapes reaching bands 2 to 5 and 4 to 6 meet in both 4 and 5; the pair is taken
                // in 4 alone, so it is found once.
                if (std::max(p.band, q.band) != b) continue;
                // Shapes on the same node never make contact with each other.
                if (p.node == q.node) continue;
                const uint32_t a = p.index, c = q.index;
                // Unturned boxes overlap where their bounds do.
                if (p.plainBox && q.plainBox ? !(p.min < q.max)
                                             : !Overlap(worldShapes_[a], worldShapes_[c]))
                    continue;
                // The smaller index goes first, which puts the lower contact id in the key's high
                // half.
                found_.push_back({std::min(a, c), std::max(a, c)});
            }
        }
    }
    // Index order equals contact id order, so sorting by index also sorts the keys, as the merge
    // below requires.
    SortFound();

    // Merge the pairs of this step with the ongoing ones. A pair with a shape that is gone ends
    // silently; the triggers of the others are still live.
    auto gone = [this](uint32_t id) { return std::binary_search(gone_.begin(), gone_.end(), id); };
    auto end = [&](uint64_t key) {
        const auto a = static_cast<uint32_t>(key >> 32), b = static_cast<uint32_t>(key);
        if (!gone(a) && !gone(b)) ended_.emplace_back(ShapeWithId(a), ShapeWithId(b));
    };
    auto keyOf = [this](const Found& f) {
        return (static_cast<uint64_t>(owners_[f.a].id) << 32) | owners_[f.b].id;
    };
    next_.clear();
    ended_.clear();
    begun_.clear();
    size_t i = 0, j = 0;
    // Both lists rise by key. With ongoing pairs (1,2) and (1,4) and found pairs (1,2) and (2,3),
    // the first goes on, (1,4) ends and (2,3) begins.
    while (i < pairs_.size() || j < found_.size()) {
        // Past the last found pair every key is below the sentinel: the rest end.
        const uint64_t key = j < found_.size() ? keyOf(found_[j]) : UINT64_MAX;
        if (i < pairs_.size() && pairs_[i] < key) {
            end(pairs_[i++]);
            continue;
        }
        if (i < pairs_.size() && pairs_[i] == key)
            ++i;
        else
            begun_.emplace_back(trigger(found_[j].a), trigger(found_[j].b));
        next_.push_back(key);
        ++j;
    }
    // The new pairs are in place before any handler runs, and ends are delivered before begins.
    std::swap(pairs_, next_);

    for (auto [a, b] : ended_) {
        if (a->IsDestroying() || b->IsDestroying()) continue;
        Deliver(*a, *b, false);
        Deliver(*b, *a, false);
    }
    for (auto [a, b] : begun_) {
        Deliver(*a, *b, true);
        Deliver(*b, *a, true);
    }
}

void ContactSystem::Deliver(Trigger& self, Trigger& other, bool begin) {
    Node& node = self.node();
    if (node.IsDestroying()) return;
    uint64_t& quietPlaces = begin ? node.quietContactBegins_ : node.quietContactEnds_;
    // The count is fixed before any handler runs, so a component a handler appends does not get
    // this contact.
    const size_t count = node.components().size();
    for (size_t k = 0; k < count; ++k) {
        const uint64_t place = Node::Place(k);
        if (quietPlaces & place) continue;  // the base's hook: nothing to call, nothing to read
        Component* c = node.components()[k].get();
        // Checked for each component in turn, because an earlier handler may have disabled or
        // destroyed this one.
        if (!c->started_ || !c->enabledActive_ || c->IsDestroying()) continue;
        if (begin)
            engine_.world().Guard(*c, "OnContactBegin", [&] { c->OnContactBegin(other); });
        else
            engine_.world().Guard(*c, "OnContactEnd", [&] { c->OnContactEnd(other); });
        // The base hook sets the quiet flag when it runs, so the first delivery finds out whether
        // later ones can skip this place.
        if (begin ? c->quietContactBegin_ : c->quietContactEnd_) quietPlaces |= place;
    }
}

}  // namespace engine
