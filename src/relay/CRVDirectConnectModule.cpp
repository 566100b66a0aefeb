/*
 * Bridges a direct transport and the CorvaneTransport on the same node. Events travel from the
 * direct transport through the handlers set in InstallHandlers to the Direct... methods of
 * CorvaneTransport; commands to start, join, send and disconnect go the other way, straight to the
 * direct transport. Those commands dereference directConnectTransport unchecked, so it must be set
 * before they are used. Port access works only with ReliableUdpTransport.
 */
#include "relay/CRVDirectConnectModule.h"

#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/net/transports/ReliableUdpTransport.h"
#include "relay/CorvaneTransport.h"

namespace {

net::ReliableUdpTransport* AsReliableUdp(const std::shared_ptr<net::Transport>& transport) {
    // Null both when no transport is set and when it is of another type, so callers need one test.
    return dynamic_cast<net::ReliableUdpTransport*>(transport.get());
}

}  // namespace

engine::Log& CRVDirectConnectModule::log() const { return engine().log(); }

bool CRVDirectConnectModule::Usable() const {
    // The same two conditions that OnCreate requires before it installs handlers: a transport is
    // set, and it is not itself a CorvaneTransport, which would route the relay into itself.
    return directConnectTransport && !dynamic_cast<CorvaneTransport*>(directConnectTransport.get());
}

void CRVDirectConnectModule::OnCreate() {
    // Looked up before the handlers are installed, since they forward to it; they drop their event
    // when it is null.
    corvaneTransport = node().Get<CorvaneTransport>();
    if (!directConnectTransport) {
        log().Info("Direct Connect Transport is null!");
        return;
    }
    if (dynamic_cast<CorvaneTransport*>(directConnectTransport.get())) {
        log().Info("Direct Connect Transport Cannot be the relay, silly. :P");
        return;
    }
    InstallHandlers();
}

void CRVDirectConnectModule::OnDestroy() {
    // Set only after OnCreate accepted the transport, so past this point the pointer was non-null
    // at installation. It also makes a second call do nothing.
    if (!_handlersInstalled) return;
    // The direct transport may outlive this node; leave it no handler that points here.
    net::Transport& t = *directConnectTransport;
    // Shut down while the handlers are still in place, so an event raised during the shutdown can
    // still be forwarded.
    t.Shutdown();
    t.OnServerConnected = nullptr;
    t.OnServerDataReceived = nullptr;
    t.OnServerDisconnected = nullptr;
    t.OnServerError = nullptr;
    t.OnClientConnected = nullptr;
    t.OnClientDataReceived = nullptr;
    t.OnClientDisconnected = nullptr;
    t.OnClientError = nullptr;
    _handlersInstalled = false;
}

// Each assignment replaces the handler the transport had before. The lambdas hold a bare `this`,
// so they must not remain on the transport after this module is gone; OnDestroy clears the same
// eight.
void CRVDirectConnectModule::InstallHandlers() {
    net::Transport& t = *directConnectTransport;
    // Our transports raise one form of new-connection event, always with the connection id.
    t.OnServerConnected = [this](int clientID) {
        if (showDebugLogs) log().Info("Direct Connect Client Connected");
        if (corvaneTransport) corvaneTransport->DirectAddClient(clientID);
    };
    t.OnServerDataReceived = [this](int clientID, net::Transport::Bytes data, int channel) {
        // The argument order changes here: the event gives the id first, DirectReceiveData takes
        // it last.
        if (corvaneTransport) corvaneTransport->DirectReceiveData(data, channel, clientID);
    };
    t.OnServerDisconnected = [this](int clientID) {
        if (corvaneTransport) corvaneTransport->DirectRemoveClient(clientID);
    };
    t.OnServerError = [this](int, net::TransportError error, const std::string& reason) {
        if (showDebugLogs)
            log().Info("Direct Server Error: {0} Reason: {1}", net::TransportErrorName(error), reason);
    };
    t.OnClientConnected = [this] {
        if (showDebugLogs) log().Info("Direct Connect Client Joined");
        if (corvaneTransport) corvaneTransport->DirectClientConnected();
    };
    t.OnClientDataReceived = [this](net::Transport::Bytes data, int channel) {
        // A client has no connection id for its server; -1 stands in its place and marks data
        // received on the client side.
        if (corvaneTransport) corvaneTransport->DirectReceiveData(data, channel, -1);
    };
    t.OnClientDisconnected = [this] {
        if (corvaneTransport) corvaneTransport->DirectDisconnected();
    };
    t.OnClientError = [this](net::TransportError error, const std::string& reason) {
        if (showDebugLogs)
            log().Info("Direct Client Error: {0} Reason: {1}", net::TransportErrorName(error), reason);
    };
    _handlersInstalled = true;
}

void CRVDirectConnectModule::StartServer(int port) {
    // Zero or a negative port keeps the transport's own setting, which also lets other transport
    // types start. A positive port on such a type throws before the server starts.
    if (port > 0) SetTransportPort(port);
    directConnectTransport->ServerStart();
    if (showDebugLogs) log().Info("Direct Connect Server Created!");
}

void CRVDirectConnectModule::StopServer() { directConnectTransport->ServerStop(); }

void CRVDirectConnectModule::JoinServer(const std::string& ip, int port) {
    // Port and timeout are set before connecting so that this attempt uses them. With another
    // transport type both are skipped, and only the address is passed on.
    if (SupportsNATPunch()) {
        SetTransportPort(port);
        AsReliableUdp(directConnectTransport)->connectTimeoutMs = attemptTimeoutMs;
    }
    directConnectTransport->ClientConnect(ip);
}

void CRVDirectConnectModule::ThrowIfNotSupported() const {
    if (!AsReliableUdp(directConnectTransport))
        throw std::logic_error("DIRECT CONNECT MODULE ONLY SUPPORTS KCP AT THE MOMENT.");
}

void CRVDirectConnectModule::SetTransportPort(int port) {
    // The type is checked first, so an unsupported transport gives std::logic_error even when the
    // port is bad too.
    ThrowIfNotSupported();
    // Must precede the narrowing below, where 65536 would wrap to 0. Port 0 itself is accepted.
    if (port < 0 || port > 65535)
        throw std::out_of_range("direct transport port " + std::to_string(port) + " out of range");
    AsReliableUdp(directConnectTransport)->port = static_cast<uint16_t>(port);
}

int CRVDirectConnectModule::GetTransportPort() const {
    // Throws for another transport type rather than returning a placeholder port.
    ThrowIfNotSupported();
    return AsReliableUdp(directConnectTransport)->port;
}

bool CRVDirectConnectModule::SupportsNATPunch() const {
    // Judged by the transport's type alone; no network test is made.
    return AsReliableUdp(directConnectTransport) != nullptr;
}

void CRVDirectConnectModule::KickClient(int clientID) {
    if (showDebugLogs) log().Info("Kicked direct connect client.");
    // Only asks the transport to disconnect; CorvaneTransport drops the client when
    // OnServerDisconnected is raised.
    directConnectTransport->ServerDisconnect(clientID);
}

void CRVDirectConnectModule::ClientDisconnect() { directConnectTransport->ClientDisconnect(); }

void CRVDirectConnectModule::ServerSend(int clientID, net::Transport::Bytes data, int channel) {
    directConnectTransport->ServerSend(clientID, data, channel);
}

void CRVDirectConnectModule::ClientSend(net::Transport::Bytes data, int channel) {
    directConnectTransport->ClientSend(data, channel);
}
