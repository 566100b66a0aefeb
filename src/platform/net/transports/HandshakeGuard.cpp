#include "platform/net/transports/HandshakeGuard.h"

#include <arpa/inet.h>
#include <enet/enet.h>

#include <algorithm>
#include <string>

namespace net {

namespace {

thread_local HandshakeGuard* tActive = nullptr;
// A sweep visits every slot; a busy loop services far more often than handshakes need looking at.
constexpr auto kSweepInterval = std::chrono::milliseconds(10);

bool HalfOpen(const ENetPeer& peer) {
    return peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
           peer.state == ENET_PEER_STATE_CONNECTION_PENDING ||
           peer.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

std::string AddressText(std::uint32_t host) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &host, text, sizeof text);
    return text;
}

}  // namespace

HandshakeGuard::Limits HandshakeGuard::ForSlots(int slots) {
    Limits limits;
    limits.total = std::max(1, slots / 4);
    limits.perAddress = std::min(limits.perAddress, limits.total);
    return limits;
}

HandshakeGuard::HandshakeGuard(ENetHost* host, engine::Log& log, Limits limits)
    : host_(host), limits_(limits), refusals_(log, "ENet handshakes"), since_(host->peerCount) {
    host_->intercept = &HandshakeGuard::Intercept;
}

HandshakeGuard::~HandshakeGuard() { host_->intercept = nullptr; }

HandshakeGuard::Scope::Scope(HandshakeGuard& guard) : previous_(tActive) { tActive = &guard; }

HandshakeGuard::Scope::~Scope() { tActive = previous_; }

int HandshakeGuard::Intercept(ENetHost* host, ENetEvent*) {
    HandshakeGuard* guard = tActive;
    if (!guard || guard->host_ != host) return 0;
    return guard->Admit() ? 0 : 1;
}

bool HandshakeGuard::Admit() {
    const enet_uint8* data = host_->receivedData;
    const size_t size = host_->receivedDataLength;
    if (size < 2) return true;  // ENet drops it
    const auto header = static_cast<enet_uint16>((data[0] << 8) | data[1]);
    // Only a datagram to no peer yet can open a handshake; compressed ones ENet drops itself.
    if ((header & ~ENET_PROTOCOL_HEADER_FLAG_MASK) != ENET_PROTOCOL_MAXIMUM_PEER_ID ||
        (header & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED))
        return true;
    const size_t at = (header & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    if (size <= at || (data[at] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
        return true;  // ENet ignores anything else sent to no peer
    const std::uint32_t address = host_->receivedAddress.host;
    int& fromAddress = underWay_[address];
    if (fromAddress >= limits_.perAddress || total_ >= limits_.total) {
        refusals_.Count(fromAddress >= limits_.perAddress ? "over the limit of one address"
                                                          : "over the limit of all addresses",
                        AddressText(address));
        return false;
    }
    // Counted at once: many CONNECTs may arrive in one service. A repeated CONNECT of a handshake
    // under way is counted twice until the next sweep, which is the safe side.
    ++fromAddress;
    ++total_;
    return true;
}

void HandshakeGuard::Sweep() {
    const auto now = Clock::now();
    if (now < nextSweep_) return;
    nextSweep_ = now + kSweepInterval;
    const auto expiryMs = static_cast<enet_uint32>(
        std::chrono::duration_cast<std::chrono::milliseconds>(limits_.expiry).count());
    underWay_.clear();
    total_ = 0;
    for (size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer& peer = host_->peers[i];
        if (!HalfOpen(peer)) {
            since_[i] = {};
            continue;
        }
        if (since_[i] == Clock::time_point{}) since_[i] = now;
        if (peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT && now - since_[i] > limits_.expiry) {
            enet_peer_reset(&peer);
            since_[i] = {};
            continue;
        }
        // The answer goes out once: the handshake is reset before ENet would resend it.
        for (ENetListIterator it = enet_list_begin(&peer.sentReliableCommands);
             it != enet_list_end(&peer.sentReliableCommands); it = enet_list_next(it)) {
            auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
            command->roundTripTimeout = std::max(command->roundTripTimeout, 2 * expiryMs);
        }
        ++underWay_[peer.address.host];
        ++total_;
    }
    refusals_.Flush();
}

}  // namespace net
