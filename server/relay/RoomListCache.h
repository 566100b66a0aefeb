// server/relay/RoomListCache.h — the compressed room list, built when the rooms change and at
// most once per interval for each application, so a GET serves bytes that already exist.
//
// Whoever owns the rooms feeds the latest list (from any thread); the HTTP side asks for the
// body of one application. A list is at most one interval older than the rooms it was fed.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "relay/wire/RoomRecord.h"

namespace relay {

class RoomListCache {
public:
    using Clock = std::chrono::steady_clock;
    using Rooms = std::shared_ptr<const std::vector<RoomRecord>>;

    explicit RoomListCache(Clock::duration interval = std::chrono::milliseconds(250));

    void SetRooms(Rooms rooms);
    // The body for one application (-1: every application).
    std::shared_ptr<const std::string> Compressed(std::int32_t appId, Clock::time_point now);

    // Base64 of the little-endian UTF-8 byte count of the JSON, then the gzip of the JSON.
    static std::string Compress(const std::string& json);

private:
    struct Built {
        std::shared_ptr<const std::string> body;
        std::uint64_t version = 0;  // of the rooms it was built from
        Clock::time_point at;
    };

    Clock::duration interval_;
    std::mutex mutex_;
    Rooms rooms_;
    std::uint64_t version_ = 0;
    std::map<std::int32_t, Built> built_;  // only applications that have public rooms, and -1
    std::shared_ptr<const std::string> empty_;
};

}  // namespace relay
