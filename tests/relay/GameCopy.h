// tests/relay/GameCopy.h — one copy of the game for relay tests: an engine on a fixed clock with
// the relay transport on its root node, its frame hooks run where the networking library runs
// them, and every transport event recorded as the library would see it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"
#include "platform/engine/Node.h"
#include "relay/CorvaneTransport.h"

struct TransportEvents {
    struct Data {
        int connectionId;  // 0 on the client side
        std::vector<std::byte> bytes;
        int channel;
    };
    int clientConnected = 0;
    int clientDisconnected = 0;
    std::vector<int> serverConnected;
    std::vector<int> serverDisconnected;
    std::vector<Data> data;
};

class GameCopy {
public:
    using Configure = std::function<void(CorvaneTransport&)>;

    explicit GameCopy(const Configure& configure, const std::string& name = "copy") {
        engine.log().SetPrefix(name);
        engine.log().SetEcho(false);
        engine.log().StartCapture();
        engine::Engine::Scope scope(engine);
        engine::Node& root = engine.CreateNode("Root");
        // Inactive while its settings are written, as an authored object is: creation runs when
        // it is activated.
        root.SetActive(false);
        transport_ = &root.AddComponent<CorvaneTransport>();
        configure(*transport_);
        Listen(*transport_);
        root.SetActive(true);
        engine.AddFrameHook(engine::FrameStage::NetworkEarly, [this] {
            transport_->ClientEarlyUpdate();
            transport_->ServerEarlyUpdate();
        });
        engine.AddFrameHook(engine::FrameStage::NetworkLate, [this] {
            transport_->ClientLateUpdate();
            transport_->ServerLateUpdate();
        });
    }

    void Step() { engine.Step(); }

    CorvaneTransport& transport() { return *transport_; }
    engine::Log& log() { return engine.log(); }
    // Makes this copy current for calls made from the test body.
    engine::Engine::Scope Enter() { return engine::Engine::Scope(engine); }

    engine::Engine engine{std::make_unique<engine::FixedClock>()};
    TransportEvents events;

private:
    void Listen(CorvaneTransport& t) {
        t.OnClientConnected = [this] { ++events.clientConnected; };
        t.OnClientDisconnected = [this] { ++events.clientDisconnected; };
        t.OnClientDataReceived = [this](net::Transport::Bytes bytes, int channel) {
            events.data.push_back({0, {bytes.begin(), bytes.end()}, channel});
        };
        t.OnServerConnected = [this](int id) { events.serverConnected.push_back(id); };
        t.OnServerDisconnected = [this](int id) { events.serverDisconnected.push_back(id); };
        t.OnServerDataReceived = [this](int id, net::Transport::Bytes bytes, int channel) {
            events.data.push_back({id, {bytes.begin(), bytes.end()}, channel});
        };
    }

    CorvaneTransport* transport_ = nullptr;
};
