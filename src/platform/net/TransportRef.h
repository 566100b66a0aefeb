// platform/net/TransportRef.h — the manager's "transport in use": a plain pointer that also
// notices when a transport that is an engine component (the relay transport) has been destroyed.
#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/net/Transport.h"

namespace net {

class TransportRef {
public:
    TransportRef() = default;
    TransportRef(Transport* transport) { *this = transport; }  // NOLINT: `manager.transport = &t`
    TransportRef& operator=(Transport* transport) {
        transport_ = transport;
        auto* component = dynamic_cast<engine::Component*>(transport);
        watched_ = component != nullptr;
        component_ = component;
        return *this;
    }

    // Null once a component transport is gone (from the end of the frame of its Destroy).
    Transport* get() const { return watched_ && !component_ ? nullptr : transport_; }
    Transport* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Transport* other) const { return get() == other; }

private:
    Transport* transport_ = nullptr;
    engine::Ref<engine::Component> component_;
    bool watched_ = false;
};

}  // namespace net
