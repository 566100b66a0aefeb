// platform/net/Guards.h — the checks of host-only and client-only operations: on the wrong side
// they log a warning that names the operation and answer false.
//
//   void GameManager::SpawnEntity(...) { if (!net::RequireServer("GameManager.SpawnEntity")) return; ... }
#pragma once
#include <string_view>

namespace net {

// Whether this copy (the engine whose frame runs) runs a server / a client.
bool ServerActive();
bool ClientActive();

bool RequireServer(std::string_view operation);
bool RequireClient(std::string_view operation);

}  // namespace net
