// The balancer's reader of relay announcements, fed arbitrary bodies: each reads, with every
// field in range, or is refused with a reason; what reads is then stored, picked and listed as a
// client would ask for it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "relay/wire/RoomRecord.h"
#include "server/balancer/Announcement.h"
#include "server/balancer/RelayRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using balancer::RelayRegistry;
    std::string error;
    auto announcement =
        balancer::Announcement::Read({reinterpret_cast<const char*>(data), size}, error);
    if (!announcement) return 0;
    RelayRegistry registry(std::chrono::seconds(10));
    if (registry.Announce(std::move(*announcement), RelayRegistry::Clock::now())) return 0;
    registry.Pick(0);
    relay::ListingJson(registry.Rooms(-1, 0), -1);
    return 0;
}
