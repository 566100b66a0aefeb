// server/relay/RelayServer.h — one running relay: the link transport, the room rules, the HTTP
// room list and the balancer announcements.
//
// Start() binds everything and runs the relay loop on a thread of its own; Port() and
// HttpPort() give the bound ports (useful with port 0). The loop owns the transport and the
// rooms; the HTTP threads read only the snapshot it publishes.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/engine/Log.h"
#include "platform/engine/RefusalLog.h"
#include "platform/http/Server.h"
#include "platform/net/Transport.h"
#include "server/relay/BalancerAnnouncer.h"
#include "server/relay/LinkIo.h"
#include "server/relay/PunchHelper.h"
#include "server/relay/RelayOptions.h"
#include "server/relay/RelayRouter.h"
#include "server/relay/RelaySnapshot.h"
#include "server/relay/RoomListCache.h"

namespace relay {

class RelayServer : private LinkIo {
public:
    RelayServer(RelayOptions options, engine::Log& log);
    ~RelayServer() override;
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // False (with an error line) when a port cannot be bound or a setting is unusable.
    bool Start();
    // Closes every link, stops the HTTP endpoint and the announcements; safe to call twice.
    void Stop();

    int Port() const { return port_; }
    int HttpPort() const { return httpPort_; }
    int PunchPort() const { return punch_ ? punch_->Port() : 0; }
    std::shared_ptr<const RelaySnapshot> Snapshot() const;

private:
    using Clock = std::chrono::steady_clock;

    void Loop();
    void Publish(bool changed);
    http::ServerReply ServeRooms(const http::ServerRequest& request);

    void Send(int connectionId, std::span<const std::byte> message, int channel) override;
    void Close(int connectionId) override;

    RelayOptions options_;
    engine::Log& log_;
    std::unique_ptr<net::Transport> transport_;
    std::function<void(int)> waitForEvents_;
    std::unique_ptr<RelayRouter> router_;
    http::Server http_;
    engine::RefusalLog httpRefusals_;
    RoomListCache roomList_;
    std::unique_ptr<BalancerAnnouncer> announcer_;
    std::unique_ptr<PunchHelper> punch_;  // with natPunch only

    std::thread thread_;
    std::atomic<bool> stopping_{false};
    bool started_ = false;
    int port_ = 0;
    int httpPort_ = -1;
    Clock::time_point now_;  // of the current loop turn, for every event it raises

    mutable std::mutex snapshotMutex_;
    std::shared_ptr<const RelaySnapshot> snapshot_;
};

}  // namespace relay
