// relay/wire/OpCodes.h — the first byte of every relay message.
#pragma once
#include <cstdint>

// Message codes of the relay link. 15 and 16 are unassigned; the heartbeat byte is not a code.
enum class OpCodes : std::uint8_t {
    Default = 0,
    RequestID = 1,
    JoinServer = 2,
    SendData = 3,
    GetID = 4,
    ServerJoined = 5,
    GetData = 6,
    CreateRoom = 7,
    ServerLeft = 8,
    PlayerDisconnected = 9,
    RoomCreated = 10,
    LeaveRoom = 11,
    KickPlayer = 12,
    AuthenticationRequest = 13,
    AuthenticationResponse = 14,
    Authenticated = 17,
    UpdateRoomData = 18,
    ServerConnectionData = 19,
    RequestNATConnection = 20,
    DirectConnectIP = 21,
};

// The one-byte keep-alive a linked copy sends every few seconds; the relay does not answer it.
inline constexpr std::uint8_t kHeartbeatByte = 200;

// Bytes a SendData or GetData frame adds around its payload: code, payload length, relay id.
inline constexpr int kDataFrameOverhead = 1 + 4 + 4;

// Size of the buffer a punch request (bool, then the token string) is built in: a token of
// 72 UTF-16 units makes 149 bytes and fits, 73 do not.
inline constexpr int kPunchRequestBufferSize = 150;
