/*
 * Empties the two per-channel batches into the send callback, reliable first, or drops their
 * content once the connection is marked as disconnecting.
 */
#include "platform/net/Connection.h"

#include "platform/engine/Log.h"

namespace net {

Connection::Connection(int id_, bool isLocal_, size_t maxReliable, size_t maxUnreliable,
                       SendPacket send)
    : id(id_), isLocal(isLocal_), batches_{Batcher(maxReliable), Batcher(maxUnreliable)},
      send_(std::move(send)) {}

void Connection::Flush() {
    for (int channel = 0; channel < 2; ++channel) {
        if (batches_[channel].Empty()) continue;
        // Connection::Send only turns away messages that come after the flag was set; those queued
        // earlier in the frame are still in the batch and are dropped here.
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

void ReportTooLarge(engine::Log& log, uint16_t messageId, size_t size, int channel) {
    log.Error("Message {0} of {1} bytes is too large for channel {2} and was not sent", messageId, size,
              channel);
}

}  // namespace net
