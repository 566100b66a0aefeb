/*
 * Carries events between clients and a server in one process by pushing them into the receiver's
 * inbox, where they wait for that side's next early update. Connecting takes an id from the
 * server's listener and registers the client's inbox under it; from then on each side reaches the
 * other's queue through a weak pointer. The early updates swap the inbox out and turn its events
 * into Raise calls. Handlers run inside those loops and may close or replace the link, so both
 * loops compare shared pointers before going on.
 */
#include "platform/net/transports/MemoryTransport.h"

#include <utility>

namespace net {

MemoryTransport::MemoryTransport(engine::Log& log, std::shared_ptr<MemoryNetwork> network)
    : log_(log), network_(std::move(network)) {}

MemoryTransport::~MemoryTransport() { Shutdown(); }

void MemoryTransport::ClientConnect(std::string target) {
    if (clientState_ != ClientState::Idle) return;  // an attempt is under way or done: ignored
    clientInbox_ = std::make_shared<MemoryInbox>();
    clientState_ = ClientState::Connecting;
    const auto listener = network_->Find(target);
    if (!listener) {
        clientInbox_->push_back({MemoryEvent::Kind::Refused, 0, 0, {}});
        return;
    }
    // Ids count up per listener: on a fresh one the first client gets 1, the next 2. The inbox is
    // registered before the server raises the connection, so the id already passes the stale-event
    // check in ServerEarlyUpdate.
    clientConnectionId_ = listener->nextConnectionId++;
    listener->clients[clientConnectionId_] = clientInbox_;
    listener->inbox.push_back({MemoryEvent::Kind::Connected, clientConnectionId_, 0, {}});
    // The client becomes Connected at its own next early update, whether or not the server has
    // run. What it then sends still lands behind the Connected event in the server's inbox.
    clientInbox_->push_back({MemoryEvent::Kind::Connected, 0, 0, {}});
    server_ = listener;
}

void MemoryTransport::ClientSend(Bytes data, int channel) {
    if (clientState_ != ClientState::Connected) {
        log_.Warning("Memory transport: client send while not connected, dropped");
        return;
    }
    if (!AcceptSend(0, data, channel)) return;
    // A stopped server leaves nothing to lock and the message vanishes; ServerStop has queued a
    // Disconnected event for the client.
    if (const auto listener = server_.lock())
        listener->inbox.push_back({MemoryEvent::Kind::Data, clientConnectionId_, channel,
                                   std::vector<std::byte>(data.begin(), data.end())});
}

void MemoryTransport::ClientDisconnect() {
    if (clientState_ == ClientState::Idle) return;
    // Must come before ResetClient, which forgets both the server and the id this event needs.
    if (const auto listener = server_.lock())
        listener->inbox.push_back({MemoryEvent::Kind::Disconnected, clientConnectionId_, 0, {}});
    ResetClient();
    RaiseClientDisconnected();
}

void MemoryTransport::ResetClient() {
    clientState_ = ClientState::Idle;
    clientInbox_.reset();
    server_.reset();
    clientConnectionId_ = 0;
}

void MemoryTransport::ClientEarlyUpdate() {
    if (!clientInbox_) return;
    // Only what arrived before this hook; a handler that disconnects ends the batch.
    const auto inbox = clientInbox_;
    MemoryInbox batch;
    batch.swap(*inbox);
    for (auto& event : batch) {
        // A disconnect and reconnect inside one handler shows here too: ClientConnect makes a new
        // inbox, and the local pointer keeps the old one alive, so their addresses cannot
        // coincide.
        if (clientInbox_ != inbox) return;
        switch (event.kind) {
            case MemoryEvent::Kind::Connected:
                clientState_ = ClientState::Connected;
                RaiseClientConnected();
                break;
            case MemoryEvent::Kind::Data:
                RaiseClientData(event.bytes, event.channel);
                break;
            case MemoryEvent::Kind::Refused:
                // Reset first, so a handler finds the client idle and may connect again at once.
                ResetClient();
                RaiseClientError(TransportError::Refused, "no in-process server listens there");
                RaiseClientDisconnected();
                return;
            case MemoryEvent::Kind::Disconnected:
                ResetClient();
                RaiseClientDisconnected();
                return;
        }
    }
}

void MemoryTransport::ServerStart() {
    if (listener_) {
        log_.Warning("Memory transport: server already running");
        return;
    }
    auto listener = std::make_shared<MemoryListener>();
    if (!network_->Listen(address, listener)) {
        log_.Error("Memory transport: another server already listens at '{0}'", address);
        return;
    }
    listener_ = std::move(listener);
    // Kept apart from the public address, which may change while the server runs; ServerStop must
    // free the name that was registered.
    listenAddress_ = address;
}

void MemoryTransport::ServerSend(int connectionId, Bytes data, int channel) {
    if (!listener_) return;
    const auto it = listener_->clients.find(connectionId);
    if (it == listener_->clients.end()) {
        log_.Warning("Memory transport: send to unknown connection {0}, dropped", connectionId);
        return;
    }
    if (!AcceptSend(connectionId, data, channel)) return;
    if (const auto inbox = it->second.lock())
        inbox->push_back({MemoryEvent::Kind::Data, 0, channel,
                          std::vector<std::byte>(data.begin(), data.end())});
}

void MemoryTransport::ServerDisconnect(int connectionId) {
    if (!listener_) return;
    const auto it = listener_->clients.find(connectionId);
    if (it == listener_->clients.end()) return;
    if (const auto inbox = it->second.lock())
        inbox->push_back({MemoryEvent::Kind::Disconnected, 0, 0, {}});
    // Erased before the event is raised, so a handler that disconnects the same id again finds
    // nothing.
    listener_->clients.erase(it);
    RaiseServerDisconnected(connectionId);
}

std::string MemoryTransport::ServerGetClientAddress(int connectionId) const {
    if (!listener_ || !listener_->clients.contains(connectionId)) return "";
    return "memory-client-" + std::to_string(connectionId);
}

void MemoryTransport::ServerStop() {
    if (!listener_) return;
    for (const auto& [id, weak] : listener_->clients)
        if (const auto inbox = weak.lock())
            inbox->push_back({MemoryEvent::Kind::Disconnected, 0, 0, {}});
    network_->Close(listenAddress_);
    listener_.reset();
}

void MemoryTransport::ServerEarlyUpdate() {
    if (!listener_) return;
    const auto listener = listener_;
    MemoryInbox batch;
    batch.swap(listener->inbox);
    for (auto& event : batch) {
        if (listener_ != listener) return;  // a handler stopped the server
        const int id = event.connectionId;
        // Events of a link the server already closed are stale.
        if (!listener->clients.contains(id)) continue;
        switch (event.kind) {
            case MemoryEvent::Kind::Connected:
                RaiseServerConnected(id);
                break;
            case MemoryEvent::Kind::Data:
                RaiseServerData(id, event.bytes, event.channel);
                break;
            case MemoryEvent::Kind::Disconnected:
                listener->clients.erase(id);
                RaiseServerDisconnected(id);
                break;
            case MemoryEvent::Kind::Refused:
                break;
        }
    }
}

void MemoryTransport::Shutdown() {
    // Both roles end without an event raised here; the other ends learn of it through their
    // inboxes.
    if (clientState_ != ClientState::Idle) {
        if (const auto listener = server_.lock())
            listener->inbox.push_back({MemoryEvent::Kind::Disconnected, clientConnectionId_, 0, {}});
        ResetClient();
    }
    ServerStop();
}

}  // namespace net
