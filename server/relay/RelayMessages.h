// server/relay/RelayMessages.h — the relay's side of the message layouts: what it reads from a
// linked copy and what it writes back. Field encodings are CRVTools'; a read that runs past the
// message throws CRVError, and the caller drops that message.
//
// From a copy (after the code byte):
//   AuthenticationResponse  string key
//   CreateRoom              int32 capacity, string name, bool public, string extra data,
//                           bool local address known, string local address, bool NAT punch,
//                           int32 direct port, int32 application id, string version
//   JoinServer              string code, bool direct-capable[, string local address]
//   SendData                bytes payload, int32 target relay id (0: the host)
//   KickPlayer              int32 relay id
//   UpdateRoomData          four (bool flag[, value]) pairs: name, extra data, public, capacity
// To a copy:
//   RoomCreated string code; ServerJoined int32 relay id; PlayerDisconnected int32 relay id;
//   GetData bytes payload, int32 sender relay id; RequestNATConnection string token, int32 punch
//   port; DirectConnectIP string peer address, int32 peer port, bool punch; ServerLeft,
//   AuthenticationRequest and Authenticated carry nothing.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "relay/wire/CRVTools.h"
#include "relay/wire/OpCodes.h"

namespace relay {

struct CreateRoomRequest {
    std::int32_t maxPlayers = 0;
    std::string name;
    bool isPublic = false;
    std::string extraData;
    bool localAddressKnown = false;
    std::string localAddress;
    bool natPunch = false;
    std::int32_t directPort = 0;
    std::int32_t appId = 0;
    std::string version;
};

struct JoinRequest {
    std::string code;
    bool directCapable = false;
    std::optional<std::string> localAddress;  // absent in the relay-only form
};

struct RoomUpdate {
    std::optional<std::string> name;
    std::optional<std::string> extraData;
    std::optional<bool> isPublic;
    std::optional<std::int32_t> maxPlayers;
};

struct DataFrame {
    std::span<const std::byte> payload;  // a view into the received message
    std::int32_t target = 0;
};

class RelayMessages {
public:
    using Message = std::span<const std::byte>;

    // Each reader starts after the code byte (position 1).
    static std::optional<std::string> ReadKey(Message m);
    static CreateRoomRequest ReadCreateRoom(Message m);
    static JoinRequest ReadJoin(Message m);
    static DataFrame ReadSendData(Message m);
    static std::int32_t ReadKick(Message m);
    static RoomUpdate ReadRoomUpdate(Message m);

    // Each writer builds one message from position 0 of `buffer` and returns the written bytes.
    static std::span<const std::byte> Code(std::span<std::byte> buffer, OpCodes code);
    static std::span<const std::byte> WithInt(std::span<std::byte> buffer, OpCodes code,
                                              std::int32_t value);
    static std::span<const std::byte> RoomCreated(std::span<std::byte> buffer,
                                                  const std::string& code);
    static std::span<const std::byte> GetData(std::span<std::byte> buffer,
                                              std::span<const std::byte> payload,
                                              std::int32_t sender);
    static std::span<const std::byte> RequestNATConnection(std::span<std::byte> buffer,
                                                           const std::string& token,
                                                           std::int32_t punchPort);
    static std::span<const std::byte> DirectConnectIP(std::span<std::byte> buffer,
                                                      const std::string& address,
                                                      std::int32_t port, bool punch);
};

}  // namespace relay
