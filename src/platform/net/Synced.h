// platform/net/Synced.h — a synchronised variable of a net::Behaviour: the host writes it, every
// client receives it (full value at spawn, deltas after) and runs its change hook.
//
//   net::Synced<int> currHp{this, 0, &EntityBaseBehaviour::OnHpChange};
//   currHp = 5;   // on the host: stored, marked dirty, OnHpChange(old, 5) runs at once
//
// Each variable owns one bit of its behaviour's dirty mask, in declaration order. Declare them as
// direct members of the behaviour: a variable finds its behaviour by its distance from it, which a
// copy of the behaviour (Clone) keeps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "platform/net/ParamCodec.h"

namespace net {

class Behaviour;

class SyncedBase {
public:
    SyncedBase(const SyncedBase&) = default;
    SyncedBase& operator=(const SyncedBase&) = delete;
    virtual ~SyncedBase() = default;

    virtual void Write(Writer& w) const = 0;
    // A value from the host: stored, and the hook run when it differs from the held one.
    virtual void Read(Reader& r) = 0;

protected:
    explicit SyncedBase(Behaviour& owner);

    Behaviour& owner() const {
        return *reinterpret_cast<Behaviour*>(const_cast<char*>(reinterpret_cast<const char*>(this)) -
                                             offset_);
    }
    // Whether this copy runs a server: only then does a write go to the clients.
    bool HostRunning() const;
    void MarkDirty() const;
    // A hook that throws is reported like any failing component callback.
    void RunHook(const std::function<void()>& hook) const;

private:
    std::ptrdiff_t offset_;
    int bit_;
};

template <typename T>
class Synced : public SyncedBase {
public:
    template <typename C>
    explicit Synced(C* owner, T initial = T{}) : SyncedBase(*owner), value_(std::move(initial)) {}

    // hook: a method of the behaviour taking (old value, new value).
    template <typename C, typename A, typename B>
    Synced(C* owner, T initial, void (C::*hook)(A, B))
        : SyncedBase(*owner), value_(std::move(initial)) {
        hook_ = [hook](Behaviour& b, const T& oldValue, const T& newValue) {
            (static_cast<C&>(b).*hook)(oldValue, newValue);
        };
    }

    Synced(const Synced&) = default;
    Synced& operator=(const Synced& other) {
        Set(other.value_);
        return *this;
    }
    Synced& operator=(const T& value) {
        Set(value);
        return *this;
    }

    const T& Get() const { return value_; }
    operator const T&() const { return value_; }  // NOLINT: reads like the plain field it stands for

    void Set(const T& value) {
        if (value == value_) return;
        T old = std::exchange(value_, value);
        if (!HostRunning()) return;
        MarkDirty();
        CallHook(old);
    }

    void Write(Writer& w) const override { ParamCodec<T>::Write(w, value_); }
    void Read(Reader& r) override {
        T value = ParamCodec<T>::Read(r);
        if (value == value_) return;
        T old = std::exchange(value_, std::move(value));
        CallHook(old);
    }

private:
    void CallHook(const T& old) {
        if (hook_) RunHook([&] { hook_(owner(), old, value_); });
    }

    T value_;
    std::function<void(Behaviour&, const T&, const T&)> hook_;
};

}  // namespace net
