// Every reader of the relay's message layouts, fed arbitrary bytes: each either reads or throws
// CRVError, and never reads past the message.
#include <cstddef>
#include <cstdint>
#include <span>

#include "relay/wire/CRVTools.h"
#include "server/relay/RelayMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto message = std::as_bytes(std::span(data, size));
    // Catches CRVError alone, so an exception of another type escapes and fails the run. Wrapping
    // each reader separately lets the later ones run after an earlier one refuses.
    const auto guarded = [&](auto read) {
        try {
            read();
        } catch (const CRVError&) {
        }
    };
    using relay::RelayMessages;
    guarded([&] { RelayMessages::ReadKey(message); });
    guarded([&] { RelayMessages::ReadCreateRoom(message); });
    guarded([&] { RelayMessages::ReadJoin(message); });
    guarded([&] { RelayMessages::ReadSendData(message); });
    guarded([&] { RelayMessages::ReadKick(message); });
    guarded([&] { RelayMessages::ReadRoomUpdate(message); });
    // Reads one message as a chain of fields sharing position p. Each round spends at least the
    // selector byte, so the loop ends; a selector of 6 gives 6 % 4 = 2 and reads an int.
    guarded([&] {
        std::int32_t p = 0;
        while (static_cast<std::size_t>(p) < size) {
            switch (CRVTools::ReadByte(message, p) % 4) {
                case 0: CRVTools::ReadString(message, p); break;
                case 1: CRVTools::ReadBytes(message, p); break;
                case 2: CRVTools::ReadInt(message, p); break;
                default: CRVTools::ReadChar(message, p); break;
            }
        }
    });
    return 0;
}
