/*
 * Serves relay announcements, join requests and room lists over HTTP, all backed by one
 * RelayRegistry. Announcements pass the throttle, the key check and the parser before they reach
 * the registry; the two GET routes only read from it. A periodic tick expires silent relays,
 * prunes the throttle and flushes the refusal counts.
 */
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
    // The whole text must be a number from 0 to 6: "3x" stops at the x and so counts as 0.
    if (ec != std::errc() || end != text.data() + text.size() || region < 0 || region > 6)
        return 0;
    return region;
}

// A wrong key makes its address wait this long before its next post is judged, doubled per
// recent failure up to the cap.
constexpr double kWrongKeyDelaySeconds = 1.0;
// With both constants, successive wrong keys add 1, 2, 4, 8, 16 and then 30 seconds.
constexpr double kWrongKeyDelayMaxSeconds = 30.0;
// The largest master-list answer: rooms past it are left out.
constexpr std::size_t kMaxListBytes = 4 << 20;
// Expiry is noticed only on a tick, so a silent relay can be offered for about this much longer
// than its limit.
constexpr auto kTickInterval = std::chrono::milliseconds(250);

}  // namespace

// The initializers read options_, not the parameter, which has already been moved from; options_
// must therefore stay declared before registry_.
BalancerServer::BalancerServer(BalancerOptions options, engine::Log& log)
    : options_(std::move(options)),
      log_(log),
      registry_(std::chrono::duration_cast<RelayRegistry::Clock::duration>(
          std::chrono::duration<double>(options_.relayExpirySeconds))),
      keyThrottle_(kWrongKeyDelaySeconds, kWrongKeyDelayMaxSeconds),
      refusals_(log_, "balancer") {}

// Ends serving before the members that the handlers use are destroyed.
BalancerServer::~BalancerServer() { Stop(); }

// Installs the limit, routes and tick before listening, so no request meets a half-configured
// server. Bad settings or a failed listen are logged and return false.
bool BalancerServer::Start() {
    try {
        options_.Validate();
    } catch (const std::exception& e) {
        log_.Error("{0}", e.what());
        return false;
    }
    http_.SetMaxBodySize(relay::kMaxAnnouncementBytes);
    http_.Post("/api/relays/?", [this](const auto& r) { return Announce(r); });
    http_.Get("/api/join/?", [this](const auto& r) { return Join(r); });
    http_.Get(R"(/api/masterlist/([^/]+)/?)", [this](const auto& r) { return MasterList(r); });
    http_.OnRefusal([this](std::string_view reason, std::string_view from) {
        refusals_.Count(reason, from);
    });
    http_.OnTick([this] { Tick(); }, kTickInterval);
    port_ = http_.Start(options_.bindAddress, options_.httpPort);
    if (port_ < 0) {
        log_.Error("balancer could not listen on port {0}", options_.httpPort);
        return false;
    }
    log_.Info("balancer listening on port {0}", port_);
    return true;
}

void BalancerServer::Stop() { http_.Stop(); }

void BalancerServer::Tick() {
    const auto now = RelayRegistry::Clock::now();
    registry_.Expire(now);
    keyThrottle_.Prune(now);
    refusals_.Flush(now);
}

http::ServerReply BalancerServer::Announce(const http::ServerRequest& request) {
    const auto now = RelayRegistry::Clock::now();
    const auto& from = request.remoteAddress;
    // Judged before the key is compared, so even the right key gets 429 during the wait. Such
    // attempts are not recorded as failures and do not lengthen it.
    if (keyThrottle_.NextAttempt(from) > now) {
        refusals_.Count("wrong key earlier", from, now);
        return {429, "too many wrong keys, wait", "text/plain"};
    }
    if (!http::SecretEquals(request.header("x-Balancer-Key"), options_.balancerKey)) {
        keyThrottle_.RecordFailure(from, now);
        refusals_.Count("wrong key", from, now);
        return {403, "forbidden", "text/plain"};
    }
    keyThrottle_.RecordSuccess(from);
    std::string error;
    auto announcement = Announcement::Read(request.body, error);
    if (announcement) {
        if (auto refused = registry_.Announce(std::move(*announcement), now)) error = *refused;
    }
    // An empty error means accepted: both the parser and the registry report refusal through this
    // string.
    if (!error.empty()) {
        // Cutting at the colon keeps parser details out of the reason, so differing parse errors
        // count as one.
        refusals_.Count(error.substr(0, error.find(':')), from, now);
        return {400, error, "text/plain"};
    }
    return {200, "{}", "application/json"};
}

http::ServerReply BalancerServer::Join(const http::ServerRequest& request) {
    // Pick falls back to other regions, so 503 means that no relay is registered at all.
    const auto relay = registry_.Pick(RegionOf(request));
    if (!relay) return {503, "no relay available", "text/plain"};
    return {200, nlohmann::json(*relay).dump(), "application/json"};
}

http::ServerReply BalancerServer::MasterList(const http::ServerRequest& request) {
    const std::string& text = request.matches.at(1);
    std::int32_t appId = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), appId);
    // Trailing characters and numbers too large for 32 bits are both refused; -1 reads and selects
    // every application.
    if (ec != std::errc() || end != text.data() + text.size())
        return {400, "bad application id", "text/plain"};
    // Rooms returns copies, so the JSON is built without holding the registry's lock.
    const auto rooms = registry_.Rooms(appId, RegionOf(request));
    return {200, relay::ListingJson(rooms, -1, kMaxListBytes), "application/json"};
}

}  // namespace balancer
