// server/relay/RelayServer.h — one running relay: its link loops, the room rules, the HTTP room
// list and the balancer announcements.
//
// Start() binds everything and runs the link loops, each on a thread of its own and all on the
// one link port; Port() and HttpPort() give the bound ports (useful with port 0). The rules (one
// RelayRouter: rooms, codes and limits over every loop) run under one lock, taken by the loop
// whose event it is; the HTTP threads read only the snapshot they publish.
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
#include "server/relay/LinkLoop.h"
#include "server/relay/PunchHelper.h"
#include "server/relay/RelayOptions.h"
#include "server/relay/RelayRouter.h"
#include "server/relay/RelaySnapshot.h"
#include "server/relay/RoomListCache.h"

namespace relay {

class RelayServer : private LinkIo, private LinkEvents {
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

    // The rules' lock held.
    void Publish(bool changed);
    http::ServerReply ServeRooms(const http::ServerRequest& request);
    void Abandon();  // undoes a start that failed half way

    void Send(LinkId link, std::span<const std::byte> message, int channel) override;
    void Close(LinkId link) override;

    void OnEvents(std::span<const LinkEvent> events, std::span<const std::byte> bytes,
                  Clock::time_point now) override;
    void OnTurn(LinkLoop& loop, Clock::time_point now) override;

    RelayOptions options_;
    engine::Log& log_;
    std::vector<std::unique_ptr<LinkLoop>> loops_;
    std::mutex rulesMutex_;  // the router, the punch helper and the timers below
    std::unique_ptr<RelayRouter> router_;
    http::Server http_;
    engine::RefusalLog httpRefusals_;
    RoomListCache roomList_;
    std::unique_ptr<BalancerAnnouncer> announcer_;
    std::unique_ptr<PunchHelper> punch_;  // with natPunch only

    bool started_ = false;
    int port_ = 0;
    int httpPort_ = -1;
    std::atomic<Clock::rep> nextTick_{0};
    Clock::time_point nextPublish_;
    int publishedLinks_ = 0;

    mutable std::mutex snapshotMutex_;
    std::shared_ptr<const RelaySnapshot> snapshot_;
};

}  // namespace relay
