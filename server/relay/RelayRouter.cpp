/*
 * Relays messages between linked copies, grouped in rooms of one host and its clients. OnLinkUp,
 * OnMessage and OnLinkDown follow a link's life: messages are held until Judge accepts its key,
 * then Dispatch hands them to the handlers that create, join, change or leave rooms and forward
 * data. links_ owns the links and rooms_ the rooms; the other maps and the room members are plain
 * pointers into them, which LeaveRoom and OnLinkDown must clear before an object dies. Tick closes
 * silent, late and refused links. Nothing here takes a lock, so calls on one router must not
 * overlap.
 */
#include "server/relay/RelayRouter.h"

#include <arpa/inet.h>

#include <algorithm>

#include "platform/http/Secret.h"
#include "relay/wire/CRVTools.h"
#include "relay/wire/OpCodes.h"
#include "server/relay/RelayMessages.h"

namespace relay {

namespace {

// Listed texts are kept short so a full room list stays a small HTTP body.
constexpr std::size_t kMaxListedText = 256;
// What one held message costs beyond its bytes, so that many tiny ones are counted too.
constexpr std::size_t kPendingOverhead = 64;

// Steps back over UTF-8 continuation bytes so no character is split. If a three-byte character
// starts at byte 254, bytes 256 and 255 are continuations, the cut lands on 254 and the whole
// character goes. Reading text[256] is in range because the text is longer than that here.
std::string Clip(std::string text) {
    if (text.size() <= kMaxListedText) return text;
    std::size_t cut = kMaxListedText;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

// Lets players type room codes in either case. Only a to z change, whatever the locale; other
// bytes stay as they are.
std::string UpperAscii(std::string text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

template <typename Rep, typename Period>
RelayRouter::Clock::duration Ticks(std::chrono::duration<Rep, Period> d) {
    return std::chrono::duration_cast<RelayRouter::Clock::duration>(d);
}

// A duration counted in double does not convert implicitly to a clock's integer ticks, so the cast
// is explicit; it drops any fraction of a tick.
RelayRouter::Clock::duration Seconds(double s) {
    return Ticks(std::chrono::duration<double>(s));
}

}  // namespace

// out_ is the one buffer every outgoing message is built in. It has room for the largest accepted
// message plus the data frame's own fields, so a forwarded payload fits.
RelayRouter::RelayRouter(const RelayOptions& options, int maxMessageSize, LinkIo& io,
                         engine::Log& log)
    : options_(options),
      maxMessageSize_(maxMessageSize),
      io_(io),
      log_(log),
      throttle_(options.refusedCloseDelaySeconds, options.refusedDelayMaxSeconds),
      refusals_(log, "relay links"),
      out_(static_cast<std::size_t>(maxMessageSize) + kDataFrameOverhead) {}

// The bytes usually lie in out_, which the next RelayMessages writer overwrites, so io_.Send must
// be done with them by the time it returns.
void RelayRouter::Send(const Link& link, std::span<const std::byte> message, int channel) {
    io_.Send(link.connectionId, message, channel);
}

// Works whether or not io_.Close reports back through OnLinkDown before returning: the map tells
// if the cleanup is still to do. Afterwards the Link is destroyed, so callers must not touch their
// reference again.
void RelayRouter::CloseLink(LinkId connectionId) {
    io_.Close(connectionId);
    if (links_.contains(connectionId)) OnLinkDown(connectionId);
}

// Only records the bad message; the link stays open and the caller drops the message.
void RelayRouter::Complain(Link& link, Complaint kind, const std::string& why) {
    // A stranger opens links at will: before the key, only the count grows.
    if (link.auth != Auth::Accepted) {
        refusals_.Count("a bad message before the key", link.address);
        return;
    }
    // Anyone with the key may open links at will too: the first of each kind is logged in
    // full, the rest only counted.
    const auto bit = 1u << static_cast<unsigned>(kind);
    // complained_ belongs to the router, not to a link, so one link's warning silences that kind
    // for the others too. A kind of value 2 uses bit 4.
    if ((complained_ & bit) == 0) {
        complained_ |= bit;
        log_.Warning("link {0}: dropped a message: {1} (further ones are counted)", link.relayId, why);
    }
    refusals_.Count(kComplaintNames[static_cast<std::size_t>(kind)], link.address);
}

// Relay ids count upwards and are not reused, so a late message to a departed id cannot reach a
// newcomer. Stopping at INT32_MAX keeps the counter from overflowing.
void RelayRouter::OnLinkUp(LinkId connectionId, const std::string& address, Clock::time_point now) {
    if (links_.size() >= static_cast<std::size_t>(options_.maxLinks) ||
        nextRelayId_ == INT32_MAX) {
        refusals_.Count("link limit of " + std::to_string(options_.maxLinks) + " reached", address);
        // No Link was made for this id, so a later OnLinkDown for it finds nothing and returns.
        io_.Close(connectionId);
        return;
    }
    auto link = std::make_unique<Link>();
    link->connectionId = connectionId;
    link->relayId = nextRelayId_++;
    link->address = address;
    link->linkedAt = now;
    link->lastHeard = now;
    Link& l = *link;
    // Moving the unique_ptr into links_ below does not move the Link itself, so this pointer stays
    // good until OnLinkDown erases it.
    byRelayId_[l.relayId] = &l;
    links_[connectionId] = std::move(link);
    Send(l, RelayMessages::Code(out_, OpCodes::AuthenticationRequest));
}

// The order matters: LeaveRoom still needs the Link to tell the others, and the plain pointers in
// the side maps go before links_.erase destroys it. A second call for the same id does nothing.
void RelayRouter::OnLinkDown(LinkId connectionId) {
    auto it = links_.find(connectionId);
    if (it == links_.end()) return;
    Link& link = *it->second;
    LeaveRoom(link);
    DropPending(link);
    byRelayId_.erase(link.relayId);
    if (!link.punchToken.empty()) byPunchToken_.erase(link.punchToken);
    links_.erase(it);
}

void RelayRouter::OnMessage(LinkId connectionId, std::span<const std::byte> message, int channel,
                            Clock::time_point now) {
    auto it = links_.find(connectionId);
    // Later steps read message[0] unchecked, so an empty message has to stop here.
    if (it == links_.end() || message.empty()) return;
    Link& link = *it->second;
    // Only an authenticated link's messages keep it; before that the deadline counts.
    if (link.auth == Auth::Accepted) link.lastHeard = now;
    // Keeping to this limit is also what lets the payload fit into out_ when it is forwarded. An
    // oversized message from an accepted link is dropped but still counts as a sign of life, as
    // lastHeard is already set.
    if (message.size() > static_cast<std::size_t>(maxMessageSize_)) {
        Complain(link, Complaint::TooLong,
                 "message of " + std::to_string(message.size()) + " bytes is over the limit");
        return;
    }
    if (link.auth != Auth::Accepted) {
        BeforeAuthentication(link, message, channel, now);
        return;
    }
    Dispatch(link, message, channel, now);
}

// A key is judged at once and anything else is held for later, except heartbeats. A refused link
// is ignored altogether until Tick closes it, so it gets no second try at the key.
void RelayRouter::BeforeAuthentication(Link& link, std::span<const std::byte> message,
                                       int channel, Clock::time_point now) {
    const auto code = static_cast<std::uint8_t>(message[0]);
    if (code == kHeartbeatByte || link.auth == Auth::Refused) return;
    if (code == static_cast<std::uint8_t>(OpCodes::AuthenticationResponse)) {
        std::optional<std::string> key;
        try {
            key = RelayMessages::ReadKey(message);
        } catch (const CRVError& e) {
            Complain(link, Complaint::Unreadable, e.what());
            return;
        }
        // An absent key is judged as an empty one and fails, since Validate insists on a non-empty
        // authenticationKey.
        Judge(link, key.value_or(std::string()), now);
        return;
    }
    // A 10-byte message costs 74. With the default 65536 bytes per link, two messages of 32000
    // cost 64128 together and are held; a third of 2000 would make 66192, and the link is closed.
    const std::size_t cost = message.size() + kPendingOverhead;
    const char* refused = nullptr;
    if (link.pending.size() >= static_cast<std::size_t>(options_.maxPendingMessages) ||
        link.pendingBytes + cost > static_cast<std::size_t>(options_.maxPendingBytes))
        refused = "too many messages before authentication";
    else if (pendingBytesTotal_ + cost > static_cast<std::size_t>(options_.maxPendingBytesTotal))
        refused = "all links together hold too much before authentication";
    if (refused) {
        refusals_.Count(refused, link.address);
        // Destroys the link, and OnLinkDown gives its held bytes back to the total. The address
        // was needed before this.
        CloseLink(link.connectionId);
        return;
    }
    // Copied, because the span is only a view of the caller's buffer. The two counters below must
    // grow by the same cost, or DropPending would leave the total wrong.
    link.pending.push_back({{message.begin(), message.end()}, channel});
    link.pendingBytes += cost;
    pendingBytesTotal_ += cost;
}

// Gives back what pendingBytes says rather than adding up the list, so it is also right after the
// list has been moved away. The total is lowered before the link's own count is zeroed.
void RelayRouter::DropPending(Link& link) {
    pendingBytesTotal_ -= link.pendingBytes;
    link.pendingBytes = 0;
    link.pending.clear();
    link.pending.shrink_to_fit();
}

// Settles a waiting link for good, as accepted or refused. A refused one is not closed here but at
// closeAt, by Tick, which slows down repeated guessing.
void RelayRouter::Judge(Link& link, const std::string& key, Clock::time_point now) {
    if (!http::SecretEquals(key, options_.authenticationKey)) {
        link.auth = Auth::Refused;
        DropPending(link);
        // Recorded before Delay is asked, so that this failure already counts towards the wait.
        throttle_.RecordFailure(link.address, now);
        link.closeAt = now + throttle_.Delay(link.address);
        refusals_.Count("wrong key", link.address);
        return;
    }
    link.auth = Auth::Accepted;
    link.lastHeard = now;
    // Sent ahead of the held messages so the copy learns it is accepted before any reply to them
    // arrives.
    Send(link, RelayMessages::Code(out_, OpCodes::Authenticated));
    AskToPunch(link);
    // What the copy sent while it waited is handled now, in order; any of it may close the link.
    auto pending = std::move(link.pending);
    // The messages are in the local list by now, but pendingBytes still holds their cost, and this
    // returns it to the total.
    DropPending(link);
    // Kept as a value because the link may die in the loop: a held CreateRoom at the room limit
    // closes it. Each round therefore finds the link afresh instead of using the reference.
    const LinkId connectionId = link.connectionId;
    for (const auto& p : pending) {
        auto it = links_.find(connectionId);
        if (it == links_.end()) return;
        Dispatch(*it->second, p.bytes, p.channel, now);
    }
}

// Handlers that take a body read all of it before changing anything, so a CRVError from a short
// message leaves rooms and links as they were. A new handler should keep to that order.
void RelayRouter::Dispatch(Link& link, std::span<const std::byte> message, int channel,
                           Clock::time_point now) {
    const auto code = static_cast<std::uint8_t>(message[0]);
    if (code == kHeartbeatByte) return;
    try {
        switch (static_cast<OpCodes>(code)) {
            case OpCodes::SendData: HandleData(link, message, channel); return;
            case OpCodes::CreateRoom: HandleCreate(link, message); return;
            case OpCodes::JoinServer: HandleJoin(link, message, now); return;
            case OpCodes::LeaveRoom: LeaveRoom(link); return;
            case OpCodes::KickPlayer: HandleKick(link, message); return;
            case OpCodes::UpdateRoomData: HandleUpdate(link, message); return;
            case OpCodes::AuthenticationResponse: return;  // already accepted
            default:
                Complain(link, Complaint::UnknownCode, "unknown message code " + std::to_string(code));
                return;
        }
    } catch (const CRVError& e) {
        Complain(link, Complaint::Unreadable, e.what());
    }
}

// Data flows only between a host and its clients. With host 7 and clients 8 and 9, client 8
// reaches the host with target 0 or 7, its data for 9 is dropped, and the host reaches 9 by naming
// 9. Data from a link outside a room is dropped silently.
void RelayRouter::HandleData(Link& link, std::span<const std::byte> message, int channel) {
    const DataFrame frame = RelayMessages::ReadSendData(message);
    Room* room = link.room;
    if (!room) return;
    Link* target = nullptr;
    if (!link.isHost) {
        if (frame.target != 0 && frame.target != room->host->relayId) return;  // client to client
        target = room->host;
    } else {
        auto it = byRelayId_.find(frame.target);
        // Relay ids span all rooms, so membership is checked to keep a host inside its own room.
        // The isHost test stops it from sending to itself.
        if (it == byRelayId_.end() || it->second->room != room || it->second->isHost) return;
        target = it->second;
    }
    // The sender id comes from the link, not from the message, so a copy cannot speak as another.
    // The channel is passed on as it came.
    Send(*target, RelayMessages::GetData(out_, frame.payload, link.relayId), channel);
}

// With a cap of 16, asking for 0 gives 2, 10 stays 10 and 100 gives 16.
std::int32_t RelayRouter::CapacityFor(std::int32_t asked) const {
    return std::clamp(asked, 2, options_.maxPlayersPerRoom);
}

void RelayRouter::HandleCreate(Link& link, std::span<const std::byte> message) {
    CreateRoomRequest request = RelayMessages::ReadCreateRoom(message);
    // A link is in at most one room. Leaving first also means that a host replacing its own room
    // frees that place before the limit is tested.
    LeaveRoom(link);
    if (rooms_.size() >= static_cast<std::size_t>(options_.maxRooms)) {
        refusals_.Count("room limit of " + std::to_string(options_.maxRooms) + " reached",
                        link.address);
        // Destroys the link, so the function must return without touching it again.
        CloseLink(link.connectionId);
        return;
    }
    auto room = std::make_unique<Room>();
    // The callback tells the generator which codes are taken, as the code is the key in rooms_.
    room->code = codes_.Next([this](const std::string& c) { return rooms_.contains(c); });
    room->host = &link;
    room->name = Clip(std::move(request.name));
    room->extraData = Clip(std::move(request.extraData));
    room->version = Clip(std::move(request.version));
    room->maxPlayers = CapacityFor(request.maxPlayers);
    room->appId = request.appId;
    room->isPublic = request.isPublic;
    room->natPunch = request.natPunch;
    room->localAddressKnown = request.localAddressKnown;
    room->localAddress = Clip(std::move(request.localAddress));
    room->directPort = request.directPort;
    link.room = room.get();
    link.isHost = true;
    // Copied because room is null after the move, while the log line and the reply still need the
    // code. link.room stays good, as the Room itself does not move.
    const std::string code = room->code;
    rooms_[code] = std::move(room);
    roomsChanged_ = true;
    log_.Info("room {0} created by link {1}", code, link.relayId);
    Send(link, RelayMessages::RoomCreated(out_, code));
}

void RelayRouter::HandleJoin(Link& link, std::span<const std::byte> message,
                             Clock::time_point now) {
    const JoinRequest request = RelayMessages::ReadJoin(message);
    const std::string code = UpperAscii(request.code);
    // A repeated join is answered again without leaving, so a duplicate request does not throw the
    // client out, or close the room if the sender is its host.
    if (link.room && link.room->code == code) {
        Send(link, RelayMessages::WithInt(out_, OpCodes::ServerJoined, link.relayId));
        return;
    }
    // The old room is given up before the new one is looked up, so a join that fails leaves the
    // link in no room.
    LeaveRoom(link);

    const auto window = Seconds(options_.failedJoinWindowSeconds);
    // Times are in order, so only the front can have expired. With the defaults, failures at 0, 1,
    // 2, 3 and 4 seconds refuse a join at 5; at 10.5 the first has lapsed, four remain and the
    // code is looked up again. Refused joins are not recorded, so they do not prolong the refusal.
    while (!link.failedJoins.empty() && now - link.failedJoins.front() > window)
        link.failedJoins.pop_front();
    if (link.failedJoins.size() >= static_cast<std::size_t>(options_.failedJoinsPerWindow)) {
        // Refused without looking, so guessing codes gains nothing.
        Send(link, RelayMessages::Code(out_, OpCodes::ServerLeft));
        return;
    }
    // An unknown code and a full room get the same answer. The host takes a place too: with
    // maxPlayers 4 and three clients, 1 + 3 >= 4 and the room is full.
    auto it = rooms_.find(code);
    if (it == rooms_.end() ||
        1 + static_cast<std::int32_t>(it->second->clients.size()) >= it->second->maxPlayers) {
        link.failedJoins.push_back(now);
        Send(link, RelayMessages::Code(out_, OpCodes::ServerLeft));
        return;
    }
    Room& room = *it->second;
    // Stored first because OfferDirectConnection reads both from the link.
    link.directCapable = request.directCapable;
    link.localAddress = request.localAddress;
    // After an offer the joiner is not put in the room and gets no ServerJoined. If the direct
    // path fails it joins again, and is relayed then.
    if (OfferDirectConnection(room, link)) return;
    room.clients.push_back(&link);
    link.room = &room;
    link.isHost = false;
    roomsChanged_ = true;
    // Both sides get the joiner's relay id: the host needs it as the target for SendData and
    // KickPlayer.
    Send(link, RelayMessages::WithInt(out_, OpCodes::ServerJoined, link.relayId));
    Send(*room.host, RelayMessages::WithInt(out_, OpCodes::ServerJoined, link.relayId));
}

// Called once per link, on acceptance. The token ties a later datagram at the punch port to this
// link; OnLinkDown removes it.
void RelayRouter::AskToPunch(Link& link) {
    if (punchPort_ <= 0) return;
    // Four room codes' worth of the cryptographic source: 20 signs, well inside the 72 units a
    // copy's punch request can carry.
    std::string token;
    // The callback accepts every part, since only the joined token has to be unique, and the loop
    // condition checks that.
    do {
        token.clear();
        for (int i = 0; i < 4; ++i) token += codes_.Next([](const std::string&) { return false; });
    } while (byPunchToken_.contains(token));
    link.punchToken = token;
    byPunchToken_[token] = &link;
    Send(link, RelayMessages::RequestNATConnection(out_, token, punchPort_));
}

void RelayRouter::OnPunchRequest(const std::string& token, const PublicEndpoint& from,
                                 bool secondPort) {
    auto it = byPunchToken_.find(token);
    if (it == byPunchToken_.end()) return;
    Link& link = *it->second;
    // Only from the link's own address: a token sent from elsewhere would steer the peer's
    // punches at a stranger.
    if (from.address != link.address) return;
    // The two endpoints are kept apart so that Punchable can compare them.
    auto& endpoint = secondPort ? link.punchEndpointSecond : link.punchEndpoint;
    if (endpoint == from) return;  // the later copies of one request, and keep-alives
    endpoint = from;
    if (!secondPort) log_.Info("link {0} punches from {1}:{2}", link.relayId, from.address, from.port);
}

// Accepts only an IPv4 address in dotted form that the other copy could reach. A loopback address
// means something only on the same machine, so it passes only if the link itself came in over
// loopback; the all-zero address names no machine.
bool RelayRouter::UsableLocalAddress(const std::optional<std::string>& address, const Link& link) {
    in_addr parsed{};
    if (!address || inet_pton(AF_INET, address->c_str(), &parsed) != 1) return false;
    // In host order the first octet is the top byte, which is what the shift by 24 relies on.
    const std::uint32_t value = ntohl(parsed.s_addr);
    const auto loopback = [](std::uint32_t a) { return (a >> 24) == 127; };
    if (value == 0) return false;
    in_addr own{};
    const bool linkOnLoopback =
        inet_pton(AF_INET, link.address.c_str(), &own) == 1 && loopback(ntohl(own.s_addr));
    return !loopback(value) || linkOnLoopback;
}

// Public port 40000 seen both times means the NAT keeps one mapping, so a peer can aim at it;
// 40000 and 40001 do not match. Until both requests have arrived the answer is no.
bool RelayRouter::Punchable(const Link& link) {
    return link.punchEndpoint && link.punchEndpoint == link.punchEndpointSecond;
}

// True means both sides were sent each other's address and the caller must not add the joiner to
// the room; false means relay it. The LAN path is tried first, then the punched one.
bool RelayRouter::OfferDirectConnection(Room& room, Link& joiner) {
    Link& host = *room.host;
    if (!joiner.directCapable || !room.localAddressKnown) return false;
    // One offer per join: a joiner that asks again (its direct attempt failed, or it floods
    // joins) is relayed, and the host punches at no one more than once for it.
    if (joiner.offeredRoom == room.code) return false;
    // Behind one public address the two copies share a network, and routers rarely send a
    // punch to their own public address back in: the LAN path comes first, with NAT punch too.
    const bool sameNetwork = !host.address.empty() && host.address == joiner.address;
    const bool lanWanted = options_.directConnect || (punchPort_ > 0 && room.natPunch);
    if (sameNetwork && lanWanted && room.directPort > 1 &&
        room.directPort <= 65535 && UsableLocalAddress(room.localAddress, host) &&
        UsableLocalAddress(joiner.localAddress, joiner)) {
        joiner.offeredRoom = room.code;
        // Both local addresses were checked above, so the dereference below has a value. The host
        // is told port 0 because a join request carries an address but no port.
        Send(joiner, RelayMessages::DirectConnectIP(out_, room.localAddress, room.directPort, false));
        Send(host, RelayMessages::DirectConnectIP(out_, *joiner.localAddress, 0, false));
        log_.Info("link {0} offered a direct path to room {1}", joiner.relayId, room.code);
        return true;
    }
    // Each side punches toward the other's public endpoint; a NAT that maps each destination to
    // a port of its own lets no punch through, so it is relayed at once.
    if (!room.natPunch || punchPort_ <= 0 || !Punchable(host) || !Punchable(joiner)) return false;
    joiner.offeredRoom = room.code;
    // Punchable was true for both, so both endpoints hold a value.
    Send(joiner, RelayMessages::DirectConnectIP(out_, host.punchEndpoint->address,
                                               host.punchEndpoint->port, true));
    Send(host, RelayMessages::DirectConnectIP(out_, joiner.punchEndpoint->address,
                                             joiner.punchEndpoint->port, true));
    log_.Info("link {0} offered a punched path to room {1}", joiner.relayId, room.code);
    return true;
}

// Ends membership only; the link stays open. When the host leaves, the room closes and its clients
// are told, and when a client leaves, only the host is told. Outside a room it does nothing, so
// callers need not check first.
void RelayRouter::LeaveRoom(Link& link) {
    Room* room = link.room;
    if (!room) return;
    link.room = nullptr;
    roomsChanged_ = true;
    if (link.isHost) {
        link.isHost = false;
        for (Link* client : room->clients) {
            client->room = nullptr;
            Send(*client, RelayMessages::Code(out_, OpCodes::ServerLeft));
        }
        log_.Info("room {0} closed", room->code);
        // Destroys the Room, so it comes after the last use of its members and once no link points
        // to it.
        rooms_.erase(room->code);
        return;
    }
    std::erase(room->clients, &link);
    Send(*room->host, RelayMessages::WithInt(out_, OpCodes::PlayerDisconnected, link.relayId));
}

void RelayRouter::HandleKick(Link& link, std::span<const std::byte> message) {
    const std::int32_t target = RelayMessages::ReadKick(message);
    if (!link.room || !link.isHost) return;
    Room& room = *link.room;
    // Searching only the room's clients means a host can kick neither itself nor someone in
    // another room.
    auto it = std::find_if(room.clients.begin(), room.clients.end(),
                           [&](const Link* c) { return c->relayId == target; });
    if (it == room.clients.end()) return;
    // Taken before the erase, which invalidates the iterator. The Link belongs to links_ and lives
    // on, still connected and free to join again.
    Link& client = **it;
    room.clients.erase(it);
    client.room = nullptr;
    roomsChanged_ = true;
    Send(client, RelayMessages::Code(out_, OpCodes::ServerLeft));
    Send(link, RelayMessages::WithInt(out_, OpCodes::PlayerDisconnected, target));
}

// Fields the message left out keep their values.
void RelayRouter::HandleUpdate(Link& link, std::span<const std::byte> message) {
    RoomUpdate update = RelayMessages::ReadRoomUpdate(message);
    if (!link.room || !link.isHost) return;
    Room& room = *link.room;
    if (update.name) room.name = Clip(std::move(*update.name));
    if (update.extraData) room.extraData = Clip(std::move(*update.extraData));
    if (update.isPublic) room.isPublic = *update.isPublic;
    // Lowering the capacity puts nobody out. With a host and four clients, a new capacity of 3
    // only makes HandleJoin refuse newcomers until enough have left.
    if (update.maxPlayers) room.maxPlayers = CapacityFor(*update.maxPlayers);
    roomsChanged_ = true;
}

// Silence is measured up to heardUntil rather than now, so time after heardUntil is not held
// against a link. The other two limits run on now.
void RelayRouter::Tick(Clock::time_point now, Clock::time_point heardUntil) {
    const auto timeout = Seconds(options_.timeoutSeconds);
    const auto deadline = Seconds(options_.authDeadlineSeconds);
    // Ids are gathered first because CloseLink erases from links_, which would invalidate the
    // iterator of the loop below.
    std::vector<LinkId> silent;
    std::vector<LinkId> late;
    std::vector<LinkId> refused;
    for (const auto& [id, link] : links_) {
        if (link->auth == Auth::Accepted && heardUntil - link->lastHeard > timeout)
            silent.push_back(id);
        else if (link->auth == Auth::Waiting && now - link->linkedAt > deadline)
            late.push_back(id);
        else if (link->auth == Auth::Refused && now >= link->closeAt)
            refused.push_back(id);
    }
    for (LinkId id : silent) {
        // Looked up again, since the link may have gone while an earlier one was being closed.
        if (auto it = links_.find(id); it != links_.end())
            log_.Info("link {0} was silent too long; closing it", it->second->relayId);
        CloseLink(id);
    }
    for (LinkId id : late) {
        if (auto it = links_.find(id); it != links_.end())
            refusals_.Count("no key in time", it->second->address);
        CloseLink(id);
    }
    for (LinkId id : refused) CloseLink(id);
    refusals_.Flush();
    // Old failures are pruned at most every 30 seconds, not on each turn.
    if (now >= nextPrune_) {
        throttle_.Prune(now);
        nextPrune_ = now + std::chrono::seconds(30);
    }
}

// Collects ids first, as Tick does. Closing a host still sends ServerLeft to those of its clients
// that are linked at that moment.
void RelayRouter::CloseAll() {
    std::vector<LinkId> ids;
    for (const auto& [id, link] : links_) ids.push_back(id);
    for (LinkId id : ids) CloseLink(id);
}

// Builds a fresh copy of the list, so the records stay usable after rooms change. Private rooms
// are included, marked by isPublic.
std::vector<RoomRecord> RelayRouter::Rooms(const RelayAddressRecord& relayInfo) const {
    std::vector<RoomRecord> records;
    records.reserve(rooms_.size());
    for (const auto& [code, room] : rooms_) {
        RoomRecord r;
        r.serverName = room->name;
        r.maxPlayers = room->maxPlayers;
        r.serverId = room->code;
        r.serverData = room->extraData;
        r.hostId = room->host->relayId;
        r.appId = room->appId;
        r.version = room->version;
        for (const Link* c : room->clients) r.clients.push_back(c->relayId);
        // The host counts here but is not in r.clients: three clients give 4.
        r.currentPlayers = 1 + static_cast<std::int32_t>(room->clients.size());
        r.relayInfo = relayInfo;
        r.isPublic = room->isPublic;
        records.push_back(std::move(r));
    }
    return records;
}

}  // namespace relay
