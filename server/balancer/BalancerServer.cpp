#include "server/balancer/BalancerServer.h"

#include <nlohmann/json.hpp>

#include <charconv>

#include "platform/http/Secret.h"

namespace balancer {

namespace {

// A region header that is absent or does not read counts as "any".
std::int32_t RegionOf(const http::ServerRequest& request) {
    const std::string text = request.header("x-Region");
    std::int32_t region = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), region);
    if (ec != std::errc() || end != text.data() + text.size() || region < 0 || region > 6)
        return 0;
    return region;
}

}  // namespace

BalancerServer::BalancerServer(BalancerOptions options, engine::Log& log)
    : options_(std::move(options)),
      log_(log),
      registry_(std::chrono::duration_cast<RelayRegistry::Clock::duration>(
          std::chrono::duration<double>(options_.relayExpirySeconds))) {}

BalancerServer::~BalancerServer() { Stop(); }

bool BalancerServer::Start() {
    try {
        options_.Validate();
    } catch (const std::exception& e) {
        log_.Error("{0}", e.what());
        return false;
    }
    http_.Post("/api/relays/?", [this](const auto& r) { return Announce(r); });
    http_.Get("/api/join/?", [this](const auto& r) { return Join(r); });
    http_.Get(R"(/api/masterlist/([^/]+)/?)", [this](const auto& r) { return MasterList(r); });
    port_ = http_.Start(options_.bindAddress, options_.httpPort);
    if (port_ < 0) {
        log_.Error("balancer could not listen on port {0}", options_.httpPort);
        return false;
    }
    log_.Info("balancer listening on port {0}", port_);
    return true;
}

void BalancerServer::Stop() { http_.Stop(); }

http::ServerReply BalancerServer::Announce(const http::ServerRequest& request) {
    if (!http::SecretEquals(request.header("x-Balancer-Key"), options_.balancerKey)) {
        log_.Warning("refused an announcement from {0}: wrong key", request.remoteAddress);
        return {403, "forbidden", "text/plain"};
    }
    if (auto error = registry_.Announce(request.body, RelayRegistry::Clock::now())) {
        log_.Warning("refused an announcement from {0}: {1}", request.remoteAddress, *error);
        return {400, *error, "text/plain"};
    }
    return {200, "{}", "application/json"};
}

http::ServerReply BalancerServer::Join(const http::ServerRequest& request) {
    const auto relay = registry_.Pick(RegionOf(request), RelayRegistry::Clock::now());
    if (!relay) return {503, "no relay available", "text/plain"};
    return {200, nlohmann::json(*relay).dump(), "application/json"};
}

http::ServerReply BalancerServer::MasterList(const http::ServerRequest& request) {
    const std::string& text = request.matches.at(1);
    std::int32_t appId = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), appId);
    if (ec != std::errc() || end != text.data() + text.size())
        return {400, "bad application id", "text/plain"};
    const auto rooms = registry_.Rooms(appId, RegionOf(request), RelayRegistry::Clock::now());
    return {200, relay::ListingJson(rooms, -1), "application/json"};
}

}  // namespace balancer
