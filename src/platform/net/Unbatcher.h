// platform/net/Unbatcher.h — splits one received packet (format in Batcher.h) into its messages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/net/ReadError.h"
#include "platform/net/Reader.h"

namespace net {

class Unbatcher {
public:
    // Calls handle(id, payloadReader) for each message in order. Each message's length is checked
    // against what the packet holds before the message is looked at, and a handler that leaves
    // bytes of its message unread has met a message it does not understand: both throw ReadError,
    // so the messages after a bad one are never read out of step.
    // For a handler that drops its message: marks the rest of it read.
    static void Skip(Reader& message) { message.ReadSpan(message.Remaining()); }

    template <typename Handle>
    static void ForEach(std::span<const std::byte> packet, Handle&& handle) {
        if (packet.empty()) throw ReadError("empty packet");
        Reader packetReader(packet);
        while (packetReader.Remaining() > 0) {
            const uint64_t length = packetReader.ReadVarULong();
            if (length < 2) throw ReadError("message shorter than its id");
            if (length > packetReader.Remaining()) TooLong(length, packetReader.Remaining());
            Reader message(packetReader.ReadSpan(static_cast<size_t>(length)));
            const uint16_t id = message.ReadUInt16();
            handle(id, message);
            if (message.Remaining() != 0) LeftOver(message.Remaining(), id);
        }
    }

private:
    // The error paths, out of line so the loop above stays small.
    [[noreturn, gnu::cold, gnu::noinline]] static void TooLong(uint64_t length, size_t left) {
        throw ReadError("message length " + std::to_string(length) + " exceeds the " +
                        std::to_string(left) + " bytes left");
    }
    [[noreturn, gnu::cold, gnu::noinline]] static void LeftOver(size_t left, uint16_t id) {
        throw ReadError(std::to_string(left) + " bytes left over in message " + std::to_string(id));
    }
};

}  // namespace net
