#include "platform/engine/ContactSystem.h"

#include <algorithm>
#include <bit>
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

// Stable radix sort by `key`, a pair of ids below 2^idBits each in its high and low 32 bits. A
// crowded board finds tens of thousands of pairs a step; a comparison sort of them cost more than
// the sweep that found them.
template <typename T>
void SortByKey(std::vector<T>& items, std::vector<T>& scratch, unsigned idBits) {
    if (items.size() < 256) {
        std::sort(items.begin(), items.end(), [](const T& x, const T& y) { return x.key < y.key; });
        return;
    }
    constexpr unsigned kDigit = 11;
    constexpr size_t kBuckets = size_t{1} << kDigit;
    auto compact = [idBits](uint64_t key) { return (key >> 32) << idBits | (key & 0xffffffffu); };
    scratch.resize(items.size());
    for (unsigned shift = 0; shift < 2 * idBits; shift += kDigit) {
        size_t count[kBuckets + 1] = {};
        for (const T& item : items) ++count[((compact(item.key) >> shift) & (kBuckets - 1)) + 1];
        for (size_t b = 1; b <= kBuckets; ++b) count[b] += count[b - 1];
        for (const T& item : items)
            scratch[count[(compact(item.key) >> shift) & (kBuckets - 1)]++] = item;
        items.swap(scratch);
    }
}

bool CircleBoxOverlap(const WorldShape& circle, const WorldShape& box) {
    const Vector2 local = RotateZ(circle.centre - box.centre, -box.rotation);
    const Vector2 nearest{std::clamp(local.x, -box.half.x, box.half.x),
                          std::clamp(local.y, -box.half.y, box.half.y)};
    const Vector2 d = local - nearest;
    return Dot(d, d) < circle.radius * circle.radius;
}
}  // namespace

bool ContactSystem::Overlap(const WorldShape& a, const WorldShape& b) {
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
    trigger.contactId_ = nextId_++;
    shapes_.push_back({Ref<Trigger>(trigger), trigger.contactId_});
}

bool ContactSystem::Takes(const Trigger& t) {
    return t.started_ && t.enabledActive_ && !t.IsDestroying();
}

void ContactSystem::Step() {
    gone_.clear();
    std::erase_if(shapes_, [this](const Shape& s) {
        if (s.trigger) return false;
        gone_.push_back(s.id);
        return true;
    });
    std::sort(gone_.begin(), gone_.end());
    taking_.clear();
    worldShapes_.clear();
    owners_.clear();
    for (uint32_t k = 0; k < shapes_.size(); ++k) {
        const Trigger& t = *shapes_[k].trigger;
        if (!Takes(t)) continue;
        taking_.push_back(k);
        worldShapes_.push_back(t.Shape());
        owners_.push_back({&t.node(), t.contactId_});
    }
    auto trigger = [this](uint32_t index) { return shapes_[taking_[index]].trigger.get(); };

    // Sweep along the axis on which the shapes spread more: fewer candidates per shape.
    const size_t n = taking_.size();
    double sx = 0, sy = 0, sxx = 0, syy = 0;
    for (const WorldShape& w : worldShapes_) {
        sx += w.centre.x, sy += w.centre.y;
        sxx += static_cast<double>(w.centre.x) * w.centre.x,
            syy += static_cast<double>(w.centre.y) * w.centre.y;
    }
    const bool alongY = n > 0 && (syy - sy * sy / static_cast<double>(n)) >
                                     (sxx - sx * sx / static_cast<double>(n));
    bounds_.clear();
    for (uint32_t k = 0; k < n; ++k) {
        const WorldShape& w = worldShapes_[k];
        bounds_.push_back(alongY ? Bound{w.minY, w.maxY, w.minX, w.maxX, k}
                                 : Bound{w.minX, w.maxX, w.minY, w.maxY, k});
    }
    // shapes_ keeps last step's sweep order, so this is nearly sorted already.
    for (size_t i = 1; i < n; ++i) {
        const Bound b = bounds_[i];
        size_t j = i;
        for (; j > 0 && bounds_[j - 1].min > b.min; --j) bounds_[j] = bounds_[j - 1];
        bounds_[j] = b;
    }

    // Bands across the sweep axis, a few shapes wide: a shape joins every band it reaches, and a
    // pair is taken only in the band where their overlap begins.
    float lo = 0, hi = 0, extent = 0;
    for (size_t k = 0; k < n; ++k) {
        lo = k == 0 ? bounds_[k].lo : std::min(lo, bounds_[k].lo);
        hi = k == 0 ? bounds_[k].hi : std::max(hi, bounds_[k].hi);
        extent += bounds_[k].hi - bounds_[k].lo;
    }
    const float width = n > 0 ? std::max(4 * extent / static_cast<float>(n), (hi - lo) / 64) : 1;
    const size_t bandCount =
        width > 0 ? std::min<size_t>(64, static_cast<size_t>((hi - lo) / width) + 1) : 1;
    const float perBand = 1 / width;
    auto band = [&](float v) {
        return std::min(bandCount - 1, static_cast<size_t>(std::max(0.0f, (v - lo) * perBand)));
    };
    if (bands_.size() < bandCount) bands_.resize(bandCount);
    for (size_t b = 0; b < bandCount; ++b) bands_[b].clear();
    for (uint32_t k = 0; k < n; ++k)
        for (size_t b = band(bounds_[k].lo), last = band(bounds_[k].hi); b <= last; ++b)
            bands_[b].push_back(bounds_[k]);

    found_.clear();
    for (size_t b = 0; b < bandCount; ++b) {
        const auto& members = bands_[b];
        const size_t m = members.size();
        for (size_t i = 0; i < m; ++i) {
            const Bound& p = members[i];
            for (size_t j = i + 1; j < m && members[j].min < p.max; ++j) {
                const Bound& q = members[j];
                if (!(q.lo < p.hi && p.lo < q.hi)) continue;
                if (band(std::max(p.lo, q.lo)) != b) continue;
                uint32_t a = p.index, c = q.index;
                if (owners_[a].node == owners_[c].node) continue;
                if (!Overlap(worldShapes_[a], worldShapes_[c])) continue;
                if (owners_[c].id < owners_[a].id) std::swap(a, c);
                found_.push_back(
                    {(static_cast<uint64_t>(owners_[a].id) << 32) | owners_[c].id, a, c});
            }
        }
    }
    SortByKey(found_, sortScratch_, static_cast<unsigned>(std::bit_width(nextId_)));

    // Merge the pairs of this step with the ongoing ones.
    next_.clear();
    ended_.clear();
    begun_.clear();
    size_t i = 0, j = 0;
    while (i < pairs_.size() || j < found_.size()) {
        if (j == found_.size() || (i < pairs_.size() && pairs_[i].key < found_[j].key)) {
            ended_.push_back(std::move(pairs_[i++]));
        } else if (i == pairs_.size() || found_[j].key < pairs_[i].key) {
            begun_.push_back(found_[j]);
            next_.push_back({found_[j].key, trigger(found_[j].a), trigger(found_[j].b)});
            ++j;
        } else {
            next_.push_back(std::move(pairs_[i++]));
            ++j;
        }
    }
    std::swap(pairs_, next_);

    // Pointers for the callbacks, taken before the shapes are put in sweep order.
    std::vector<std::pair<Trigger*, Trigger*>> begins;
    begins.reserve(begun_.size());
    for (const Found& f : begun_) begins.emplace_back(trigger(f.a), trigger(f.b));

    // Keep the sweep order for the next step; shapes that did not take part go last.
    next_.clear();
    std::vector<Shape> ordered;
    ordered.reserve(shapes_.size());
    for (const Bound& b : bounds_) ordered.push_back(std::move(shapes_[taking_[b.index]]));
    for (auto& s : shapes_)
        if (s.trigger) ordered.push_back(std::move(s));
    shapes_ = std::move(ordered);

    auto gone = [this](uint32_t id) { return std::binary_search(gone_.begin(), gone_.end(), id); };
    for (const Pair& p : ended_) {
        // A pair with a shape that is gone ends silently; the other pointers are still live.
        if (gone(static_cast<uint32_t>(p.key >> 32)) || gone(static_cast<uint32_t>(p.key)))
            continue;
        if (p.a->IsDestroying() || p.b->IsDestroying()) continue;
        Deliver(*p.a, *p.b, false);
        Deliver(*p.b, *p.a, false);
    }
    ended_.clear();
    for (auto [a, b] : begins) {
        Deliver(*a, *b, true);
        Deliver(*b, *a, true);
    }
}

void ContactSystem::Deliver(Trigger& self, Trigger& other, bool begin) {
    Node& node = self.node();
    if (node.IsDestroying()) return;
    const size_t count = node.components().size();
    for (size_t k = 0; k < count; ++k) {
        Component* c = node.components()[k].get();
        if (!c->started_ || !c->enabledActive_ || c->IsDestroying()) continue;
        if (begin)
            engine_.world().Guard(*c, "OnContactBegin", [&] { c->OnContactBegin(other); });
        else
            engine_.world().Guard(*c, "OnContactEnd", [&] { c->OnContactEnd(other); });
    }
}

}  // namespace engine
