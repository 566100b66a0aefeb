// server/balancer/BalancerServer.h — the load balancer's HTTP endpoint:
//   POST /api/relays                 a relay's announcement (header x-Balancer-Key)
//   GET  /api/join/                  header x-Region: the RelayAddress JSON of a relay to use
//   GET  /api/masterlist/{appId}     header x-Region: the JSON array of rooms of live relays
#pragma once
#include "platform/engine/Log.h"
#include "platform/engine/RefusalLog.h"
#include "platform/http/Server.h"
#include "server/balancer/BalancerOptions.h"
#include "server/balancer/RelayRegistry.h"
#include "server/relay/AuthThrottle.h"

namespace balancer {

class BalancerServer {
public:
    BalancerServer(BalancerOptions options, engine::Log& log);
    ~BalancerServer();

    bool Start();
    void Stop();
    int HttpPort() const { return port_; }

private:
    http::ServerReply Announce(const http::ServerRequest& request);
    http::ServerReply Join(const http::ServerRequest& request);
    http::ServerReply MasterList(const http::ServerRequest& request);
    void Tick();

    BalancerOptions options_;
    engine::Log& log_;
    RelayRegistry registry_;
    relay::AuthThrottle keyThrottle_;  // touched on the HTTP thread only
    engine::RefusalLog refusals_;
    http::Server http_;
    int port_ = -1;
};

}  // namespace balancer
