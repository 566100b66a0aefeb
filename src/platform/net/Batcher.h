// platform/net/Batcher.h — the messages of one frame for one connection and channel, packed into
// as few transport packets as the channel's size limit allows.
//
// Packet format (read back by Unbatcher):
//   packet   message message ...            (at least one)
//   message  var length, then that many bytes: uint16 message id, then the payload
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/net/Writer.h"

namespace net {

class Batcher {
public:
    // maxPacket: the channel's largest transport message.
    explicit Batcher(size_t maxPacket) : maxPacket_(maxPacket) {}

    // The bytes one message takes inside a packet (its length prefix included).
    static constexpr size_t FramedSize(size_t messageSize) {
        size_t prefix = 1;
        for (size_t rest = messageSize; rest >= 0x80; rest >>= 7) ++prefix;
        return prefix + messageSize;
    }

    // Queues one message (id and payload). False when it could never fit in a packet: the caller
    // reports it; nothing is queued. Inline: it runs for every message sent.
    bool Add(uint16_t id, std::span<const std::byte> payload) {
        const size_t message = 2 + payload.size();
        const size_t framed = FramedSize(message);
        if (framed > maxPacket_) return false;
        if (used_ == 0 || packets_[used_ - 1].Size() + framed > maxPacket_) {
            if (used_ == packets_.size()) packets_.emplace_back();
            ++used_;
        }
        // Framing and message in one step: a var length, the id (little-endian), the payload.
        std::byte* out = Writer::PutVarULong(packets_[used_ - 1].Extend(framed), message);
        out[0] = static_cast<std::byte>(id & 0xff);
        out[1] = static_cast<std::byte>(id >> 8);
        if (!payload.empty()) std::memcpy(out + 2, payload.data(), payload.size());
        return true;
    }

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
