/*
 * Keeps one compressed listing per application and rebuilds it on request, not when rooms arrive.
 * SetRooms swaps the list and raises the version; Compressed compares that version and the body's
 * age to decide whether to build again. One mutex covers both.
 */
#include "server/relay/RoomListCache.h"

#include <algorithm>

#include "platform/http/Base64.h"
#include "platform/http/Gzip.h"

namespace relay {

RoomListCache::RoomListCache(Clock::duration interval)
    : interval_(interval),
      rooms_(std::make_shared<const std::vector<RoomRecord>>()),
      empty_(std::make_shared<const std::string>(Compress("[]"))) {}

void RoomListCache::SetRooms(Rooms rooms) {
    std::lock_guard lock(mutex_);
    rooms_ = rooms ? std::move(rooms) : std::make_shared<const std::vector<RoomRecord>>();
    ++version_;
    // Forget applications that have no room now, so asking for many ids keeps nothing.
    std::erase_if(built_, [&](const auto& kv) {
        return kv.first != -1 && std::none_of(rooms_->begin(), rooms_->end(), [&](const auto& r) {
                   return r.isPublic && r.appId == kv.first;
               });
    });
}

std::shared_ptr<const std::string> RoomListCache::Compressed(std::int32_t appId,
                                                             Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = built_.find(appId);
    // An outdated body is still served while younger than the interval: built at 0 ms with 250 ms,
    // it is replaced by a request at 250 ms, not at 100.
    if (it != built_.end() && (it->second.version == version_ || now - it->second.at < interval_))
        return it->second.body;
    if (appId != -1 && std::none_of(rooms_->begin(), rooms_->end(), [&](const auto& r) {
            // Answered without an entry in built_, so unknown ids do not grow the map.
            return r.isPublic && r.appId == appId;
        }))
        return empty_;
    Built fresh{std::make_shared<const std::string>(Compress(ListingJson(*rooms_, appId))),
                version_, now};
    built_[appId] = fresh;
    return fresh.body;
}

std::string RoomListCache::Compress(const std::string& json) {
    const auto packed = http::Gzip::Compress(std::as_bytes(std::span(json)));
    std::vector<std::byte> block(4 + packed.size());
    const auto size = static_cast<std::uint32_t>(json.size());
    // Lowest byte first: a size of 300 becomes 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i) block[i] = static_cast<std::byte>(size >> (8 * i));
    std::copy(packed.begin(), packed.end(), block.begin() + 4);
    return http::Base64::Encode(block);
}

}  // namespace relay
