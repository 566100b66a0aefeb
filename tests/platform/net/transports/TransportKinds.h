// How the contract tests make, aim and wait on each transport kind.
#pragma once
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/net/Transport.h"
#include "platform/net/transports/MemoryTransport.h"
#include "platform/net/transports/ReliableUdpTransport.h"
#include "platform/net/transports/TcpTransport.h"

// Transports passed to a kind must come from its own Make. The socket kinds use static_cast to
// reach their concrete type, and that cast is not checked at run time.
class TransportKind {
public:
    virtual ~TransportKind() = default;
    virtual std::unique_ptr<net::Transport> Make(engine::Log& log) = 0;
    // Sets the client up to reach the running server; returns the address to connect to.
    virtual std::string Aim(net::Transport& server, net::Transport& client) = 0;
    // An address where nothing listens.
    virtual std::string AimAtNothing(net::Transport& client) = 0;
    // Waits briefly for socket activity between frames.
    virtual void Idle(const std::vector<net::Transport*>&) {}
};

// Holds a maker instead of a ready kind, so each test can build a new one and shares no state with
// the test before it.
struct KindFactory {
    const char* name;
    std::function<std::unique_ptr<TransportKind>()> make;
};

class MemoryKind : public TransportKind {
public:
    std::unique_ptr<net::Transport> Make(engine::Log& log) override {
        return std::make_unique<net::MemoryTransport>(log, network_);
    }
    std::string Aim(net::Transport&, net::Transport&) override { return "localhost"; }
    std::string AimAtNothing(net::Transport&) override { return "nobody"; }

private:
    // Handed to every transport this object makes, which is how a client finds its server. Two
    // MemoryKind objects have separate networks.
    std::shared_ptr<net::MemoryNetwork> network_ = std::make_shared<net::MemoryNetwork>();
};

// A port that was free a moment ago: bound, read back and released.
uint16_t FreePort(int socketType);

class TcpKind : public TransportKind {
public:
    std::unique_ptr<net::Transport> Make(engine::Log& log) override {
        auto t = std::make_unique<net::TcpTransport>(log);
        // Port 0 lets the system choose when a server starts. A client gets its real port later,
        // from Aim or AimAtNothing.
        t->port = 0;
        return t;
    }
    std::string Aim(net::Transport& server, net::Transport& client) override {
        // Useful only once the server is running, as its port is not settled before that.
        static_cast<net::TcpTransport&>(client).port = static_cast<net::TcpTransport&>(server).ServerPort();
        return "localhost";
    }
    std::string AimAtNothing(net::Transport& client) override {
        // TCP and UDP number their ports separately, so the free port is looked for with the same
        // socket type the client will use.
        static_cast<net::TcpTransport&>(client).port = FreePort(SOCK_STREAM);
        return "127.0.0.1";
    }
    void Idle(const std::vector<net::Transport*>& all) override {
        // The transports are waited on one after another, so a server with two clients makes three
        // waits per round.
        for (auto* t : all) static_cast<net::TcpTransport*>(t)->WaitForEvents(1);
    }
};

class EnetKind : public TransportKind {
public:
    std::unique_ptr<net::Transport> Make(engine::Log& log) override {
        auto t = std::make_unique<net::ReliableUdpTransport>(log);
        t->port = 0;
        // This must stay well below the five seconds StepUntil allows by default, or the test that
        // aims at a closed port would give up before the disconnect is reported.
        t->timeoutMs = 500;  // an attempt at a closed port fails within about a second
        return t;
    }
    std::string Aim(net::Transport& server, net::Transport& client) override {
        static_cast<net::ReliableUdpTransport&>(client).port =
            static_cast<net::ReliableUdpTransport&>(server).ServerPort();
        return "localhost";
    }
    std::string AimAtNothing(net::Transport& client) override {
        static_cast<net::ReliableUdpTransport&>(client).port = FreePort(SOCK_DGRAM);
        return "127.0.0.1";
    }
    void Idle(const std::vector<net::Transport*>& all) override {
        for (auto* t : all) static_cast<net::ReliableUdpTransport*>(t)->WaitForEvents(1);
    }
};

// Adding an entry here runs the whole contract against the new kind. Each lambda returns a pointer
// to the derived kind, which std::function converts to the base pointer.
inline std::vector<KindFactory> AllKinds() {
    return {
        {"Memory", [] { return std::make_unique<MemoryKind>(); }},
        {"Tcp", [] { return std::make_unique<TcpKind>(); }},
        {"ReliableUdp", [] { return std::make_unique<EnetKind>(); }},
    };
}
