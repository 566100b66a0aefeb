/*
 * Tells which roles the current copy runs and builds the logging checks on that; a copy that has
 * no Network yet counts as running neither.
 */
#include "platform/net/Guards.h"

#include "platform/net/Network.h"

namespace net {

bool ServerActive() {
    // CurrentIfAny does not build a Network, so merely asking adds no frame hooks to a copy that
    // does no networking.
    Network* network = Network::CurrentIfAny();
    return network && network->server().active();
}

bool ClientActive() {
    Network* network = Network::CurrentIfAny();
    return network && network->client().active();
}

bool RequireServer(std::string_view operation) {
    if (ServerActive()) return true;
    engine::Engine::Current().log().Warning("[Server] function '{0}' called when server was not active",
                                            operation);
    return false;
}

bool RequireClient(std::string_view operation) {
    if (ClientActive()) return true;
    engine::Engine::Current().log().Warning("[Client] function '{0}' called when client was not active",
                                            operation);
    return false;
}

}  // namespace net
