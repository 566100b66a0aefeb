#include "platform/net/Connection.h"

#include "platform/net/Transport.h"

namespace net {

Connection::Connection(int id_, bool isLocal_, size_t maxReliable, size_t maxUnreliable,
                       SendPacket send)
    : id(id_), isLocal(isLocal_), batches_{Batcher(maxReliable), Batcher(maxUnreliable)},
      send_(std::move(send)) {}

bool Connection::Send(uint16_t messageId, std::span<const std::byte> payload, int channel) {
    if (isDisconnecting) return true;
    return batches_[channel == kUnreliable ? 1 : 0].Add(messageId, payload);
}

void Connection::Flush() {
    for (int channel = 0; channel < 2; ++channel) {
        if (batches_[channel].Empty()) continue;
        if (isDisconnecting) {
            batches_[channel].Clear();
            continue;
        }
        batches_[channel].Flush([&](std::span<const std::byte> packet) { send_(packet, channel); });
    }
}

void Connection::Clear() {
    for (auto& b : batches_) b.Clear();
}

}  // namespace net
