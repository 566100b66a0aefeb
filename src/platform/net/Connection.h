// platform/net/Connection.h — one link between a server and a client as the library sees it:
// its id, its ready state, its player object and the batches of this frame's messages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/engine/Ref.h"
#include "platform/net/Batcher.h"
#include "platform/net/Transport.h"

namespace engine {
class Log;
}

namespace net {

class Identity;

class Connection {
public:
    using SendPacket = std::function<void(std::span<const std::byte> packet, int channel)>;

    // maxPacket: the transport's limit on each channel; send: hands one packet on.
    Connection(int id, bool isLocal, size_t maxReliable, size_t maxUnreliable, SendPacket send);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The transport's connection id; 0 for the host's own local connection.
    const int id;
    // The in-process link between the host's server and its own client.
    const bool isLocal;

    bool isReady = false;               // spawns and calls reach it only while set
    bool isDisconnecting = false;       // asked to go: nothing more is sent or read
    engine::Ref<Identity> identity;     // its player object; null once that is gone
    std::string address;

    // Queues a message for this frame's packet on the channel. False when it is larger than any
    // packet of the channel can carry (nothing is queued).
    bool Send(uint16_t messageId, std::span<const std::byte> payload, int channel) {
        if (isDisconnecting) return true;
        return batches_[channel == kUnreliable ? 1 : 0].Add(messageId, payload);
    }
    // Sends this frame's packets, reliable channel first.
    void Flush();
    // Forgets queued messages (a link that goes away).
    void Clear();

private:
    Batcher batches_[2];
    SendPacket send_;
};

// The error line for a message that Connection::Send refused. Out of line: the send path is run
// for every message and should stay small.
[[gnu::cold, gnu::noinline]] void ReportTooLarge(engine::Log& log, uint16_t messageId, size_t size, int channel);

}  // namespace net
