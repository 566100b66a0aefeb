#include "app/GameLaunch.h"

#include "app/MatchStarter.h"
#include "app/RelayMatchStart.h"
#include "content/GameAssets.h"
#include "content/GameContent.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/net/RoomManager.h"
#include "relay/CorvaneSettings.h"
#include "relay/CorvaneTransport.h"

net::RoomManager& GameLaunch::Prepare(engine::Engine& engine, const GameAssets& assets,
                                      const RootObject::AddTransport& addTransport) {
    engine::Engine::Scope scope(engine);
    GameContent::Register(engine, assets);
    net::RoomManager& manager = RootObject::Build(engine, assets, addTransport);
    manager.node().AddComponent<MatchStarter>().roomManager = &manager;
    return manager;
}

net::RoomManager& GameLaunch::PrepareOverRelay(engine::Engine& engine, const GameAssets& assets,
                                               const CorvaneSettings& settings,
                                               const std::string& roomCode) {
    net::RoomManager& manager = Prepare(engine, assets, [&settings](engine::Node& root) {
        auto& relay = root.AddComponent<CorvaneTransport>();
        settings.ApplyTo(relay);
        return &relay;
    });
    engine::Engine::Scope scope(engine);
    auto& start = manager.node().AddComponent<RelayMatchStart>();
    start.roomCode = roomCode;
    start.roomManager = &manager;
    return manager;
}

void GameLaunch::Host(net::RoomManager& manager) {
    manager.StartHost();
}

void GameLaunch::Join(net::RoomManager& manager, const std::string& address) {
    manager.networkAddress = address;
    manager.StartClient();
}
