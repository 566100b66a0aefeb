// platform/engine/Object.h — what nodes and components share: a life record that Refs watch.
#pragma once
#include <memory>

namespace engine {

class Object;
class World;

namespace detail {
// Outlives its object while any Ref holds it; `object` turns null when the object is destroyed at
// the end of the frame, `destroying` is set from the Destroy call on.
struct Life {
    Object* object = nullptr;
    bool destroying = false;
};
}  // namespace detail

class Object {
public:
    Object() : life_(std::make_shared<detail::Life>(detail::Life{this, false})) {}
    // A copy is a new object with a life of its own (Clone makes copies).
    Object(const Object&) : Object() {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() { life_->object = nullptr; }

    // True from Destroy until the object is gone at the end of the frame.
    bool IsDestroying() const { return destroying_; }

    const std::shared_ptr<detail::Life>& life() const { return life_; }

private:
    friend class World;
    void MarkDestroying() { destroying_ = life_->destroying = true; }

    std::shared_ptr<detail::Life> life_;
    // The life record's flag kept beside the object too: the frame passes ask every object each
    // frame, and the record lives elsewhere in memory.
    bool destroying_ = false;
};

}  // namespace engine
