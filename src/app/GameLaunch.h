// app/GameLaunch.h — one copy's start-up for the headless driver and the tests: its content, its
// root object, and a host or a client that goes through the lobby straight into the match.
#pragma once
#include <string>

#include "content/RootObject.h"

namespace engine {
class Engine;
}
namespace net {
class RoomManager;
}
class CorvaneSettings;
struct GameAssets;

class GameLaunch {
public:
    // Registers the copy's templates and scenes and builds its root object (with the match
    // starter on it) over the transport that addTransport gives.
    static net::RoomManager& Prepare(engine::Engine& engine, const GameAssets& assets,
                                     const RootObject::AddTransport& addTransport);
    // The copy over the relay: the relay transport on the root object with the given settings,
    // and a start that hosts (no code) or joins roomCode once the relay link is authenticated.
    static net::RoomManager& PrepareOverRelay(engine::Engine& engine, const GameAssets& assets,
                                              const CorvaneSettings& settings,
                                              const std::string& roomCode);
    // Run with the copy current.
    static void Host(net::RoomManager& manager);
    // address: the room code for the relay transport, the host's address for the others.
    static void Join(net::RoomManager& manager, const std::string& address);
};
