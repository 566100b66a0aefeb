// platform/engine/Ref.h — the non-owning handle to a node or component; null once it is gone.
#pragma once
#include <cstddef>
#include <memory>
#include <type_traits>
#include <unordered_map>

#include "platform/engine/Object.h"

namespace engine {

namespace detail {
// While a Clone copies components, every Ref that their copy constructors make is noted here, so
// the copies' references into the original hierarchy can be pointed at the copied objects.
class RefRemap {
public:
    using Rebind = void (*)(void* ref, Object* target);
    struct Entry {
        const Life* from;
        Rebind rebind;
    };
    static RefRemap*& Active() {
        thread_local RefRemap* active = nullptr;
        return active;
    }
    void Note(void* ref, const Life* from, Rebind rebind) { refs_[ref] = {from, rebind}; }
    void Forget(void* ref) { refs_.erase(ref); }
    const std::unordered_map<void*, Entry>& refs() const { return refs_; }

private:
    std::unordered_map<void*, Entry> refs_;
};
}  // namespace detail

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}  // NOLINT: `ref = nullptr` clears it
    Ref(T* target) : life_(target ? LifeOf(target) : nullptr) {}  // NOLINT: `instance = this`
    Ref(T& target) : life_(LifeOf(&target)) {}                    // NOLINT
    Ref(const Ref& o) : life_(o.life_) { Note(); }
    Ref(Ref&& o) noexcept : life_(std::move(o.life_)) { Note(); }
    // Up-casts are implicit.
    template <typename U>
    requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>) Ref(const Ref<U>& o)
        : life_(o.life_) {  // NOLINT
        Note();
    }
    Ref& operator=(const Ref& o) {
        life_ = o.life_;
        Note();
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        life_ = std::move(o.life_);
        Note();
        return *this;
    }
    ~Ref() {
        if (auto* remap = detail::RefRemap::Active()) remap->Forget(this);
    }

    // The target, or null once it has been destroyed (at the end of the frame of its Destroy).
    T* get() const { return life_ && life_->object ? static_cast<T*>(life_->object) : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

    // Down-cast: null when the target is not a U.
    template <typename U>
    Ref<U> As() const {
        return Ref<U>(dynamic_cast<U*>(get()));
    }

    // True from the target's Destroy on (and once it is gone).
    bool IsDestroying() const { return !get() || life_->destroying; }

    template <typename U>
    bool operator==(const Ref<U>& o) const {
        return static_cast<const void*>(AsObject()) == static_cast<const void*>(o.AsObject());
    }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    template <typename U>
    friend class Ref;

    static std::shared_ptr<detail::Life> LifeOf(T* target) {
        return static_cast<const Object*>(target)->life();
    }
    const Object* AsObject() const { return life_ ? life_->object : nullptr; }
    void Note() {
        auto* remap = detail::RefRemap::Active();
        if (!remap) return;
        if (life_)
            remap->Note(this, life_.get(), [](void* self, Object* to) {
                static_cast<Ref*>(self)->life_ = to->life();
            });
        else
            remap->Forget(this);
    }

    std::shared_ptr<detail::Life> life_;
};

}  // namespace engine
