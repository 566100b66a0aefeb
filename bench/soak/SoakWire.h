// bench/soak/SoakWire.h — the relay messages the soak's copies send, built with the relay's own
// field writers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "relay/wire/CRVTools.h"
#include "relay/wire/OpCodes.h"

namespace soak {

using Bytes = std::vector<std::byte>;

// Turns each message a copy sends into one byte vector: Build writes the opcode byte, lets the
// caller's lambda append its fields, then cuts the buffer to the length written. The helpers below
// differ only in opcode and fields, while Heartbeat is a single bare byte and skips Build.
template <typename F>
Bytes Build(OpCodes code, F fields) {
    Bytes buffer(40000);
    std::int32_t p = 0;
    CRVTools::WriteByte(buffer, p, static_cast<std::uint8_t>(code));
    // The lambda must take p by reference: the resize below relies on it, and a copy would leave p
    // at 1, so only the opcode would be sent.
    fields(std::span<std::byte>(buffer), p);
    buffer.resize(static_cast<size_t>(p));
    return buffer;
}

inline Bytes KeyAnswer(const std::string& key) {
    return Build(OpCodes::AuthenticationResponse,
                 [&](auto d, auto& p) { CRVTools::WriteString(d, p, key); });
}

inline Bytes CreateRoom(const std::string& name) {
    return Build(OpCodes::CreateRoom, [&](auto d, auto& p) {
        CRVTools::WriteInt(d, p, 2);
        CRVTools::WriteString(d, p, name);
        CRVTools::WriteBool(d, p, true);
        CRVTools::WriteString(d, p, "");
        CRVTools::WriteBool(d, p, false);
        CRVTools::WriteString(d, p, "");
        CRVTools::WriteBool(d, p, false);
        CRVTools::WriteInt(d, p, 7777);
        CRVTools::WriteInt(d, p, 1);
        CRVTools::WriteString(d, p, "1");
    });
}

inline Bytes Join(const std::string& code) {
    return Build(OpCodes::JoinServer, [&](auto d, auto& p) {
        CRVTools::WriteString(d, p, code);
        CRVTools::WriteBool(d, p, false);
    });
}

// A host passes the id it read from ServerJoined, a client passes 0.
inline Bytes SendData(std::span<const std::byte> payload, std::int32_t target) {
    return Build(OpCodes::SendData, [&](auto d, auto& p) {
        CRVTools::WriteBytes(d, p, payload);
        CRVTools::WriteInt(d, p, target);
    });
}

inline Bytes Heartbeat() { return {std::byte{kHeartbeatByte}}; }

}  // namespace soak
