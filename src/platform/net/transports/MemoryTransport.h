// platform/net/transports/MemoryTransport.h — in-process links for tests: one server and any
// number of clients in the same process, on a shared MemoryNetwork.
#pragma once
#include <memory>
#include <string>

#include "platform/engine/Log.h"
#include "platform/net/Transport.h"
#include "platform/net/transports/MemoryNetwork.h"

namespace net {

// Timing, the same for every event: what one side does in a frame (connect, send, disconnect)
// reaches the other side at that side's next early hook, in order. Nothing is delivered inside
// the call that caused it, so tests see the same frame-by-frame behaviour as over sockets.
// Both channels are delivered reliably and in order.
class MemoryTransport : public Transport {
public:
    MemoryTransport(engine::Log& log, std::shared_ptr<MemoryNetwork> network);
    ~MemoryTransport() override;

    std::string address = "localhost";  // the name ServerStart listens under

    bool Available() const override { return true; }

    using Transport::ClientConnect;
    bool ClientConnected() const override { return clientState_ == ClientState::Connected; }
    void ClientConnect(std::string address) override;
    void ClientSend(Bytes data, int channel) override;
    void ClientDisconnect() override;

    Uri ServerUri() const override { return {"memory", address, 0}; }
    bool ServerActive() const override { return listener_ != nullptr; }
    void ServerStart() override;
    void ServerSend(int connectionId, Bytes data, int channel) override;
    void ServerDisconnect(int connectionId) override;
    std::string ServerGetClientAddress(int connectionId) const override;
    void ServerStop() override;

    int GetMaxPacketSize(int channel = kReliable) const override {
        return StandardMaxPacketSize(channel);
    }

    void ClientEarlyUpdate() override;
    void ServerEarlyUpdate() override;
    void Shutdown() override;

private:
    enum class ClientState { Idle, Connecting, Connected };

    void ResetClient();

    engine::Log& log_;
    std::shared_ptr<MemoryNetwork> network_;

    ClientState clientState_ = ClientState::Idle;
    std::shared_ptr<MemoryInbox> clientInbox_;  // new for every connect, so old links go quiet
    std::weak_ptr<MemoryListener> server_;      // the server this client is linked to
    int clientConnectionId_ = 0;                // this client's id on that server

    std::shared_ptr<MemoryListener> listener_;  // while the server runs
    std::string listenAddress_;                 // the name it listens under
};

}  // namespace net
