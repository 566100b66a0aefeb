// content/RootObject.h — the persistent root object: the transport driver, the room manager and
// the overlay with its loading screen and popup; and the sound-effect manager beside it.
#pragma once
#include <functional>

namespace engine {
class Engine;
class Node;
}  // namespace engine
namespace net {
class RoomManager;
class Transport;
}  // namespace net
struct GameAssets;

class RootObject {
public:
    static constexpr const char* kName = "Root";
    static constexpr int kPlayers = 2;

    // Puts the copy's transport on the root (the relay transport is a component of it) or hands
    // back one that lives elsewhere (the tests' in-process transport).
    using AddTransport = std::function<net::Transport*(engine::Node& root)>;

    // Builds the root object inactive, lets addTransport configure it, then activates it, so every
    // component is created with its settings written, as an authored object is. The root is kept
    // across scene loads.
    static net::RoomManager& Build(engine::Engine& engine, const GameAssets& assets,
                                   const AddTransport& addTransport);

private:
    static void BuildOverlay(engine::Engine& engine, engine::Node& root);
    static void BuildSfxManager(engine::Engine& engine, const GameAssets& assets);
};
