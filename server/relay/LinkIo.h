// server/relay/LinkIo.h — what the room logic needs of the links: send one message, close one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace relay {

// Names one link of the relay: the link loop that holds it and its transport connection id there.
using LinkId = std::int64_t;

inline LinkId MakeLinkId(int loop, int connectionId) {
    return (static_cast<LinkId>(loop) << 32) | static_cast<std::uint32_t>(connectionId);
}
inline int LoopOf(LinkId id) { return static_cast<int>(id >> 32); }
inline int ConnectionOf(LinkId id) { return static_cast<int>(id & 0xFFFFFFFF); }

class LinkIo {
public:
    virtual ~LinkIo() = default;
    virtual void Send(LinkId link, std::span<const std::byte> message, int channel) = 0;
    // May report the link down (RelayRouter::OnLinkDown) before it returns.
    virtual void Close(LinkId link) = 0;
};

}  // namespace relay
