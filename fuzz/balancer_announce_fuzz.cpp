// The balancer's reader of relay announcements, fed arbitrary bodies: each is stored or refused
// with a reason, and what was stored is then picked and listed as a client would ask for it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "relay/wire/RoomRecord.h"
#include "server/balancer/RelayRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using balancer::RelayRegistry;
    RelayRegistry registry(std::chrono::seconds(10));
    const auto now = RelayRegistry::Clock::now();
    const std::string body(reinterpret_cast<const char*>(data), size);
    if (registry.Announce(body, now)) return 0;
    registry.Pick(0, now);
    relay::ListingJson(registry.Rooms(-1, 0, now), -1);
    return 0;
}
