// platform/net/transports/TcpTransport.h — links over TCP, IPv4. Every channel is delivered
// reliably and in order; each message travels as one frame (see TcpConnection.h).
//
// No threads: sockets are non-blocking and polled in the frame hooks (epoll on the server, so a
// relay with thousands of links only visits the active ones). Received frames are raised in the
// early hooks; sends are queued and written once per frame in the late hooks.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/RefusalLog.h"
#include "platform/net/Transport.h"
#include "platform/net/transports/TcpConnection.h"

namespace net {

class TcpTransport : public Transport {
public:
    explicit TcpTransport(engine::Log& log);
    ~TcpTransport() override;

    uint16_t port = 7777;          // where the server listens and the client connects; 0 picks one
    std::string bindAddress = "0.0.0.0";  // the server's local IPv4 address
    int maxConnections = 10000;    // a server refuses links beyond this many
    int connectTimeoutMs = 10000;  // a client attempt that has no answer by then fails
    // A link whose unsent bytes grow past this is dropped, so a peer that stops reading cannot
    // make the server hold its traffic without bound.
    size_t maxQueuedBytes = 4 * 1024 * 1024;
    // Several servers of one process may listen on one port; the kernel spreads new links among
    // them (SO_REUSEPORT). Each must set it before ServerStart.
    bool sharePort = false;

    bool Available() const override { return true; }

    using Transport::ClientConnect;
    bool ClientConnected() const override;
    void ClientConnect(std::string address) override;
    // A port in the URI overrides the port setting for this connect.
    void ClientConnect(const Uri& uri) override;
    void ClientSend(Bytes data, int channel) override;
    void ClientDisconnect() override;

    Uri ServerUri() const override;
    bool ServerActive() const override { return listenFd_ >= 0; }
    void ServerStart() override;
    void ServerSend(int connectionId, Bytes data, int channel) override;
    void ServerDisconnect(int connectionId) override;
    std::string ServerGetClientAddress(int connectionId) const override;
    void ServerStop() override;

    int GetMaxPacketSize(int channel = kReliable) const override {
        return StandardMaxPacketSize(channel);
    }

    void ClientEarlyUpdate() override;
    void ClientLateUpdate() override;
    void ServerEarlyUpdate() override;
    void ServerLateUpdate() override;
    void Shutdown() override;

    // The port the running server is bound to (after binding port 0), or 0.
    uint16_t ServerPort() const { return boundPort_; }
    // Blocks until a socket of this transport (or `wakeFd`, when given) has something to do, or
    // the time is up, so a server loop need not spin.
    void WaitForEvents(int timeoutMs, int wakeFd = -1);

private:
    enum class ClientState { Idle, Connecting, Connected };
    struct Failure {
        TransportError error;
        std::string reason;
    };

    void StartConnect(const std::string& host, uint16_t targetPort);
    void FailClient(TransportError error, const std::string& reason);
    void DropClient();
    void FinishConnecting();
    void Accept();
    void ReadFrom(TcpConnection& connection);
    // Closes a server link and reports it; the object lives on until the hook ends, because a
    // handler may still hold a view of its bytes.
    void CloseLink(int connectionId, std::optional<Failure> failure);
    void Retire(std::unique_ptr<TcpConnection> connection);

    engine::Log& log_;
    engine::RefusalLog closes_;       // links closed for what they sent or did not take
    std::vector<std::byte> scratch_;  // one receive buffer for every link

    ClientState clientState_ = ClientState::Idle;
    std::unique_ptr<TcpConnection> client_;
    std::optional<Failure> clientFailure_;  // reported at the next client early hook
    std::chrono::steady_clock::time_point connectDeadline_;

    int listenFd_ = -1;
    int epollFd_ = -1;
    uint16_t boundPort_ = 0;
    int nextConnectionId_ = 1;
    std::unordered_map<int, std::unique_ptr<TcpConnection>> links_;
    std::vector<int> toFlush_;  // links with queued bytes, each listed once
    std::vector<std::unique_ptr<TcpConnection>> retired_;
};

}  // namespace net
