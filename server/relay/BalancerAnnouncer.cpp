/*
 * Keeps the balancer posted on this relay over HTTP. Publish only swaps a shared pointer under the
 * mutex; Run picks up the latest snapshot, drops the mutex and lets Post build the body and send
 * it, so a slow request holds up no publisher. A snapshot replaced before Run gets to it is not
 * sent. Stop makes Run send the newest snapshot once more, marked as closing, and then joins the
 * thread.
 */
#include "server/relay/BalancerAnnouncer.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <stdexcept>

#include "platform/http/Client.h"
#include "platform/http/HostName.h"

namespace relay {

BalancerAnnouncer::BalancerAnnouncer(const std::string& url, std::string key,
                                     double intervalSeconds, engine::Log& log)
    : key_(std::move(key)),
      interval_(static_cast<long>(intervalSeconds * 1000)),
      log_(log) {
    std::string_view rest = url;
    if (rest.rfind("http://", 0) != 0)
        throw std::runtime_error("balancer address must start with http://: " + url);
    rest.remove_prefix(7);
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    const auto colon = rest.find(':');
    host_ = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
        const auto digits = rest.substr(colon + 1);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port_);
        // The number must reach the end of the text, so "80x" and an empty port are refused, as
        // are 0 and 65536.
        if (ec != std::errc() || end != digits.data() + digits.size() || port_ <= 0 ||
            port_ > 65535)
            throw std::runtime_error("balancer address has a bad port: " + url);
    }
    if (!http::HostName::IsValid(host_))
        throw std::runtime_error("balancer address has a bad host: " + url);
    // Started last: a throw above leaves no thread behind, and Run finds host_ and port_ set.
    thread_ = std::thread([this] { Run(); });
}

BalancerAnnouncer::~BalancerAnnouncer() { Stop(); }

void BalancerAnnouncer::Publish(std::shared_ptr<const RelaySnapshot> snapshot, bool changed) {
    {
        std::lock_guard lock(mutex_);
        latest_ = std::move(snapshot);
        // Or-ed in, so an unchanged snapshot that follows cannot hide a change Run has not seen
        // yet.
        changed_ = changed_ || changed;
    }
    if (changed) wake_.notify_one();
}

void BalancerAnnouncer::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || !thread_.joinable()) return;
        stopping_ = true;
    }
    wake_.notify_one();
    // Joined with the mutex released, since Run must take it again to leave its wait.
    thread_.join();
}

std::string BalancerAnnouncer::Body(const RelaySnapshot& snapshot, bool closing,
                                    std::size_t* left) {
    std::string head = nlohmann::json{{"relayInfo", snapshot.relayInfo},
                                      {"links", snapshot.links},
                                      {"closing", closing}}
                           .dump();
    head.pop_back();  // the closing brace, to add the rooms
    head += ",\"rooms\":";
    // The rooms get what head leaves of the limit, less one byte for the last brace: a head of 300
    // bytes leaves kMaxAnnouncementBytes - 301.
    return head + ListingJson(snapshot.rooms, -1, kMaxAnnouncementBytes - head.size() - 1, left) +
           "}";
}

bool BalancerAnnouncer::Post(const RelaySnapshot& snapshot, bool closing) {
    http::Request request{host_, port_, "/api/relays", {{"x-Balancer-Key", key_}},
                          std::chrono::milliseconds(2000)};
    std::size_t left = 0;
    const auto body = Body(snapshot, closing, &left);
    // cutting_ and failing_ need no lock, as Post runs only on the announcer's thread.
    if (left > 0 && !cutting_)
        log_.Warning("balancer announcement leaves out {0} of {1} rooms to stay within {2} bytes",
                     left, snapshot.rooms.size(), kMaxAnnouncementBytes);
    cutting_ = left > 0;
    const auto response = http::Client::Post(request, body, "application/json");
    if (!response.Ok()) {
        if (!failing_) log_.Warning("balancer announcement failed: {0}", response.error);
        failing_ = true;
        return false;
    }
    if (failing_) log_.Info("balancer reachable again");
    failing_ = false;
    return true;
}

void BalancerAnnouncer::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        // The predicate is tested before waiting, so a change published during the last Post goes
        // out at once.
        wake_.wait_for(lock, interval_, [this] { return stopping_ || changed_; });
        auto snapshot = latest_;
        const bool stopping = stopping_;
        // Cleared before the mutex is dropped; a Publish during the request sets it again.
        changed_ = false;
        if (!snapshot) {
            if (stopping) return;
            continue;
        }
        lock.unlock();
        // The result is not used: after a failure the next change or the next interval brings
        // another try.
        Post(*snapshot, stopping);
        lock.lock();
        if (stopping) return;
    }
}

}  // namespace relay
