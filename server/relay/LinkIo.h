// server/relay/LinkIo.h — what the room logic needs of the links: send one message, close one.
#pragma once
#include <cstddef>
#include <span>

namespace relay {

class LinkIo {
public:
    virtual ~LinkIo() = default;
    virtual void Send(int connectionId, std::span<const std::byte> message, int channel) = 0;
    // May report the link down (RelayRouter::OnLinkDown) before it returns.
    virtual void Close(int connectionId) = 0;
};

}  // namespace relay
