// platform/engine/PerCopy.h — a "static" with one value per copy of the game (per Engine).
#pragma once
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

namespace detail {
struct PerCopySlot {
    virtual ~PerCopySlot() = default;
};
template <typename T>
struct PerCopyValue : PerCopySlot {
    explicit PerCopyValue(T v) : value(std::move(v)) {}
    T value;
};

// The values one Engine holds, indexed by the id each PerCopy draws at static initialisation.
class PerCopySlots {
public:
    std::unique_ptr<PerCopySlot>& At(size_t id) {
        if (id >= slots_.size()) slots_.resize(id + 1);
        return slots_[id];
    }
    void Clear() {
        // Later values may refer to earlier ones; drop them newest first.
        while (!slots_.empty()) slots_.pop_back();
    }

private:
    std::vector<std::unique_ptr<PerCopySlot>> slots_;
};

// The slots of Engine::Current(); throws std::logic_error when no copy is current on this thread.
PerCopySlots& CurrentSlots();
size_t NewPerCopyId();
}  // namespace detail

// Reads and writes like a static (`GameManager::instance->SpawnEntity(...)`), but each copy of the
// game sees its own value, starting from the initial one. Only the main thread may touch it.
template <typename T>
class PerCopy {
public:
    PerCopy() : id_(detail::NewPerCopyId()) {}
    explicit PerCopy(T initial) : id_(detail::NewPerCopyId()), initial_(std::move(initial)) {}
    PerCopy(const PerCopy&) = delete;
    PerCopy& operator=(const PerCopy&) = delete;

    T& Get() const {
        auto& slot = detail::CurrentSlots().At(id_);
        if (!slot) slot = std::make_unique<detail::PerCopyValue<T>>(initial_);
        return static_cast<detail::PerCopyValue<T>*>(slot.get())->value;
    }
    operator T&() const { return Get(); }  // NOLINT: reads like the static it stands for

    template <typename U>
    requires std::is_assignable_v<T&, U&&> PerCopy& operator=(U&& value) {
        Get() = std::forward<U>(value);
        return *this;
    }

    // Pointer-like values (Ref, raw and smart pointers) forward `->` to their target.
    decltype(auto) operator->() const {
        if constexpr (std::is_pointer_v<T> || requires(T & t) { t.operator->(); })
            return (Get());
        else
            return &Get();
    }
    // `if (!instance)` for Refs and pointers (a PerCopy<bool> converts through T& directly).
    explicit operator bool() const requires(!std::is_same_v<T, bool>) {
        return static_cast<bool>(Get());
    }
    template <typename U>
    bool operator==(const U& other) const {
        return Get() == other;
    }

private:
    size_t id_;
    T initial_{};
};

}  // namespace engine
