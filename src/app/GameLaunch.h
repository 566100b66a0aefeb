// app/GameLaunch.h — one copy's start-up: its content, the title (which builds the root object)
// and the headless player that goes from the title through the lobby into the match.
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
    // The game as a person plays it: the copy's templates and scenes, and the title over the
    // transport that addTransport gives. Hands back the title's room manager.
    static net::RoomManager& Start(engine::Engine& engine, const GameAssets& assets,
                                   const RootObject::AddTransport& addTransport);
    // Puts the relay transport with these settings on each new root object.
    static RootObject::AddTransport OverRelay(const CorvaneSettings& settings);

    // Start, and the headless player (waiting for a plan).
    static net::RoomManager& Prepare(engine::Engine& engine, const GameAssets& assets,
                                     const RootObject::AddTransport& addTransport);
    // The copy over the relay: the relay transport with the given settings on every root object,
    // and a headless player that creates a room (no code) or joins roomCode.
    static net::RoomManager& PrepareOverRelay(engine::Engine& engine, const GameAssets& assets,
                                              const CorvaneSettings& settings,
                                              const std::string& roomCode);
    // The room start without the title's buttons (benchmarks), with the copy current.
    static void Host(net::RoomManager& manager);
    // address: the room code for the relay transport, the host's address for the others.
    static void Join(net::RoomManager& manager, const std::string& address);
};
