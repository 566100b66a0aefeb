// relay/CorvaneTransport.h — the relay transport: the networking library's host and client run
// over one client link of an inner transport to a relay server, which keeps the rooms and passes
// the payloads on.
//
// Everything runs on the main thread, in the frame hooks, the heartbeat and the routines, with two
// exceptions. The HTTP requests of the room list and the load balancer run on worker threads and
// hand their answers back through shared state that a routine polls (HttpFetch). The receive
// completions of the NAT punch socket and of the local proxies run on socket threads; they share
// the host's proxy map, the client proxy, each proxy's activity and the peer endpoint with the main
// thread under the one lock _proxyLock, read the atomic role flags, and only ever send datagrams.
// Nothing that calls into the networking library or the engine runs while that lock is held.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/http/Client.h"
#include "platform/net/Transport.h"
#include "relay/BiDictionary.h"
#include "relay/CRVRegions.h"
#include "relay/IpEndpoint.h"
#include "relay/Room.h"
#include "relay/SocketProxy.h"
#include "relay/UdpSocket.h"

class CRVDirectConnectModule;

class CorvaneTransport : public engine::Component, public net::Transport {
public:
    using Listeners = std::vector<std::function<void()>>;

    // --- Settings (CorvaneSettings fills them from the config file, environment and flags) ---
    // The inner transport whose client link carries the relay messages; a reliable-UDP one is
    // made at creation when none is given. Never a CorvaneTransport.
    std::shared_ptr<net::Transport> clientToServerTransport;
    std::string linkTransport = "enet";  // the kind made when none is given: "enet" or "tcp"
    std::string serverIP = "127.0.0.1";  // relay host; Connect writes the host it connects to
    uint16_t serverPort = 7777;          // relay link port, handed to the inner transport
    uint16_t endpointServerPort = 8080;  // the relay's HTTP room list
    float heartBeatInterval = 3;         // seconds
    bool connectOnAwake = true;
    std::string authenticationKey;  // the relay's shared key: configuration only, never logged
    Listeners disconnectedFromRelay;  // the link went down (the game itself polls Available())
    Listeners connectedToRelay;       // the link came up
    bool useNATPunch = false;         // punch-through wanted; needs the direct-connect module
    // Direct connections over one network wanted; needs the direct-connect module. Without it and
    // without useNATPunch no direct server opens and joins ask for the relay only.
    bool useDirectConnect = false;
    int32_t NATPunchtroughPort = -1;  // the relay's punch port, from the last RequestNATConnection
    static constexpr int32_t NAT_PUNCH_ATTEMPTS = 3;
    bool useLoadBalancer = false;
    uint16_t loadBalancerPort = 7070;
    std::string loadBalancerAddress = "127.0.0.1";
    std::string serverName = "My awesome server!";
    std::string extraServerData = "Map 1";
    int32_t maxServerPlayers = 10;
    bool isPublicServer = true;
    static constexpr const char* LOCALHOST = "127.0.0.1";
    Listeners serverListUpdated;  // a new room list is in place
    std::string serverStatus = "Not Started.";
    std::string serverId;  // the room code the relay gave this host; empty on a joining copy
    int32_t appId = -1;  // rooms are created and listed per application id
    CRVRegions region = CRVRegions::NorthAmerica;
    // How long one HTTP request to a relay or the load balancer may take, in seconds.
    float httpTimeout = 5;
    // This device's address for direct connections and the punch socket; empty: the address this
    // device sends from toward the relay (GetLocalIp). Lets a device with several interfaces pick.
    std::string localAddress;
    // The clock of proxy activity (idle expiry); set before any punch, as socket threads read it.
    // Tests move it on instead of waiting.
    SocketProxy::Now proxyClock = SocketProxy::Clock::now;

    CorvaneTransport();
    ~CorvaneTransport() override;

    // --- What the game uses ---
    bool Available() const override;  // the link is up; authentication is not required
    bool IsAuthenticated() const;
    void ConnectToRelay();
    void DisconnectFromRelay();
    void SetTransportPort(uint16_t port);
    // The current room list; a new list object replaces it on every download, and the one it
    // replaces is emptied first, so a holder of an old list sees it empty.
    std::shared_ptr<const std::vector<Room>> relayServerList() const;
    void RequestServerList(CRVRegions searchRegion = CRVRegions::Any);

    // --- Transport interface ---
    using net::Transport::ClientConnect;
    bool ClientConnected() const override;
    void ClientConnect(std::string address) override;
    void ClientSend(Bytes data, int channelId) override;
    void ClientDisconnect() override;
    net::Uri ServerUri() const override;
    bool ServerActive() const override;
    void ServerStart() override;
    void ServerSend(int connectionId, Bytes data, int channelId) override;
    void ServerDisconnect(int connectionId) override;
    std::string ServerGetClientAddress(int connectionId) const override;
    void ServerStop() override;
    int GetMaxPacketSize(int channelId = net::kReliable) const override;
    void ClientEarlyUpdate() override;
    void ServerEarlyUpdate() override;
    void ClientLateUpdate() override;
    void ServerLateUpdate() override;
    void Shutdown() override;

    // --- Reports of the direct-connect module ---
    void DirectAddClient(int clientID);
    void DirectRemoveClient(int clientID);
    void DirectReceiveData(Bytes data, int channel, int clientID = -1);
    void DirectClientConnected();
    void DirectDisconnected();

    // --- Room updates (host only) ---
    void UpdateRoomName(const std::string& newServerName = "My Awesome Server!");
    void UpdateRoomData(const std::string& newServerData = "Extra Data!");
    void UpdateRoomVisibility(bool isPublic = true);
    void UpdateRoomPlayerCount(int32_t maxPlayers = 16);

    // Called every heartBeatInterval seconds by the repeating call set up at creation.
    void SendHeartbeat();

    // --- NAT punch-through ---
    // Proxy callbacks, on the proxies' socket threads: each sends the datagram whole from the
    // punch socket, to the peer of a server proxy or to the peer of this client.
    void ServerProcessProxyData(const std::optional<IpEndpoint>& remoteEndpoint,
                                std::span<const std::byte> data);
    void ClientProcessProxyData(const std::optional<IpEndpoint>& endpoint,
                                std::span<const std::byte> data);
    // Ten punch datagrams to the peer, 0.25 s apart, the first ones with a low time-to-live;
    // nothing without a punch socket.
    engine::Routine NATPunch(IpEndpoint remoteAddress);
    // The joining copy's direct client joins through its proxy once the low punches are out.
    engine::Routine JoinPunched(int port);
    // The address this device sends from toward `relayHost` (the source of the route), as dotted
    // text; none when there is no route, or when it is loopback and the relay is not.
    static std::optional<std::string> GetLocalIp(const std::string& relayHost);
    // A joining copy is trying a direct path the relay offered; it ends connected or relayed.
    bool DirectAttemptUnderWay() const { return _directAttempt; }
    // What a look at the proxies shows (for tests and diagnostics).
    std::size_t ServerProxyCount() const;
    bool HasClientProxy() const;
    std::optional<IpEndpoint> PunchSocketEndpoint() const { return _NATIP; }

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    engine::Log& log() const { return engine().log(); }
    net::Transport& Inner() const;  // the link transport; throws when creation made none
    std::shared_ptr<net::Transport> MakeLinkTransport();

    // The link (inner client events).
    void InstallCallbacks();
    void ReleaseInnerCallbacks();
    void Connect(const std::string& host, uint16_t port = 7777);
    void Connected();
    void Disconnected();

    // Incoming relay messages.
    void HandleMessage(Bytes message, int channel);
    void HandleAuthenticationRequest();
    void HandleAuthenticated();
    void HandleRoomCreated(Bytes message, int32_t& position);
    void HandleServerJoined(Bytes message, int32_t& position);
    void HandleGetData(Bytes message, int32_t& position, int channel);
    void HandleServerLeft();
    void HandlePlayerDisconnected(Bytes message, int32_t& position);
    void HandleRequestNATConnection(Bytes message, int32_t& position);
    void HandleDirectConnectIP(Bytes message, int32_t& position);

    // Outgoing relay messages: built in the send buffer from position 0, then sent whole.
    std::span<std::byte> SendBuffer();
    void SendToRelay(int32_t length, int channel);
    // The address field is left out for the relay-only form.
    void SendJoinServer(const std::string& code, bool directCapable,
                        const std::optional<std::string>& localAddress);
    void SendData(Bytes payload, int32_t target, int channel);
    void SendRoomUpdate(int field, const std::function<void(int32_t&)>& writeValue);

    // The room list and the load balancer.
    http::Request MakeRequest(const std::string& host, uint16_t port, std::string path,
                              http::Headers headers) const;
    std::optional<Room> GetServerForID(const std::string& serverID) const;
    void ReplaceServerList(std::vector<Room> rooms);
    engine::Routine GetServerList(CRVRegions region);
    engine::Routine RetrieveMasterServerListFromLoadBalancer(CRVRegions region);
    engine::Routine RelayConnect();
    engine::Routine JoinOtherRelayAndMatch(std::optional<Room> roomValue, std::string ID);

    static std::string ApplicationVersion();
    // A module that has a usable direct transport; an inert one counts as none.
    bool HasDirectModule() const;
    // Direct paths wanted (direct connect or NAT punch on) and a module to carry them.
    bool DirectWanted() const;
    void StartDirectServer(const std::string& local);
    net::Transport& DirectTransport() const;
    // The direct server's port for CreateRoom: the port it listens on, 0 when none runs, 1 without
    // a reliable-UDP module.
    int32_t DirectPort() const;
    std::optional<std::string> LocalAddress() const;
    // The relay-only JoinServer of the join under way.
    void JoinThroughRelay();

    // The punch socket and the proxies.
    void MakePunchSocket();
    // Main-thread sends on the punch socket; the first failure is logged, later ones are not.
    void SendPunchSocket(const IpEndpoint& to, std::span<const std::byte> datagram, int ttl = 0);
    static bool PunchPortsFree(int port);  // the punch port and the two on each side of it
    void RecvData(const IpEndpoint& from, std::span<const std::byte> datagram);
    bool FromRelayLocked(const IpEndpoint& from) const;
    std::shared_ptr<SocketProxy> MakeServerProxy(const IpEndpoint& peer);  // lock held
    void MakeClientProxyLocked();                                           // lock held
    // Proxies are taken out under the lock and closed after it is released: closing waits for a
    // receive completion, which may itself be waiting for the lock.
    void ExpireIdleProxies();
    void ClearServerProxies();
    void CloseClientProxy();
    void CloseNatSockets();

    std::vector<std::byte> _clientSendBuffer;  // every outgoing relay message is built here
    bool _connectedToRelay = false;
    // Atomic: the socket threads of NAT punch-through read the roles.
    std::atomic<bool> _isClient = false;  // a join is under way or done
    std::atomic<bool> _isServer = false;  // hosting a room
    bool _directConnected = false;        // the client runs over the direct connection
    bool _isAuthenticated = false;
    int32_t _currentMemberId = 0;  // the next connection id the host gives out; 1 at each start
    bool _callbacksInitialized = false;
    std::string _cachedHostID;  // the code of the last join, for the relay-only rejoin
    BiDictionary<int32_t, int32_t> _connectedRelayClients;   // relay id -> connection id
    BiDictionary<int32_t, int32_t> _connectedDirectClients;  // direct id -> connection id
    // Master-list downloads are numbered as they are asked. They may end out of order: an answer
    // older than the list in place is dropped, and a join waits for a download asked after it
    // began, not for one still under way from before (the one authentication asks for).
    int _masterListsAsked = 0;
    int _masterListTaken = 0;  // the newest download that has ended
    std::shared_ptr<std::vector<Room>> _relayServerList;
    // One load-balancer request at a time, from the question until the link it names is up or
    // has failed: ConnectToRelay is called every frame while the link is down, and each call
    // would otherwise ask again.
    bool _relayRequestInFlight = false;
    bool _joinMovingLink = false;  // a load-balanced join is moving the link to the room's relay
    int _linkLosses = 0;           // counts link-down events, so a wait can notice a failed connect

    engine::Ref<CRVDirectConnectModule> _directConnectModule;  // on the same node, found at creation
    // The punch socket: made by the first RequestNATConnection acted on, kept for this object's
    // life. Set on the main thread before its receive loop first starts, so socket threads read it
    // without the lock.
    std::unique_ptr<UdpSocket> _NATPuncher;
    std::optional<IpEndpoint> _NATIP;  // the punch socket's local endpoint (port P)
    // guarded (read by the punch socket's thread). The relay learns this copy's mapping on its
    // punch port and on the port before it, so it can tell a NAT that maps per destination.
    std::optional<IpEndpoint> _relayPuncherIP;
    std::vector<std::byte> _punchRequest;  // the last punch request; keep-alives carry its token
    bool _punchSendFailureLogged = false;
    const std::vector<std::byte> _punchData{std::byte{1}};
    std::optional<IpEndpoint> _directConnectEndpoint;  // guarded: the peer of the last DirectConnectIP
    // guarded: on a host, the peers the relay named in punched offers; only they get a proxy.
    std::unordered_set<IpEndpoint> _punchPeers;
    // On a host, the addresses the direct server admits: peers the relay introduced to this room,
    // and (below) the host's own proxies for punched peers.
    std::unordered_set<std::string> _introducedPeers;
    bool AdmitDirectPeer(const std::string& address, uint16_t port) const;
    bool _directAttempt = false;  // a direct join the relay offered is under way
    std::shared_ptr<SocketProxy> _clientProxy;  // guarded
    BiDictionary<IpEndpoint, std::shared_ptr<SocketProxy>> _serverProxies;  // guarded: by peer
    // The one lock of NAT punch-through, shared with the proxies it guards.
    std::shared_ptr<std::mutex> _proxyLock = std::make_shared<std::mutex>();
    std::mt19937 _portRandom{std::random_device{}()};  // punch ports; not the game's generator
};
