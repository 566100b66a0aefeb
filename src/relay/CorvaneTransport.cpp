#include "relay/CorvaneTransport.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/net/transports/ReliableUdpTransport.h"
#include "platform/net/transports/TcpTransport.h"
#include "relay/CRVDirectConnectModule.h"
#include "relay/CompressorExtensions.h"
#include "relay/HttpFetch.h"
#include "relay/JsonUtilityHelper.h"
#include "relay/wire/CRVTools.h"
#include "relay/wire/OpCodes.h"

namespace {

constexpr const char* kNoLocalAddress = "0.0.0.0";

// The punch request (true, then the token as a relay string) is built in a buffer of this size,
// so a token of at most 72 UTF-16 units fits.
constexpr std::size_t kPunchRequestBuffer = 150;
constexpr int kPunchDatagrams = 10;
constexpr float kPunchInterval = 0.25f;
// The first punches die one hop past our own router: they open our mapping toward the peer
// without reaching the peer's router, which would otherwise take an unsolicited datagram as the
// start of a flow of its own and move its player's mapping to another port.
constexpr int kLowTtlPunches = 2;
constexpr int kLowTtl = 2;
// Punch socket ports are drawn from this range; a taken port is drawn again, this many times.
constexpr int kPunchPortFirst = 16000;
constexpr int kPunchPortLast = 16999;
constexpr int kPunchBindAttempts = 64;
// A host proxy without a datagram for longer than this is closed at the heartbeat.
constexpr auto kProxyIdleLimit = std::chrono::seconds(10);
// Datagrams shorter than this (punches, keep-alives) never reach the host's direct server.
constexpr std::size_t kMinProxiedDatagram = 3;
constexpr uint8_t kKeepAliveByte = 0;
// Every new sender makes a host proxy (a socket and a thread): a flood of made-up senders stops
// here, and new ones wait until idle proxies have expired.
constexpr std::size_t kMaxServerProxies = 64;

// Sent on the room-list and relay requests, as browser builds of the game need them.
const http::Headers kAccessControlHeaders = {
    {"Access-Control-Allow-Credentials", "true"},
    {"Access-Control-Allow-Headers", "Accept, X-Access-Token, X-Application-Name, X-Request-Sent-Time"},
    {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
    {"Access-Control-Allow-Origin", "*"},
};

void Raise(const CorvaneTransport::Listeners& listeners) {
    // A copy, so a listener may add or remove listeners.
    const auto snapshot = listeners;
    for (const auto& listener : snapshot)
        if (listener) listener();
}

// The answer is taken in a later frame, never inside the call that asked: whether the worker
// has already finished must not decide if the caller sees the outcome before the call returns.
// The predicate captures only what is trivially destroyed: GCC 12 destroys a lambda argument
// inside a co_await expression twice, which would release a captured shared_ptr early.
engine::Routine UntilDone(const HttpFetch* fetch) {
    co_await engine::NextFrame();
    co_await engine::WaitUntil([fetch] { return fetch->Done(); });
}

// A room whose fields do not all pass the servers' checks is left out, with one line for the list.
std::vector<Room> ReadRoomList(std::string_view json, engine::Log& log) {
    JsonUtilityHelper::LeftOut leftOut;
    auto rooms = JsonUtilityHelper::FromJson<Room>(json, &leftOut);
    if (leftOut.count > 0)
        log.Warning("CRV | Left out {0} rooms of the server list that do not read (the first: {1})",
                    leftOut.count, leftOut.firstReason);
    return rooms;
}

void WriteCode(std::span<std::byte> buffer, int32_t& position, OpCodes code) {
    CRVTools::WriteByte(buffer, position, static_cast<uint8_t>(code));
}

}  // namespace

CorvaneTransport::CorvaneTransport() : _relayServerList(std::make_shared<std::vector<Room>>()) {}

CorvaneTransport::~CorvaneTransport() {
    CloseNatSockets();
    ReleaseInnerCallbacks();
}

// ---------------------------------------------------------------------------------------------
// Creation and the link

void CorvaneTransport::OnCreate() {
    _directConnectModule = node().Get<CRVDirectConnectModule>();
    if (dynamic_cast<CorvaneTransport*>(clientToServerTransport.get()))
        throw std::logic_error("Haha real funny... Use a different transport.");
    if (HasDirectModule() && useNATPunch && !_directConnectModule->SupportsNATPunch()) {
        log().Warning(
            "CRV | NATPunch is turned on but the transport used does not support it. It will be disabled.");
        useNATPunch = false;
    }
    if (!clientToServerTransport) clientToServerTransport = MakeLinkTransport();
    InstallCallbacks();
    if (connectOnAwake) ConnectToRelay();
    RegisterCall("SendHeartbeat", &CorvaneTransport::SendHeartbeat);
    CallRepeating("SendHeartbeat", heartBeatInterval, heartBeatInterval);
}

void CorvaneTransport::OnDestroy() {
    CloseNatSockets();
    if (clientToServerTransport) clientToServerTransport->Shutdown();
    ReleaseInnerCallbacks();
}

std::shared_ptr<net::Transport> CorvaneTransport::MakeLinkTransport() {
    if (linkTransport == "tcp") return std::make_shared<net::TcpTransport>(log());
    if (linkTransport != "enet")
        throw std::invalid_argument("unknown relay link transport \"" + linkTransport + "\"");
    return std::make_shared<net::ReliableUdpTransport>(log());
}

void CorvaneTransport::InstallCallbacks() {
    if (_callbacksInitialized) return;
    net::Transport& inner = *clientToServerTransport;
    inner.OnClientConnected = [this] { Connected(); };
    inner.OnClientDataReceived = [this](Bytes data, int channel) { HandleMessage(data, channel); };
    inner.OnClientDisconnected = [this] { Disconnected(); };
    inner.OnClientError = [this](net::TransportError error, const std::string& reason) {
        log().Error("OnClientError: {0} Reason: {1}", net::TransportErrorName(error), reason);
    };
    _callbacksInitialized = true;
}

void CorvaneTransport::ReleaseInnerCallbacks() {
    if (!_callbacksInitialized || !clientToServerTransport) return;
    net::Transport& inner = *clientToServerTransport;
    inner.OnClientConnected = nullptr;
    inner.OnClientDataReceived = nullptr;
    inner.OnClientDisconnected = nullptr;
    inner.OnClientError = nullptr;
    _callbacksInitialized = false;
}

net::Transport& CorvaneTransport::Inner() const {
    if (!clientToServerTransport) throw std::logic_error("CRV | There is no client to server transport.");
    return *clientToServerTransport;
}

bool CorvaneTransport::Available() const { return _connectedToRelay; }

bool CorvaneTransport::IsAuthenticated() const { return _isAuthenticated; }

void CorvaneTransport::ConnectToRelay() {
    if (_connectedToRelay) {
        log().Warning("CRV | Already connected to relay!");
        return;
    }
    if (useLoadBalancer) {
        // The game asks every frame while the link is down: one question to the balancer at a
        // time, and none while a join is moving the link to another relay.
        if (_relayRequestInFlight || _joinMovingLink) return;
        _relayRequestInFlight = true;
        StartRoutine(RelayConnect());
        return;
    }
    Connect(serverIP, serverPort);
}

void CorvaneTransport::DisconnectFromRelay() {
    if (_isAuthenticated) Inner().ClientDisconnect();
}

void CorvaneTransport::SetTransportPort(uint16_t port) {
    if (auto* udp = dynamic_cast<net::ReliableUdpTransport*>(clientToServerTransport.get()))
        udp->port = port;
    else if (auto* tcp = dynamic_cast<net::TcpTransport*>(clientToServerTransport.get()))
        tcp->port = port;
}

void CorvaneTransport::Connect(const std::string& host, uint16_t port) {
    if (dynamic_cast<CorvaneTransport*>(clientToServerTransport.get()))
        throw std::logic_error("CRV | Client to Server Transport cannot be CRV.");
    SetTransportPort(port);
    serverIP = host;
    serverStatus = "Connecting to relay...";
    const auto size = static_cast<size_t>(Inner().GetMaxPacketSize(net::kReliable));
    if (_clientSendBuffer.size() != size) _clientSendBuffer.assign(size, std::byte{0});
    Inner().ClientConnect(serverIP);
}

void CorvaneTransport::Connected() {
    _connectedToRelay = true;
    _relayRequestInFlight = false;
    Raise(connectedToRelay);
}

void CorvaneTransport::Disconnected() {
    _connectedToRelay = false;
    _isAuthenticated = false;
    _relayRequestInFlight = false;
    ++_linkLosses;
    Raise(disconnectedFromRelay);
    serverStatus = "Disconnected from relay.";
}

int CorvaneTransport::GetMaxPacketSize(int channelId) const {
    if (!clientToServerTransport) return 0;
    return std::max(0, clientToServerTransport->GetMaxPacketSize(channelId) - kDataFrameOverhead);
}

void CorvaneTransport::Shutdown() {
    DisconnectFromRelay();
    _isAuthenticated = false;
    _isServer = false;
    _connectedToRelay = false;
    _isClient = false;
    if (clientToServerTransport) clientToServerTransport->Shutdown();
    // The direct path ends with the roles: no direct server or client outlives them.
    if (HasDirectModule()) DirectTransport().Shutdown();
}

void CorvaneTransport::SendHeartbeat() {
    if (!_connectedToRelay) return;
    int32_t position = 0;
    CRVTools::WriteByte(SendBuffer(), position, kHeartbeatByte);
    SendToRelay(position, net::kReliable);
    if (_NATPuncher && _relayPuncherIP && !_punchRequest.empty()) {
        // The token rides along, so the relay follows a router that has moved our mapping.
        std::vector<std::byte> keepAlive = _punchRequest;
        keepAlive[0] = std::byte{kKeepAliveByte};
        for (int offset : {0, -1})
            SendPunchSocket({_relayPuncherIP->address, static_cast<uint16_t>(_relayPuncherIP->port + offset)},
                            keepAlive);
    }
    ExpireIdleProxies();
}

// ---------------------------------------------------------------------------------------------
// Incoming relay messages

void CorvaneTransport::HandleMessage(Bytes message, int channel) {
    try {
        int32_t position = 0;
        switch (static_cast<OpCodes>(CRVTools::ReadByte(message, position))) {
            case OpCodes::AuthenticationRequest: HandleAuthenticationRequest(); break;
            case OpCodes::Authenticated: HandleAuthenticated(); break;
            case OpCodes::RoomCreated: HandleRoomCreated(message, position); break;
            case OpCodes::ServerJoined: HandleServerJoined(message, position); break;
            case OpCodes::GetData: HandleGetData(message, position, channel); break;
            case OpCodes::ServerLeft: HandleServerLeft(); break;
            case OpCodes::PlayerDisconnected: HandlePlayerDisconnected(message, position); break;
            case OpCodes::RequestNATConnection: HandleRequestNATConnection(message, position); break;
            case OpCodes::DirectConnectIP: HandleDirectConnectIP(message, position); break;
            default: break;  // codes the client does not handle are ignored without a line
        }
    } catch (const std::exception& e) {
        log().Info(e.what());
    }
}

void CorvaneTransport::HandleAuthenticationRequest() {
    serverStatus = "Sent authentication to relay...";
    int32_t position = 0;
    WriteCode(SendBuffer(), position, OpCodes::AuthenticationResponse);
    CRVTools::WriteString(SendBuffer(), position, authenticationKey);
    SendToRelay(position, net::kReliable);
}

void CorvaneTransport::HandleAuthenticated() {
    serverStatus = "Authenticated! Good to go!";
    _isAuthenticated = true;
    RequestServerList(CRVRegions::Any);
}

void CorvaneTransport::HandleRoomCreated(Bytes message, int32_t& position) {
    serverId = CRVTools::ReadString(message, position).value_or(std::string());
}

void CorvaneTransport::HandleServerJoined(Bytes message, int32_t& position) {
    const int32_t relayId = CRVTools::ReadInt(message, position);
    if (_isClient) RaiseClientConnected();
    if (_isServer) {
        _connectedRelayClients.Add(relayId, _currentMemberId);
        RaiseServerConnected(_currentMemberId);
        ++_currentMemberId;
    }
}

void CorvaneTransport::HandleGetData(Bytes message, int32_t& position, int channel) {
    // A view into the received message: the event's bytes are valid for the call, as every
    // transport's are, so the payload needs no copy of its own.
    const std::span<const std::byte> payload = CRVTools::ReadBytesView(message, position);
    if (_isServer) {
        const int32_t relayId = CRVTools::ReadInt(message, position);
        int32_t connectionId = 0;
        if (_connectedRelayClients.TryGetByFirst(relayId, connectionId))
            RaiseServerData(connectionId, payload, channel);
    }
    if (_isClient) RaiseClientData(payload, channel);
}

void CorvaneTransport::HandleServerLeft() {
    if (!_isClient) return;
    _isClient = false;
    RaiseClientDisconnected();
}

void CorvaneTransport::HandlePlayerDisconnected(Bytes message, int32_t& position) {
    const int32_t relayId = CRVTools::ReadInt(message, position);
    int32_t connectionId = 0;
    if (!_isServer || !_connectedRelayClients.TryGetByFirst(relayId, connectionId)) return;
    RaiseServerDisconnected(connectionId);
    _connectedRelayClients.Remove(relayId);
}

void CorvaneTransport::HandleRequestNATConnection(Bytes message, int32_t& position) {
    if (!useNATPunch || !LocalAddress() || !HasDirectModule()) return;
    const std::optional<std::string> token = CRVTools::ReadString(message, position);
    const int32_t relayPunchPort = CRVTools::ReadInt(message, position);
    if (relayPunchPort <= 1 || relayPunchPort > 65535)
        throw std::invalid_argument("RequestNATConnection: port " + std::to_string(relayPunchPort) +
                                    " out of range");
    // Built first: a token that does not fit fails here, before any socket or datagram.
    std::vector<std::byte> request(kPunchRequestBuffer);
    int32_t length = 0;
    CRVTools::WriteBool(request, length, true);
    CRVTools::WriteString(request, length, token);
    NATPunchtroughPort = relayPunchPort;
    MakePunchSocket();
    const auto relay = IpEndpoint::Resolve(serverIP, static_cast<uint16_t>(relayPunchPort));
    if (!relay) throw std::invalid_argument("CRV | The relay host \"" + serverIP + "\" has no IPv4 address.");
    {
        std::lock_guard hold(*_proxyLock);
        _relayPuncherIP = relay;
    }
    request.resize(static_cast<size_t>(length));
    _punchRequest = request;
    // To the punch port and the one before it: the two mappings agree unless our NAT gives every
    // destination a port of its own, which no punch gets through.
    for (int i = 0; i < NAT_PUNCH_ATTEMPTS; ++i)
        for (int offset : {0, -1})
            SendPunchSocket({relay->address, static_cast<uint16_t>(relay->port + offset)}, request);
    _NATPuncher->StartReceiving(
        [this](const IpEndpoint& from, std::span<const std::byte> data) { RecvData(from, data); });
}

void CorvaneTransport::HandleDirectConnectIP(Bytes message, int32_t& position) {
    const std::string address = CRVTools::ReadString(message, position).value_or(std::string());
    const int32_t port = CRVTools::ReadInt(message, position);
    const bool punch = CRVTools::ReadBool(message, position);
    if (port < 0 || port > 65535)
        throw std::invalid_argument("DirectConnectIP: port " + std::to_string(port) + " out of range");
    const auto peer = IpEndpoint::Parse(address, static_cast<uint16_t>(port));
    if (!peer)
        throw std::invalid_argument("DirectConnectIP: \"" + address + "\" is not an IPv4 address");
    const bool punching = punch && useNATPunch;
    {
        std::lock_guard hold(*_proxyLock);
        _directConnectEndpoint = peer;
        if (_isServer && punching) _punchPeers.insert(*peer);
    }
    if (punching) StartRoutine(NATPunch(*peer));
    if (_isServer) {
        // A punched peer comes through one of our proxies, or straight when it shares our device.
        _introducedPeers.insert(address);
        return;
    }
    // Only a join under way follows the offer, and only through a module.
    if (!_isClient || !DirectWanted()) return;
    if (punching) {
        if (!_NATIP) {
            // The relay asked for a punch before it gave us a punch socket: relay the game instead.
            log().Info("CRV | No NAT punch socket for the direct connection.");
            JoinThroughRelay();
            return;
        }
        try {
            std::lock_guard hold(*_proxyLock);
            if (!_clientProxy) MakeClientProxyLocked();
        } catch (const std::exception& e) {
            // Without its proxy the direct client has nothing to join: relay the game instead of
            // leaving the join hanging.
            log().Info(e.what());
            JoinThroughRelay();
            return;
        }
    }
    _directAttempt = true;
    if (!punching)
        _directConnectModule->JoinServer(address, port);
    else
        StartRoutine(JoinPunched(address == LOCALHOST ? port + 1 : _NATIP->port - 1));
}

engine::Routine CorvaneTransport::JoinPunched(int port) {
    // The host's low punches open its own router's mapping first: a datagram of ours that reached
    // that router before would be taken as a flow of its own there, and the mapping would move.
    co_await engine::Seconds(kLowTtlPunches * kPunchInterval);
    if (_directAttempt) _directConnectModule->JoinServer(LOCALHOST, port);
}

// ---------------------------------------------------------------------------------------------
// Outgoing relay messages

std::span<std::byte> CorvaneTransport::SendBuffer() {
    if (_clientSendBuffer.empty())
        _clientSendBuffer.assign(
            static_cast<size_t>(Inner().GetMaxPacketSize(net::kReliable)), std::byte{0});
    return _clientSendBuffer;
}

void CorvaneTransport::SendToRelay(int32_t length, int channel) {
    Inner().ClientSend(
        std::span<const std::byte>(_clientSendBuffer.data(), static_cast<size_t>(length)), channel);
}

void CorvaneTransport::SendJoinServer(const std::string& code, bool directCapable,
                                      const std::optional<std::string>& localAddress) {
    int32_t position = 0;
    WriteCode(SendBuffer(), position, OpCodes::JoinServer);
    CRVTools::WriteString(SendBuffer(), position, code);
    CRVTools::WriteBool(SendBuffer(), position, directCapable);
    if (localAddress) CRVTools::WriteString(SendBuffer(), position, *localAddress);
    SendToRelay(position, net::kReliable);
}

void CorvaneTransport::SendData(Bytes payload, int32_t target, int channel) {
    int32_t position = 0;
    WriteCode(SendBuffer(), position, OpCodes::SendData);
    CRVTools::WriteBytes(SendBuffer(), position, payload);
    CRVTools::WriteInt(SendBuffer(), position, target);
    SendToRelay(position, channel);
}

// ---------------------------------------------------------------------------------------------
// Hosting and joining

void CorvaneTransport::ServerStart() {
    if (!Available()) {
        log().Info("Not connected to relay! Server failed to start.");
        return;
    }
    if (_isClient || _isServer) {
        log().Info("Cannot host while already hosting or connected!");
        return;
    }
    _isServer = true;
    _connectedRelayClients = {};
    _currentMemberId = 1;
    _connectedDirectClients = {};
    ClearServerProxies();
    _introducedPeers.clear();
    const std::optional<std::string> local = LocalAddress();
    if (DirectWanted() && local) StartDirectServer(*local);

    int32_t position = 0;
    const auto buffer = SendBuffer();
    WriteCode(buffer, position, OpCodes::CreateRoom);
    CRVTools::WriteInt(buffer, position, maxServerPlayers);
    CRVTools::WriteString(buffer, position, serverName);
    CRVTools::WriteBool(buffer, position, isPublicServer);
    CRVTools::WriteString(buffer, position, extraServerData);
    const bool localKnown = HasDirectModule() && DirectTransport().ServerActive() && local.has_value();
    CRVTools::WriteBool(buffer, position, localKnown);
    CRVTools::WriteString(buffer, position, localKnown ? *local : std::string(kNoLocalAddress));
    CRVTools::WriteBool(buffer, position, useNATPunch);
    CRVTools::WriteInt(buffer, position, DirectPort());
    CRVTools::WriteInt(buffer, position, appId);
    CRVTools::WriteString(buffer, position, ApplicationVersion());
    SendToRelay(position, net::kReliable);
}

bool CorvaneTransport::ServerActive() const { return _isServer; }

void CorvaneTransport::ServerSend(int connectionId, Bytes data, int channelId) {
    int32_t directId = 0;
    if (HasDirectModule() && _connectedDirectClients.TryGetBySecond(connectionId, directId)) {
        DirectTransport().ServerSend(directId, data, channelId);
        return;
    }
    int32_t relayId = 0;
    if (!_connectedRelayClients.TryGetBySecond(connectionId, relayId))
        throw std::out_of_range("CRV | No relay client with connection id " +
                                std::to_string(connectionId));
    SendData(data, relayId, channelId);
}

void CorvaneTransport::ServerDisconnect(int connectionId) {
    int32_t relayId = 0;
    if (!_connectedRelayClients.TryGetBySecond(connectionId, relayId)) {
        int32_t directId = 0;
        if (HasDirectModule() && _connectedDirectClients.TryGetBySecond(connectionId, directId))
            _directConnectModule->KickClient(directId);
        return;
    }
    int32_t position = 0;
    WriteCode(SendBuffer(), position, OpCodes::KickPlayer);
    CRVTools::WriteInt(SendBuffer(), position, relayId);
    SendToRelay(position, net::kReliable);
}

std::string CorvaneTransport::ServerGetClientAddress(int connectionId) const {
    int32_t id = 0;
    if (_connectedRelayClients.TryGetBySecond(connectionId, id)) return std::to_string(id);
    if (_connectedDirectClients.TryGetBySecond(connectionId, id)) return "DIRECT-" + std::to_string(id);
    return "?";
}

void CorvaneTransport::ServerStop() {
    if (!_isServer) return;
    _isServer = false;
    int32_t position = 0;
    WriteCode(SendBuffer(), position, OpCodes::LeaveRoom);
    SendToRelay(position, net::kReliable);
    if (HasDirectModule()) DirectTransport().ServerStop();
    ClearServerProxies();
}

net::Uri CorvaneTransport::ServerUri() const { return net::Uri{"CRV", serverId, 0}; }

void CorvaneTransport::ClientConnect(std::string address) {
    if (!Available()) {
        log().Info("Not connected to relay!");
        RaiseClientDisconnected();
        return;
    }
    // A load-balanced join still on its way to the room's relay counts as connected.
    if (_isClient || _isServer || _joinMovingLink)
        throw std::logic_error("Cannot connect while hosting/already connected!");
    _cachedHostID = address;
    if (useLoadBalancer) {
        StartRoutine(JoinOtherRelayAndMatch(GetServerForID(address), address));
        return;
    }
    _directConnected = false;
    const std::optional<std::string> local = DirectWanted() ? LocalAddress() : std::nullopt;
    SendJoinServer(address, DirectWanted(), local.value_or(kNoLocalAddress));
    _isClient = true;
}

bool CorvaneTransport::ClientConnected() const { return _isClient; }

void CorvaneTransport::ClientSend(Bytes data, int channelId) {
    if (_directConnected) {
        DirectTransport().ClientSend(data, channelId);
        return;
    }
    SendData(data, 0, channelId);
}

void CorvaneTransport::ClientDisconnect() {
    _isClient = false;
    _directAttempt = false;
    if (Available()) {
        int32_t position = 0;
        WriteCode(SendBuffer(), position, OpCodes::LeaveRoom);
        SendToRelay(position, net::kReliable);
    }
    if (HasDirectModule()) DirectTransport().ClientDisconnect();
}

void CorvaneTransport::ClientEarlyUpdate() {
    if (clientToServerTransport) clientToServerTransport->ClientEarlyUpdate();
    if (HasDirectModule()) DirectTransport().ClientEarlyUpdate();
}
void CorvaneTransport::ClientLateUpdate() {
    if (clientToServerTransport) clientToServerTransport->ClientLateUpdate();
    if (HasDirectModule()) DirectTransport().ClientLateUpdate();
}
// Only the direct-connect transport has server hooks; the relay link is a client link.
void CorvaneTransport::ServerEarlyUpdate() {
    if (HasDirectModule()) DirectTransport().ServerEarlyUpdate();
}
void CorvaneTransport::ServerLateUpdate() {
    if (HasDirectModule()) DirectTransport().ServerLateUpdate();
}

// ---------------------------------------------------------------------------------------------
// Reports of the direct-connect module

void CorvaneTransport::DirectAddClient(int clientID) {
    if (!_isServer) return;
    _connectedDirectClients.Add(clientID, _currentMemberId);
    RaiseServerConnected(_currentMemberId);
    ++_currentMemberId;
}

void CorvaneTransport::DirectRemoveClient(int clientID) {
    int32_t connectionId = 0;
    if (!_isServer || !_connectedDirectClients.TryGetByFirst(clientID, connectionId)) return;
    RaiseServerDisconnected(connectionId);
    _connectedDirectClients.Remove(clientID);
}

void CorvaneTransport::DirectReceiveData(Bytes data, int channel, int clientID) {
    if (_isServer) {
        int32_t connectionId = 0;
        if (_connectedDirectClients.TryGetByFirst(clientID, connectionId))
            RaiseServerData(connectionId, data, channel);
    } else {
        RaiseClientData(data, channel);
    }
}

void CorvaneTransport::DirectClientConnected() {
    _directAttempt = false;
    _directConnected = true;
    log().Info("CRV | The game runs over the direct path.");
    RaiseClientConnected();
}

void CorvaneTransport::DirectDisconnected() {
    _directAttempt = false;
    if (_directConnected) {
        log().Info("CRV | The direct path was lost.");
        _isClient = false;
        _directConnected = false;
        RaiseClientDisconnected();
    } else if (_isClient) {
        // The direct connection never came up: join the same room through the relay. A join that
        // the game has given up (ClientDisconnect) is not taken up again.
        JoinThroughRelay();
    }
    CloseClientProxy();
}

void CorvaneTransport::JoinThroughRelay() {
    log().Info("CRV | Joining through the relay.");
    _directAttempt = false;
    _directConnected = false;
    SendJoinServer(_cachedHostID, false, std::nullopt);
    _isClient = true;
}

// ---------------------------------------------------------------------------------------------
// Room updates

void CorvaneTransport::SendRoomUpdate(int field, const std::function<void(int32_t&)>& writeValue) {
    if (!_isServer) return;
    int32_t position = 0;
    WriteCode(SendBuffer(), position, OpCodes::UpdateRoomData);
    for (int i = 0; i < 4; ++i) {
        CRVTools::WriteBool(SendBuffer(), position, i == field);
        if (i == field) writeValue(position);
    }
    SendToRelay(position, net::kReliable);
}

void CorvaneTransport::UpdateRoomName(const std::string& newServerName) {
    SendRoomUpdate(0, [&](int32_t& p) { CRVTools::WriteString(SendBuffer(), p, newServerName); });
}

void CorvaneTransport::UpdateRoomData(const std::string& newServerData) {
    SendRoomUpdate(1, [&](int32_t& p) { CRVTools::WriteString(SendBuffer(), p, newServerData); });
}

void CorvaneTransport::UpdateRoomVisibility(bool isPublic) {
    SendRoomUpdate(2, [&](int32_t& p) { CRVTools::WriteBool(SendBuffer(), p, isPublic); });
}

void CorvaneTransport::UpdateRoomPlayerCount(int32_t maxPlayers) {
    SendRoomUpdate(3, [&](int32_t& p) { CRVTools::WriteInt(SendBuffer(), p, maxPlayers); });
}

// ---------------------------------------------------------------------------------------------
// The room list and the load balancer

std::shared_ptr<const std::vector<Room>> CorvaneTransport::relayServerList() const {
    return _relayServerList;
}

void CorvaneTransport::RequestServerList(CRVRegions searchRegion) {
    if (_isAuthenticated && _connectedToRelay) {
        StartRoutine(GetServerList(searchRegion));
    } else {
        log().Info("You must be connected to Relay to request server list!");
    }
}

std::optional<Room> CorvaneTransport::GetServerForID(const std::string& serverID) const {
    for (const Room& room : *_relayServerList)
        if (room.serverId == serverID) return room;
    return std::nullopt;
}

void CorvaneTransport::ReplaceServerList(std::vector<Room> rooms) {
    // Holders of the old list see it empty; the new list is a new object.
    _relayServerList->clear();
    _relayServerList = std::make_shared<std::vector<Room>>(std::move(rooms));
    Raise(serverListUpdated);
}

http::Request CorvaneTransport::MakeRequest(const std::string& host, uint16_t port, std::string path,
                                            http::Headers headers) const {
    http::Request request;
    request.host = host;
    request.port = port;
    request.path = std::move(path);
    request.headers = std::move(headers);
    request.timeout = std::chrono::milliseconds(static_cast<int64_t>(httpTimeout * 1000));
    return request;
}

engine::Routine CorvaneTransport::GetServerList(CRVRegions region) {
    if (useLoadBalancer) {
        co_await RetrieveMasterServerListFromLoadBalancer(region);
        co_return;
    }
    const auto fetch = HttpFetch::Start(MakeRequest(
        serverIP, endpointServerPort, fmt::format("/api/compressed/servers/{}", appId), kAccessControlHeaders));
    co_await UntilDone(fetch.get());
    if (!fetch->Result().Ok()) {
        log().Warning("CRV | Network Error while retreiving the server list!");
        co_return;
    }
    std::vector<Room> rooms;
    try {
        rooms = ReadRoomList(CompressorExtensions::Decompress(fetch->Result().body), log());
    } catch (const std::exception& e) {
        log().Error(e.what());
        log().Warning("CRV | Network Error while retreiving the server list!");
        co_return;
    }
    ReplaceServerList(std::move(rooms));
}

engine::Routine CorvaneTransport::RetrieveMasterServerListFromLoadBalancer(CRVRegions region) {
    const int number = ++_masterListsAsked;
    const auto fetch = HttpFetch::Start(
        MakeRequest(loadBalancerAddress, loadBalancerPort, fmt::format("/api/masterlist/{}", appId),
                    {{"x-Region", std::to_string(static_cast<int32_t>(region))}}));
    co_await UntilDone(fetch.get());
    if (number < _masterListTaken) co_return;
    if (!fetch->Result().Ok()) {
        log().Warning("CRV | Network Error while retreiving the server list!");
    } else {
        try {
            ReplaceServerList(ReadRoomList(fetch->Result().body, log()));
        } catch (const std::exception& e) {
            log().Error(e.what());
            log().Warning("CRV | Network Error while retreiving the server list!");
        }
    }
    _masterListTaken = number;
}

engine::Routine CorvaneTransport::RelayConnect() {
    serverStatus = "Waiting for CLB...";
    http::Headers headers = {{"x-Region", std::to_string(static_cast<int32_t>(region))}};
    headers.insert(headers.end(), kAccessControlHeaders.begin(), kAccessControlHeaders.end());
    const auto fetch = HttpFetch::Start(MakeRequest(loadBalancerAddress, loadBalancerPort, "/api/join/", headers));
    co_await UntilDone(fetch.get());
    if (!fetch->Result().Ok()) {
        log().Warning("CRV | Network Error while getting a relay to join from Load Balancer.");
        Disconnected();
        co_return;
    }
    RelayAddress relay;
    try {
        // The reader refuses a relay that cannot be connected to (no port, no one machine).
        relay = nlohmann::json::parse(fetch->Result().body).get<RelayAddress>();
    } catch (const std::exception& e) {
        log().Error(e.what());
        _relayRequestInFlight = false;
        co_return;
    }
    // Still in flight until the link comes up or fails.
    Connect(relay.address, relay.port);
    endpointServerPort = relay.endpointPort;
}

engine::Routine CorvaneTransport::JoinOtherRelayAndMatch(std::optional<Room> roomValue, std::string ID) {
    _joinMovingLink = true;
    if (!roomValue) {
        const int asked = _masterListsAsked;
        const bool listAsked = _isAuthenticated && _connectedToRelay;
        RequestServerList(CRVRegions::Any);
        if (listAsked)
            co_await engine::WaitUntil([this, asked] { return _masterListTaken > asked; });
        roomValue = GetServerForID(ID);
        if (!roomValue) {
            log().Warning("CRV | Client tried to join a server that does not exist!");
            _joinMovingLink = false;
            RaiseClientDisconnected();
            co_return;
        }
    }
    // Read by the room-list reader, so its relay can be connected to.
    const Room room = *roomValue;
    // A link that is up but not yet authenticated cannot be closed by DisconnectFromRelay: let it
    // finish first, or fail.
    co_await engine::WaitUntil([this] { return _isAuthenticated || !_connectedToRelay; });
    DisconnectFromRelay();
    co_await engine::WaitWhile([this] { return _isAuthenticated; });

    endpointServerPort = room.relayInfo.endpointPort;
    const int losses = _linkLosses;
    Connect(room.relayInfo.address, room.relayInfo.port);
    co_await engine::WaitUntil([this, losses] { return _isAuthenticated || _linkLosses != losses; });
    _joinMovingLink = false;
    if (!_isAuthenticated) {
        // The room's relay could not be reached; the join ends as a refused one.
        RaiseClientDisconnected();
        co_return;
    }
    _directConnected = false;
    const std::optional<std::string> local = DirectWanted() ? LocalAddress() : std::nullopt;
    SendJoinServer(room.serverId, DirectWanted(), local.value_or(kNoLocalAddress));
    _isClient = true;
}

// ---------------------------------------------------------------------------------------------
// Helpers

std::optional<std::string> CorvaneTransport::GetLocalIp(const std::string& relayHost) {
    // A host name's own address is often loopback (Debian maps it to 127.0.1.1); the source
    // address of the route to the relay is the one a peer on our network can reach. Connecting a
    // UDP socket sends nothing: it only picks the route.
    const auto relay = IpEndpoint::Resolve(relayHost, 9);
    if (!relay || relay->address == 0) return std::nullopt;
    try {
        UdpSocket probe;
        probe.Connect(*relay);
        const IpEndpoint local = probe.LocalEndpoint();
        if (local.address == 0 || (local.IsLoopback() && !relay->IsLoopback())) return std::nullopt;
        return local.AddressText();
    } catch (const std::system_error&) {
        return std::nullopt;  // no route to the relay
    }
}

bool CorvaneTransport::HasDirectModule() const {
    return _directConnectModule && _directConnectModule->Usable();
}

bool CorvaneTransport::DirectWanted() const {
    return HasDirectModule() && (useDirectConnect || useNATPunch);
}

bool CorvaneTransport::AdmitDirectPeer(const std::string& address, uint16_t port) const {
    if (_introducedPeers.contains(address)) return true;
    const auto from = IpEndpoint::Parse(address, port);
    std::lock_guard hold(*_proxyLock);
    for (const auto& peer : _serverProxies.GetAllKeys())
        if (from && _serverProxies.GetByFirst(peer)->LocalEndpoint() == *from) return true;
    return false;
}

void CorvaneTransport::StartDirectServer(const std::string& local) {
    if (useNATPunch && !_NATIP) {
        log().Info("CRV | No NAT punch socket yet; this room offers no punched path.");
        if (!useDirectConnect) return;
    }
    // On this device's address only, and only for peers the relay introduced to this room.
    if (auto* udp = dynamic_cast<net::ReliableUdpTransport*>(&DirectTransport())) {
        udp->bindAddress = local;
        udp->admitPeer = [this](const std::string& address, uint16_t port) {
            return AdmitDirectPeer(address, port);
        };
    }
    _directConnectModule->StartServer(useNATPunch && _NATIP ? _NATIP->port + 1 : 0);
}

net::Transport& CorvaneTransport::DirectTransport() const {
    return *_directConnectModule->directConnectTransport;
}

int32_t CorvaneTransport::DirectPort() const {
    if (!HasDirectModule() || !_directConnectModule->SupportsNATPunch()) return 1;
    // A server started on port 0 took a free one: the peer needs the port it really listens on.
    // It travels with NAT punch too, so a joiner behind the same router can take the LAN path.
    const auto& direct = static_cast<const net::ReliableUdpTransport&>(DirectTransport());
    return direct.ServerActive() ? direct.ServerPort() : 0;
}

std::optional<std::string> CorvaneTransport::LocalAddress() const {
    if (!localAddress.empty()) return localAddress;
    return GetLocalIp(serverIP);
}

std::string CorvaneTransport::ApplicationVersion() {
    // The engine has no version of its own to report yet; rooms carry the game's.
    return "0.1";
}

// ---------------------------------------------------------------------------------------------
// NAT punch-through: the punch socket and the proxies

void CorvaneTransport::MakePunchSocket() {
    if (_NATPuncher) return;
    const auto local = IpEndpoint::Parse(LocalAddress().value_or(std::string()), 0);
    if (!local) throw std::invalid_argument("CRV | This device's address is not an IPv4 address.");
    std::uniform_int_distribution<int> ports(kPunchPortFirst, kPunchPortLast);
    for (int attempt = 0; attempt < kPunchBindAttempts; ++attempt) {
        const int port = ports(_portRandom);
        if (!PunchPortsFree(port)) continue;
        auto socket = std::make_unique<UdpSocket>();
        const IpEndpoint at{local->address, static_cast<uint16_t>(port)};
        if (!socket->Bind(at)) continue;
        _NATIP = at;
        _NATPuncher = std::move(socket);
        return;
    }
    throw std::runtime_error("CRV | No free port for the NAT punch socket.");
}

bool CorvaneTransport::PunchPortsFree(int port) {
    // P - 1 takes the client proxy and P + 1 the host's direct server. Another copy on this
    // machine keeps two ports clear of ours, so its neighbours never land on our P or ours on its.
    for (int neighbour = port - 2; neighbour <= port + 2; ++neighbour) {
        UdpSocket probe;
        if (!probe.Bind({0, static_cast<uint16_t>(neighbour)})) return false;
    }
    return true;
}

void CorvaneTransport::SendPunchSocket(const IpEndpoint& to, std::span<const std::byte> datagram, int ttl) {
    const bool sent = ttl > 0 ? _NATPuncher->SendTo(to, datagram, ttl) : _NATPuncher->SendTo(to, datagram);
    if (sent || _punchSendFailureLogged) return;
    _punchSendFailureLogged = true;
    log().Info("CRV | NAT punch socket could not send to {0}: {1}", to.ToString(), std::strerror(errno));
}

engine::Routine CorvaneTransport::NATPunch(IpEndpoint remoteAddress) {
    if (!_NATPuncher) co_return;
    for (int i = 0; i < kPunchDatagrams; ++i) {
        SendPunchSocket(remoteAddress, _punchData, i < kLowTtlPunches ? kLowTtl : 0);
        co_await engine::Seconds(kPunchInterval);
    }
}

bool CorvaneTransport::FromRelayLocked(const IpEndpoint& from) const {
    return _relayPuncherIP && from.address == _relayPuncherIP->address &&
           (from.port == _relayPuncherIP->port || from.port + 1 == _relayPuncherIP->port);
}

void CorvaneTransport::RecvData(const IpEndpoint& from, std::span<const std::byte> datagram) {
    // A proxy that cannot be made (its port is taken) drops this one datagram; the loop goes on.
    std::shared_ptr<SocketProxy> unplaced;  // closed only after the lock is released
    std::lock_guard hold(*_proxyLock);
    // The relay's own datagrams; a peer that shares the relay's address is still a peer.
    if (FromRelayLocked(from)) return;
    if (_isServer) {
        std::shared_ptr<SocketProxy> proxy;
        if (_serverProxies.TryGetByFirst(from, proxy)) {
            if (datagram.size() >= kMinProxiedDatagram) proxy->RelayData(datagram);
        } else if (_punchPeers.contains(from) && _serverProxies.Count() < kMaxServerProxies) {
            // Only a peer the relay named gets a proxy: a stranger's datagram draws no answer.
            try {
                unplaced = MakeServerProxy(from);
                _serverProxies.Add(from, unplaced);
                unplaced = nullptr;
            } catch (const std::exception&) {
            }
        }
    }
    // Only the peer of our offer reaches the local direct client.
    if (_isClient && _directConnectEndpoint == from) {
        if (_clientProxy) {
            _clientProxy->ClientRelayData(datagram);
        } else {
            try {
                MakeClientProxyLocked();
            } catch (const std::exception&) {
            }
        }
    }
}

std::shared_ptr<SocketProxy> CorvaneTransport::MakeServerProxy(const IpEndpoint& peer) {
    return std::make_shared<SocketProxy>(
        IpEndpoint{_NATIP->address, static_cast<uint16_t>(_NATIP->port + 1)}, peer,
        [this](const std::optional<IpEndpoint>& remote, std::span<const std::byte> data) {
            ServerProcessProxyData(remote, data);
        },
        _proxyLock, proxyClock);
}

void CorvaneTransport::MakeClientProxyLocked() {
    _clientProxy = std::make_shared<SocketProxy>(
        _NATIP->port - 1,
        [this](const std::optional<IpEndpoint>& endpoint, std::span<const std::byte> data) {
            ClientProcessProxyData(endpoint, data);
        },
        _proxyLock, proxyClock);
}

void CorvaneTransport::ServerProcessProxyData(const std::optional<IpEndpoint>& remoteEndpoint,
                                              std::span<const std::byte> data) {
    if (_NATPuncher && remoteEndpoint) _NATPuncher->SendTo(*remoteEndpoint, data);
}

void CorvaneTransport::ClientProcessProxyData(const std::optional<IpEndpoint>&,
                                              std::span<const std::byte> data) {
    std::optional<IpEndpoint> peer;
    {
        std::lock_guard hold(*_proxyLock);
        peer = _directConnectEndpoint;
    }
    if (_NATPuncher && peer) _NATPuncher->SendTo(*peer, data);
}

void CorvaneTransport::ExpireIdleProxies() {
    std::vector<std::shared_ptr<SocketProxy>> expired;
    {
        std::lock_guard hold(*_proxyLock);
        for (const IpEndpoint& peer : _serverProxies.GetAllKeys()) {
            const auto& proxy = _serverProxies.GetByFirst(peer);
            if (!proxy->IdleLongerThan(kProxyIdleLimit)) continue;
            expired.push_back(proxy);
            _serverProxies.Remove(peer);
        }
    }
    // Closed here, after the lock: closing waits for a running receive completion.
}

void CorvaneTransport::ClearServerProxies() {
    std::vector<std::shared_ptr<SocketProxy>> closed;
    {
        std::lock_guard hold(*_proxyLock);
        for (const IpEndpoint& peer : _serverProxies.GetAllKeys()) {
            closed.push_back(_serverProxies.GetByFirst(peer));
            _serverProxies.Remove(peer);
        }
        _punchPeers.clear();
    }
}

void CorvaneTransport::CloseClientProxy() {
    std::shared_ptr<SocketProxy> closed;
    {
        std::lock_guard hold(*_proxyLock);
        closed = std::move(_clientProxy);
        _clientProxy = nullptr;
    }
}

void CorvaneTransport::CloseNatSockets() {
    // The punch socket's loop first, so it makes no new proxy; then the proxies, whose callbacks
    // send on the punch socket; the punch socket itself last.
    if (_NATPuncher) _NATPuncher->StopReceiving();
    ClearServerProxies();
    CloseClientProxy();
    _NATPuncher.reset();
}

std::size_t CorvaneTransport::ServerProxyCount() const {
    std::lock_guard hold(*_proxyLock);
    return _serverProxies.Count();
}

bool CorvaneTransport::HasClientProxy() const {
    std::lock_guard hold(*_proxyLock);
    return _clientProxy != nullptr;
}
