// content/RootObject.h — the persistent root object: the transport driver with the tutorial's
// local host, the room manager, the overlay with its loading screen, popup and settings panel;
// and the sound-effect and music managers beside it.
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
class TransportManager;
struct GameAssets;

class RootObject {
public:
    static constexpr const char* kName = "Root";
    static constexpr int kPlayers = 2;

    // Puts the copy's transport on the root (the relay transport is a component of it) or hands
    // back one that lives elsewhere (the tests' in-process transport).
    using AddTransport = std::function<net::Transport*(engine::Node& root)>;

    struct Parts {
        engine::Node* node = nullptr;
        TransportManager* transportManager = nullptr;
        net::RoomManager* roomManager = nullptr;
    };

    // Builds the root object inactive, so the scene can write the title's references into its
    // components before Activate creates them, as with an authored object. The root is kept
    // across scene loads.
    static Parts Build(engine::Engine& engine, const GameAssets& assets,
                       const AddTransport& addTransport);
    static void Activate(engine::Engine& engine, const Parts& parts);

private:
    static void BuildOverlay(engine::Engine& engine, engine::Node& root);
    static void BuildSfxManager(engine::Engine& engine, const GameAssets& assets);
    static void BuildBgmManager(engine::Engine& engine, const GameAssets& assets);
};
