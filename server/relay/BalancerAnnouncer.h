// server/relay/BalancerAnnouncer.h — tells the load balancer about this relay and its rooms:
// at once after every change (changes that come while a request runs are folded into the next
// one) and every few seconds besides, on a thread of its own so the relay loop never waits.
//
// Registration: POST /api/relays with header "x-Balancer-Key" and the JSON body
//   {"relayInfo": RelayAddress, "links": n, "rooms": [public Room...], "closing": bool}
#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/engine/Log.h"
#include "server/relay/RelaySnapshot.h"

namespace relay {

class BalancerAnnouncer {
public:
    // `url` is "http://host[:port]"; throws std::runtime_error when it does not read.
    BalancerAnnouncer(const std::string& url, std::string key, double intervalSeconds,
                      engine::Log& log);
    ~BalancerAnnouncer();

    void Publish(std::shared_ptr<const RelaySnapshot> snapshot, bool changed);
    // Sends a last "closing" announcement (best effort) and ends the thread.
    void Stop();

    // At most kMaxAnnouncementBytes: rooms that would not fit are left out (and counted in
    // `left`), so the relay itself is always announced.
    static std::string Body(const RelaySnapshot& snapshot, bool closing, std::size_t* left = nullptr);

private:
    void Run();
    bool Post(const RelaySnapshot& snapshot, bool closing);

    std::string host_;
    int port_ = 7070;
    std::string key_;
    std::chrono::milliseconds interval_;
    engine::Log& log_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<const RelaySnapshot> latest_;
    bool changed_ = false;
    bool stopping_ = false;
    bool failing_ = false;  // log one line per outage, not one per try
    bool cutting_ = false;  // likewise while rooms are left out
    std::thread thread_;
};

}  // namespace relay
