// platform/net/Batcher.h — the messages of one frame for one connection and channel, packed into
// as few transport packets as the channel's size limit allows.
//
// Packet format (read back by Unbatcher):
//   packet   message message ...            (at least one)
//   message  var length, then that many bytes: uint16 message id, then the payload
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/net/Writer.h"

namespace net {

class Batcher {
public:
    // maxPacket: the channel's largest transport message.
    explicit Batcher(size_t maxPacket) : maxPacket_(maxPacket) {}

    // The bytes one message takes inside a packet (its length prefix included).
    static size_t FramedSize(size_t messageSize);

    // Queues one message (id and payload). False when it could never fit in a packet: the caller
    // reports it; nothing is queued.
    bool Add(uint16_t id, std::span<const std::byte> payload);

    bool Empty() const { return used_ == 0; }

    // Hands every full packet to send(span), in order, and empties the batcher (its buffers are
    // kept for the next frame).
    template <typename Send>
    void Flush(Send&& send) {
        for (size_t i = 0; i < used_; ++i) send(packets_[i].Data());
        for (size_t i = 0; i < used_; ++i) packets_[i].Reset();
        used_ = 0;
    }

    void Clear() {
        for (auto& p : packets_) p.Reset();
        used_ = 0;
    }

private:
    size_t maxPacket_;
    std::vector<Writer> packets_;  // the first used_ hold queued messages; the rest are spares
    size_t used_ = 0;
};

}  // namespace net
