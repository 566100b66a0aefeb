// content/LocalHostTransport.h — the tutorial's in-process network on the root object: a host
// that no other copy can reach, so the tutorial plays offline and leaves the relay link alone.
#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/net/transports/MemoryTransport.h"

class LocalHostTransport : public engine::Component {
public:
    explicit LocalHostTransport(engine::Log& log)
        : network_(std::make_shared<net::MemoryNetwork>()), transport_(log, network_) {}

    net::Transport* transport() { return &transport_; }

private:
    std::shared_ptr<net::MemoryNetwork> network_;
    net::MemoryTransport transport_;
};
