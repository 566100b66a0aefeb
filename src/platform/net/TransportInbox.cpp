/*
 * Turns a transport's callbacks into a queue of events in the order they were raised. The attach
 * functions install lambdas that push into a shared inbox, and Take hands the whole batch to the
 * caller. Giving that batch back through Recycle lets PushData reuse its byte buffers and the
 * queue reuse its storage.
 */
#include "platform/net/TransportInbox.h"

namespace net {

void TransportInbox::AttachServer(Transport& t, const std::shared_ptr<TransportInbox>& inbox) {
    using K = TransportEvent::Kind;
    t.OnServerConnected = [inbox](int id) { inbox->Push({K::Connected, id, 0, {}, {}, {}}); };
    t.OnServerDataReceived = [inbox](int id, Transport::Bytes data, int channel) {
        inbox->PushData(id, data, channel);
    };
    t.OnServerDisconnected = [inbox](int id) { inbox->Push({K::Disconnected, id, 0, {}, {}, {}}); };
    t.OnServerError = [inbox](int id, TransportError error, const std::string& reason) {
        inbox->Push({K::Error, id, 0, {}, error, reason});
    };
}

void TransportInbox::AttachClient(Transport& t, const std::shared_ptr<TransportInbox>& inbox) {
    using K = TransportEvent::Kind;
    // Client events carry connection id 0, which no server connection uses because those ids are
    // positive.
    t.OnClientConnected = [inbox] { inbox->Push({K::Connected, 0, 0, {}, {}, {}}); };
    t.OnClientDataReceived = [inbox](Transport::Bytes data, int channel) {
        inbox->PushData(0, data, channel);
    };
    t.OnClientDisconnected = [inbox] { inbox->Push({K::Disconnected, 0, 0, {}, {}, {}}); };
    t.OnClientError = [inbox](TransportError error, const std::string& reason) {
        inbox->Push({K::Error, 0, 0, {}, error, reason});
    };
}

// Clears whatever listeners are set, not just an inbox's, and drops the lambdas' shares in the
// inbox.
void TransportInbox::DetachServer(Transport& t) {
    t.OnServerConnected = nullptr;
    t.OnServerDataReceived = nullptr;
    t.OnServerDisconnected = nullptr;
    t.OnServerError = nullptr;
}

void TransportInbox::DetachClient(Transport& t) {
    t.OnClientConnected = nullptr;
    t.OnClientDataReceived = nullptr;
    t.OnClientDisconnected = nullptr;
    t.OnClientError = nullptr;
}

void TransportInbox::PushData(int connectionId, std::span<const std::byte> data, int channel) {
    TransportEvent event{TransportEvent::Kind::Data, connectionId, channel, {}, {}, {}};
    if (!spare_.empty()) {
        event.data = std::move(spare_.back());
        spare_.pop_back();
    }
    // Copies the bytes so the event can outlive the callback; a recycled buffer allocates only if
    // its capacity is too small.
    event.data.assign(data.begin(), data.end());
    events_.push_back(std::move(event));
}

std::vector<TransportEvent> TransportInbox::Take() {
    std::vector<TransportEvent> taken;
    // Handlers may push while the caller walks the batch, since new events go into a different
    // vector.
    taken.swap(events_);
    return taken;
}

void TransportInbox::Recycle(std::vector<TransportEvent>&& handled) {
    // With 63 spares and three data events, the first buffer is kept and clear() frees the other
    // two.
    for (auto& e : handled)
        if (e.kind == TransportEvent::Kind::Data && spare_.size() < 64) {
            e.data.clear();
            spare_.push_back(std::move(e.data));
        }
    // Must precede the swap, or handled events would be queued again.
    handled.clear();
    // Keep the vector's memory for the next frame when nothing arrived meanwhile.
    if (events_.empty()) events_.swap(handled);
}

}  // namespace net
