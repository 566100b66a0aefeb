/*
 * Translates between the relay's wire messages and the structs and values its rules work with. A
 * message is one opcode byte followed by its fields without names or tags, so the order of the
 * calls in each method is the wire format, and p carries the position from one field to the next.
 * Readers start at 1 and leave it to the caller to have looked at the opcode. Writers fill a
 * buffer the caller owns and return a view of the part they used. A CRVError from a read is not
 * caught here and reaches the caller.
 */
#include "server/relay/RelayMessages.h"

namespace relay {

namespace {

// Absent strings become empty ones: nothing the relay keeps or lists is ever null.
std::string Text(RelayMessages::Message m, std::int32_t& p) {
    return CRVTools::ReadString(m, p).value_or(std::string());
}

}  // namespace

// Does not go through Text, so the caller can tell an absent key from an empty one.
std::optional<std::string> RelayMessages::ReadKey(Message m) {
    std::int32_t p = 1;
    return CRVTools::ReadString(m, p);
}

// Each field is read in a statement of its own, because the evaluation order of function arguments
// is not fixed and a swap would misread everything after it.
CreateRoomRequest RelayMessages::ReadCreateRoom(Message m) {
    std::int32_t p = 1;
    CreateRoomRequest r;
    r.maxPlayers = CRVTools::ReadInt(m, p);
    r.name = Text(m, p);
    r.isPublic = CRVTools::ReadBool(m, p);
    r.extraData = Text(m, p);
    r.localAddressKnown = CRVTools::ReadBool(m, p);
    // Read even when localAddressKnown is false: the string is on the wire either way, and
    // skipping it would shift natPunch and all that follows.
    r.localAddress = Text(m, p);
    r.natPunch = CRVTools::ReadBool(m, p);
    r.directPort = CRVTools::ReadInt(m, p);
    r.appId = CRVTools::ReadInt(m, p);
    r.version = Text(m, p);
    return r;
}

JoinRequest RelayMessages::ReadJoin(Message m) {
    std::int32_t p = 1;
    JoinRequest r;
    r.code = Text(m, p);
    r.directCapable = CRVTools::ReadBool(m, p);
    // The address is an optional tail. When the message ends after the flag, p equals m.size() and
    // the field keeps its default.
    if (static_cast<std::size_t>(p) < m.size()) r.localAddress = Text(m, p);
    return r;
}

// The target lies behind the payload, so its position is known only once the payload has been
// read.
DataFrame RelayMessages::ReadSendData(Message m) {
    std::int32_t p = 1;
    DataFrame f;
    f.payload = CRVTools::ReadBytesView(m, p);
    f.target = CRVTools::ReadInt(m, p);
    return f;
}

std::int32_t RelayMessages::ReadKick(Message m) {
    std::int32_t p = 1;
    return CRVTools::ReadInt(m, p);
}

// Every value has a flag before it, and an unset flag means no value follows. An update of name
// and maxPlayers alone reads as true, name, false, false, true, number.
RoomUpdate RelayMessages::ReadRoomUpdate(Message m) {
    std::int32_t p = 1;
    RoomUpdate u;
    if (CRVTools::ReadBool(m, p)) u.name = Text(m, p);
    if (CRVTools::ReadBool(m, p)) u.extraData = Text(m, p);
    // Two bools in a row: the first says whether the setting is sent, the second is the setting.
    // True then false makes the room private; a lone false leaves it alone.
    if (CRVTools::ReadBool(m, p)) u.isPublic = CRVTools::ReadBool(m, p);
    if (CRVTools::ReadBool(m, p)) u.maxPlayers = CRVTools::ReadInt(m, p);
    return u;
}

// The returned view points into buffer, here and in the writers below, so it holds only until the
// buffer is reused or goes away.
std::span<const std::byte> RelayMessages::Code(std::span<std::byte> buffer, OpCodes code) {
    std::int32_t p = 0;
    CRVTools::WriteByte(buffer, p, static_cast<std::uint8_t>(code));
    return buffer.first(static_cast<std::size_t>(p));
}

std::span<const std::byte> RelayMessages::WithInt(std::span<std::byte> buffer, OpCodes code,
                                                  std::int32_t value) {
    std::int32_t p = 0;
    CRVTools::WriteByte(buffer, p, static_cast<std::uint8_t>(code));
    CRVTools::WriteInt(buffer, p, value);
    return buffer.first(static_cast<std::size_t>(p));
}

// A code of 5 plain letters takes 15 bytes: 1 for the opcode, 4 for the count and 10 for the
// UTF-16 units.
std::span<const std::byte> RelayMessages::RoomCreated(std::span<std::byte> buffer,
                                                      const std::string& code) {
    std::int32_t p = 0;
    CRVTools::WriteByte(buffer, p, static_cast<std::uint8_t>(OpCodes::RoomCreated));
    CRVTools::WriteString(buffer, p, code);
    return buffer.first(static_cast<std::size_t>(p));
}

// Same layout as the frame ReadSendData takes in, with the sender in the place of the target.
std::span<const std::byte> RelayMessages::GetData(std::span<std::byte> buffer,
                                                  std::span<const std::byte> payload,
                                                  std::int32_t sender) {
    std::int32_t p = 0;
    CRVTools::WriteByte(buffer, p, static_cast<std::uint8_t>(OpCodes::GetData));
    CRVTools::WriteBytes(buffer, p, payload);
    CRVTools::WriteInt(buffer, p, sender);
    return buffer.first(static_cast<std::size_t>(p));
}

std::span<const std::byte> RelayMessages::RequestNATConnection(std::span<std::byte> buffer,
                                                               const std::string& token,
                                                               std::int32_t punchPort) {
    std::int32_t p = 0;
    CRVTools::WriteByte(buffer, p, static_cast<std::uint8_t>(OpCodes::RequestNATConnection));
    CRVTools::WriteString(buffer, p, token);
    CRVTools::WriteInt(buffer, p, punchPort);
    return buffer.first(static_cast<std::size_t>(p));
}

// The receiver must read address, port and punch in this order; a new field can only go after them
// without moving the others.
std::span<const std::byte> RelayMessages::DirectConnectIP(std::span<std::byte> buffer,
                                                          const std::string& address,
                                                          std::int32_t port, bool punch) {
    std::int32_t p = 0;
    CRVTools::WriteByte(buffer, p, static_cast<std::uint8_t>(OpCodes::DirectConnectIP));
    CRVTools::WriteString(buffer, p, address);
    CRVTools::WriteInt(buffer, p, port);
    CRVTools::WriteBool(buffer, p, punch);
    return buffer.first(static_cast<std::size_t>(p));
}

}  // namespace relay
