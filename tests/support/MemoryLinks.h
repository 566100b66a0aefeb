// tests/support/MemoryLinks.h — in-process transports on one network of their own for the copies
// of a test, with a quiet log of their own. Declared before the copies, so the copies (whose
// managers stop their transports) go first.
#pragma once
#include <deque>
#include <memory>

#include "platform/engine/Log.h"
#include "platform/net/transports/MemoryTransport.h"

namespace testsupport {

class MemoryLinks {
public:
    MemoryLinks() { log.SetEcho(false); }

    // A new transport on this network; it lives as long as the links.
    net::MemoryTransport& Add() { return transports_.emplace_back(log, network); }

    engine::Log log;
    std::shared_ptr<net::MemoryNetwork> network = std::make_shared<net::MemoryNetwork>();

private:
    std::deque<net::MemoryTransport> transports_;  // stable addresses
};

}  // namespace testsupport
