/*
 * Sets up the game inside an engine and hands back the room manager that starts or joins a match.
 * Start registers the content and loads the title scene; Prepare adds a headless player, and
 * PrepareOverRelay also picks the relay transport and tells that player to create or join a room.
 * Host and Join drive the manager directly instead.
 */
#include "app/GameLaunch.h"

#include "app/HeadlessPlayer.h"
#include "content/GameAssets.h"
#include "content/GameContent.h"
#include "content/TitleScene.h"
#include "lobby/TransportManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/net/RoomManager.h"
#include "relay/CorvaneSettings.h"
#include "platform/net/transports/ReliableUdpTransport.h"
#include "relay/CRVDirectConnectModule.h"
#include "relay/CorvaneTransport.h"

net::RoomManager& GameLaunch::Start(engine::Engine& engine, const GameAssets& assets,
                                    const RootObject::AddTransport& addTransport) {
    engine::Engine::Scope scope(engine);
    GameContent::Register(engine, assets, addTransport);
    engine.LoadSceneNow(TitleScene::kName);
    // The manager sits on the TransportManager's node, so it can be fetched only after the title
    // scene is loaded.
    return *TransportManager::instance.Get()->node().Get<net::RoomManager>();
}

RootObject::AddTransport GameLaunch::OverRelay(const CorvaneSettings& settings) {
    // Captures a copy of the settings, so the function stays valid after the caller's object is
    // gone.
    return [settings](engine::Node& root) {
        auto& relay = root.AddComponent<CorvaneTransport>();
        settings.ApplyTo(relay);
        // The direct path beside the relay: used only when the relay offers it (same network, or
        // NAT punch when useNATPunch is on). Port 0, so it never clashes with a local relay.
        auto direct = std::make_shared<net::ReliableUdpTransport>(engine::Engine::Current().log());
        direct->port = 0;
        direct->maxConnections = 8;
        root.AddComponent<CRVDirectConnectModule>().directConnectTransport = std::move(direct);
        // The relay is the transport handed back; the direct one is known only to its module.
        return &relay;
    };
}

net::RoomManager& GameLaunch::Prepare(engine::Engine& engine, const GameAssets& assets,
                                      const RootObject::AddTransport& addTransport) {
    net::RoomManager& manager = Start(engine, assets, addTransport);
    // Start's own scope ended when it returned, so a new one is opened for creating the node.
    engine::Engine::Scope scope(engine);
    engine.CreateNode("HeadlessPlayer").AddComponent<HeadlessPlayer>();
    return manager;
}

net::RoomManager& GameLaunch::PrepareOverRelay(engine::Engine& engine, const GameAssets& assets,
                                               const CorvaneSettings& settings,
                                               const std::string& roomCode) {
    net::RoomManager& manager = Prepare(engine, assets, OverRelay(settings));
    engine::Engine::Scope scope(engine);
    // Set because Prepare has just added the component.
    HeadlessPlayer& player = *HeadlessPlayer::instance.Get();
    if (roomCode.empty())
        player.Create();
    else
        player.Join(roomCode);
    return manager;
}

void GameLaunch::Host(net::RoomManager& manager) {
    manager.StartHost();
}

void GameLaunch::Join(net::RoomManager& manager, const std::string& address) {
    // Must be set before StartClient, which is given no address of its own.
    manager.networkAddress = address;
    manager.StartClient();
}
