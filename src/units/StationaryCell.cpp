/*
 * Maps a board position to its grid cell and has clients cover or free a cell through a call sent
 * by the local player object. That object is looked up anew for each announcement, so one made
 * while there is none logs a warning and sends nothing.
 */
#include "units/StationaryCell.h"

#include "match/GridManager.h"
#include "match/PlayerController.h"
#include "platform/engine/Engine.h"

namespace {
PlayerController* HostPlayer(const char* operation) {
    PlayerController* player = PlayerController::localPlayer.Get().get();
    if (!player)
        engine::Engine::Current().log().Warning("{0}: no own player object to send through",
                                                operation);
    return player;
}
}  // namespace

Vector2Int StationaryCell::Of(Vector3 position) {
    const GridManager* board = GridManager::instance.Get().get();
    return board ? board->GetGridCoordinate(position) : Vector2Int{};
}

int StationaryCell::Columns() {
    const GridManager* board = GridManager::instance.Get().get();
    // The fallback is 1 rather than 0, so dividing by the result stays defined without a board.
    return board ? board->GetMap().x : 1;
}

void StationaryCell::Register(Vector2Int cell) {
    if (PlayerController* player = HostPlayer("RegisterStationaryObject"))
        player->SendClientCall<&PlayerController::RegisterStationaryObject>(cell,
                                                                            player->GetNetId());
}

void StationaryCell::Unregister(Vector2Int cell) {
    if (PlayerController* player = HostPlayer("UnregisterStationaryObject"))
        player->SendClientCall<&PlayerController::UnregisterStationaryObject>(cell);
}
