// server/relay/RelayRouter.h — the relay's rules: authentication of links, rooms, the relay of
// data between a room's host and its clients, leaving and kicking, time-outs.
//
// It sees links by their LinkId and gives each its own relay id (positive, unique while the
// relay runs), which is the id copies see. The link loops call it under the relay's one lock;
// nothing here locks.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/RefusalLog.h"
#include "relay/wire/RoomRecord.h"
#include "server/relay/AuthThrottle.h"
#include "server/relay/LinkIo.h"
#include "server/relay/PunchHelper.h"
#include "server/relay/RelayOptions.h"
#include "server/relay/RoomCodeGenerator.h"

namespace relay {

class RelayRouter {
public:
    using Clock = std::chrono::steady_clock;

    RelayRouter(const RelayOptions& options, int maxMessageSize, LinkIo& io, engine::Log& log);

    void OnLinkUp(LinkId connectionId, const std::string& address, Clock::time_point now);
    void OnLinkDown(LinkId connectionId);
    void OnMessage(LinkId connectionId, std::span<const std::byte> message, int channel,
                   Clock::time_point now);
    // Closes links past the authentication deadline, refused ones whose delay is over, and
    // links silent for the timeout up to `heardUntil` (the time up to which everything sent to
    // the relay has been read: a loop that is behind must not take its own delay for silence).
    void Tick(Clock::time_point now, Clock::time_point heardUntil);
    void CloseAll();
    // With the punch helper running: every authenticated link is asked to punch to this port.
    void SetPunchPort(int port) { punchPort_ = port; }
    // A punch request or keep-alive came in: the link that holds the token is reachable at
    // `from`, as the punch port (or, with `secondPort`, the port before it) sees it.
    void OnPunchRequest(const std::string& token, const PublicEndpoint& from, bool secondPort);

    // Set by every room created, closed or changed; the server clears it when it has published.
    bool RoomsChanged() const { return roomsChanged_; }
    void ClearRoomsChanged() { roomsChanged_ = false; }
    std::vector<RoomRecord> Rooms(const RelayAddressRecord& relayInfo) const;
    int LinkCount() const { return static_cast<int>(links_.size()); }
    int RoomCount() const { return static_cast<int>(rooms_.size()); }

private:
    struct Room;
    struct Pending {
        std::vector<std::byte> bytes;
        int channel;
    };
    enum class Auth { Waiting, Accepted, Refused };
    struct Link {
        LinkId connectionId = 0;
        std::int32_t relayId = 0;
        std::string address;
        Auth auth = Auth::Waiting;
        Clock::time_point linkedAt;           // it must authenticate within the deadline
        Clock::time_point lastHeard;          // of an authenticated link
        Clock::time_point closeAt;            // when a refused link is closed
        std::vector<Pending> pending;         // messages before authentication, in order
        std::size_t pendingBytes = 0;         // what they cost, counted in pendingBytesTotal_
        Room* room = nullptr;
        bool isHost = false;
        std::deque<Clock::time_point> failedJoins;
        std::string punchToken;               // names this link in its punch requests
        std::optional<PublicEndpoint> punchEndpoint;  // as the punch port saw it
        std::optional<PublicEndpoint> punchEndpointSecond;  // as the port before it saw it
        std::string offeredRoom;              // the room of its last offer: one offer per join
        bool directCapable = false;           // of its last join
        std::optional<std::string> localAddress;  // of its last join, when it gave one
    };
    struct Room {
        std::string code;
        Link* host = nullptr;
        std::vector<Link*> clients;  // in join order
        std::string name;
        std::string extraData;
        std::string version;
        std::int32_t maxPlayers = 0;
        std::int32_t appId = 0;
        bool isPublic = true;
        bool natPunch = false;       // the host punches: only punched paths are offered
        bool localAddressKnown = false;  // the host runs a direct server
        std::string localAddress;
        std::int32_t directPort = 0;
    };

    void Dispatch(Link& link, std::span<const std::byte> message, int channel,
                  Clock::time_point now);
    void BeforeAuthentication(Link& link, std::span<const std::byte> message, int channel,
                              Clock::time_point now);
    void Judge(Link& link, const std::string& key, Clock::time_point now);
    void DropPending(Link& link);

    void HandleData(Link& link, std::span<const std::byte> message, int channel);
    void HandleCreate(Link& link, std::span<const std::byte> message);
    void HandleJoin(Link& link, std::span<const std::byte> message, Clock::time_point now);
    void HandleKick(Link& link, std::span<const std::byte> message);
    void HandleUpdate(Link& link, std::span<const std::byte> message);
    void LeaveRoom(Link& link);
    // Where a direct or punched path can replace the relayed one, sends DirectConnectIP to both
    // sides and answers true; the joiner then is not a relayed client of the room.
    bool OfferDirectConnection(Room& room, Link& joiner);
    void AskToPunch(Link& link);
    // A local address a peer can use: IPv4, not unspecified, loopback only for a link that is
    // itself on loopback (both copies then share the relay's machine).
    static bool UsableLocalAddress(const std::optional<std::string>& address, const Link& link);
    // Both punch ports saw one mapping: the copy's NAT keeps one port for every destination.
    static bool Punchable(const Link& link);

    void Send(const Link& link, std::span<const std::byte> message, int channel = 0);
    void CloseLink(LinkId connectionId);
    enum class Complaint { TooLong, UnknownCode, Unreadable };
    static constexpr const char* kComplaintNames[] = {"a message over the limit dropped",
                                                      "an unknown message code dropped",
                                                      "an unreadable message dropped"};
    void Complain(Link& link, Complaint kind, const std::string& why);
    std::int32_t CapacityFor(std::int32_t asked) const;

    const RelayOptions& options_;
    int maxMessageSize_;
    LinkIo& io_;
    engine::Log& log_;
    AuthThrottle throttle_;
    engine::RefusalLog refusals_;
    RoomCodeGenerator codes_;

    std::unordered_map<LinkId, std::unique_ptr<Link>> links_;
    std::unordered_map<std::int32_t, Link*> byRelayId_;
    std::unordered_map<std::string, std::unique_ptr<Room>> rooms_;  // by code
    std::unordered_map<std::string, Link*> byPunchToken_;
    int punchPort_ = 0;  // 0: no punch helper
    std::int32_t nextRelayId_ = 1;
    std::size_t pendingBytesTotal_ = 0;  // held before authentication, over all links
    bool roomsChanged_ = false;
    unsigned complained_ = 0;  // the complaints logged in full, one bit each
    Clock::time_point nextPrune_{};
    std::vector<std::byte> out_;  // every outgoing message is built here
};

}  // namespace relay
