// bench/soak/Links.h — a numbered set of client links to one relay, one per healthy copy, over
// whichever link transport the relay runs.
#pragma once
#include <cstddef>
#include <functional>
#include <span>

#include "bench/soak/SoakWire.h"

namespace soak {

class Links {
public:
    virtual ~Links() = default;
    virtual void Connect(size_t index) = 0;
    virtual void Send(size_t index, const Bytes& message) = 0;
    // Takes in what arrived, raising the callbacks below.
    virtual void Service() = 0;
    // Writes out what was sent since the last flush.
    virtual void Flush() = 0;

    std::function<void(size_t)> onUp;
    std::function<void(size_t)> onDown;
    std::function<void(size_t, std::span<const std::byte>)> onMessage;
};

}  // namespace soak
