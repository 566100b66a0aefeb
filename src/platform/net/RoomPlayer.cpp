/*
 * Stores a player's ready flag on the host and keeps the room's slot list.
 */
#include "platform/net/RoomPlayer.h"

#include "platform/net/RoomManager.h"

namespace net {

NET_COMMAND(RoomPlayer, CmdChangeReadyState);

void RoomPlayer::CmdChangeReadyState(bool readyState) {
    // Stored before the check below, which counts this very flag.
    readyToBegin = readyState;
    if (auto* room = dynamic_cast<RoomManager*>(Manager::Active())) room->ReadyStatusChanged();
}

void RoomPlayer::OnStart() {
    if (auto* room = dynamic_cast<RoomManager*>(Manager::Active())) {
        // Drops slots whose player is gone.
        std::erase_if(room->roomSlots, [](const engine::Ref<RoomPlayer>& slot) { return !slot; });
        room->roomSlots.emplace_back(this);
    }
}

}  // namespace net
