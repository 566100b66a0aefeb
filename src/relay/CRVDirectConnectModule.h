// relay/CRVDirectConnectModule.h — the optional second transport of the relay transport: game
// traffic straight between the two copies, over the local network or a punched NAT path.
//
// It starts and stops the direct transport's server on the host, connects its client on the
// joining copy, and passes every event of the direct transport on to the CorvaneTransport on the
// same node, which merges direct and relayed clients into one set of connections. Handlers run
// on the main thread, from the direct transport's frame hooks (the relay transport's hooks call
// them).
#pragma once
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/Ref.h"
#include "platform/net/Transport.h"

class CorvaneTransport;

class CRVDirectConnectModule : public engine::Component {
public:
    // The direct transport; port handling and NAT punch need the reliable-UDP kind.
    std::shared_ptr<net::Transport> directConnectTransport;
    bool showDebugLogs = false;
    // How long a direct connection attempt may go unanswered before the join falls back to the
    // relay; a path that is not there (a symmetric NAT, no hairpin) should cost little.
    int attemptTimeoutMs = 2500;
    engine::Ref<CorvaneTransport> corvaneTransport;  // found at creation

    void StartServer(int port);
    void StopServer();
    void JoinServer(const std::string& ip, int port);
    void SetTransportPort(int port);
    int GetTransportPort() const;
    bool SupportsNATPunch() const;
    void KickClient(int clientID);
    void ClientDisconnect();
    void ServerSend(int clientID, net::Transport::Bytes data, int channel);
    void ClientSend(net::Transport::Bytes data, int channel);

    // A module without a direct transport, or with the relay transport as its direct transport,
    // is inert: the relay transport treats it as no module at all.
    bool Usable() const;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    void ThrowIfNotSupported() const;
    void InstallHandlers();
    engine::Log& log() const;
    bool _handlersInstalled = false;
};
