/*
 * Packs messages into size-limited packets, opening a new packet when the current one cannot hold
 * the whole framed message.
 */
#include "platform/net/Batcher.h"

namespace net {

namespace {
size_t VarSize(uint64_t value) {
    size_t n = 1;
    // Seven bits go into a byte: 127 takes one byte, 128 takes two and 16384 takes three.
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}
}  // namespace

size_t Batcher::FramedSize(size_t messageSize) { return VarSize(messageSize) + messageSize; }

bool Batcher::Add(uint16_t id, std::span<const std::byte> payload) {
    const size_t message = 2 + payload.size();
    const size_t framed = FramedSize(message);
    if (framed > maxPacket_) return false;
    if (used_ == 0 || packets_[used_ - 1].Size() + framed > maxPacket_) {
        if (used_ == packets_.size()) packets_.emplace_back();
        ++used_;
    }
    Writer& packet = packets_[used_ - 1];
    packet.WriteVarULong(message);
    packet.WriteUInt16(id);
    packet.WriteRaw(payload);
    return true;
}

}  // namespace net
