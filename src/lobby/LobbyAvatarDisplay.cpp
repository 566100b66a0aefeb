#include "lobby/LobbyAvatarDisplay.h"

#include "match/PlayerController.h"
#include "lobby/ProfilePictureManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Tween.h"
#include "platform/net/Connection.h"
#include "platform/net/Identity.h"
#include "platform/net/Network.h"
#include "platform/ui/Image.h"

// The avatar object belongs to no player, so any client may send its two commands.
NET_COMMAND_FROM_ANY(LobbyAvatarDisplay, AskPFPCommand);
NET_CLIENT_CALL(LobbyAvatarDisplay, AskPFP);
NET_COMMAND_FROM_ANY(LobbyAvatarDisplay, PFP);
NET_CLIENT_CALL(LobbyAvatarDisplay, SetPFP);

namespace {
constexpr const char* kAvatarKey = "avatarID";
constexpr float kSlide = 300;  // local x units between the resting place and either side
}  // namespace

int32_t LobbyAvatarDisplay::current_avatar_id() const { return engine().prefs().GetInt(kAvatarKey, 0); }

void LobbyAvatarDisplay::current_avatar_id(int32_t value) { engine().prefs().SetInt(kAvatarKey, value); }

const std::string* LobbyAvatarDisplay::Picture(int32_t id) const {
    if (id < 0 || static_cast<size_t>(id) >= avatar_display_sprites.size()) return nullptr;
    return &avatar_display_sprites[static_cast<size_t>(id)];
}

void LobbyAvatarDisplay::OnStart() {
    instance = this;
    // A stored id the list no longer holds (a shorter list) starts again from the first picture.
    const int32_t stored = current_avatar_id();
    SetupAvatar(Picture(stored) ? stored : 0);
    started_ = true;
    AskOnce();
}

void LobbyAvatarDisplay::OnStartClient() {
    // The host's own client learns of its scene objects a frame after they start.
    if (started_) AskOnce();
}

void LobbyAvatarDisplay::AskOnce() {
    if (asked_ || !isClient()) return;
    asked_ = true;
    SendCommand<&LobbyAvatarDisplay::AskPFPCommand>();
}

void LobbyAvatarDisplay::SetupAvatar(int32_t avatar_id) {
    current_avatar_id(avatar_id);
    if (const std::string* picture = Picture(avatar_id); picture && local_avatar) local_avatar->sprite = *picture;
}

void LobbyAvatarDisplay::LoadOpponentAvatar(int32_t avatar_id) {
    if (const std::string* picture = Picture(avatar_id); picture && opponent_avatar_image)
        opponent_avatar_image->sprite = *picture;
}

void LobbyAvatarDisplay::SwitchAvatar(int32_t move_amt_right) {
    if (!can_switch || avatar_display_sprites.empty()) return;
    can_switch = false;
    const int32_t count = static_cast<int32_t>(avatar_display_sprites.size());
    const int32_t oldId = current_avatar_id();
    // One wrap each way: the arrows step by less than the list's length.
    int32_t newId = oldId + move_amt_right;
    if (newId >= count) newId -= count;
    if (newId < 0) newId += count;
    current_avatar_id(newId);

    if (local_avatar && side_avatar) {
        if (const std::string* picture = Picture(oldId)) local_avatar->sprite = *picture;
        if (const std::string* picture = Picture(newId)) side_avatar->sprite = *picture;
        const float step = static_cast<float>(move_amt_right);
        side_avatar->transform().localPosition = Vector3{-kSlide * step, 0, 0};
        engine::Tween::LocalMoveX(local_avatar->node(), kSlide * step, switch_duration)
            ->SetEase(engine::Ease::InOutSine)
            ->SetSnapping(true);
        const engine::Ref<LobbyAvatarDisplay> self(this);
        engine::Tween::LocalMoveX(side_avatar->node(), 0, switch_duration)
            ->SetEase(engine::Ease::InOutSine)
            ->SetSnapping(true)
            ->OnComplete([self] {
                if (!self) return;
                if (self->local_avatar) {
                    if (const std::string* picture = self->Picture(self->current_avatar_id()))
                        self->local_avatar->sprite = *picture;
                    self->local_avatar->transform().localPosition = Vector3{0, 0, 0};
                }
                self->can_switch = true;
            });
    } else {
        // No slide to wait for: the new picture at once.
        SetupAvatar(newId);
        can_switch = true;
    }
    AnnounceOwnAvatar();
}

void LobbyAvatarDisplay::AnnounceOwnAvatar() {
    const PlayerController* own = PlayerController::localPlayer.Get().get();
    if (!own) return;
    SendCommand<&LobbyAvatarDisplay::PFP>(own->GetNetId(), current_avatar_id());
}

void LobbyAvatarDisplay::AskPFPCommand() {
    if (answered_.Take(commandSender())) SendClientCall<&LobbyAvatarDisplay::AskPFP>();
}

void LobbyAvatarDisplay::AskPFP() { AnnounceOwnAvatar(); }

void LobbyAvatarDisplay::PFP(uint32_t netID, int32_t id) {
    // Anyone may send it, so a sender speaks only for its own player object: otherwise a peer
    // could put a picture on the other player's name.
    const net::Connection* sender = net::Network::Current().server().FindConnection(commandSender());
    const net::Identity* player = sender ? sender->identity.get() : nullptr;
    if (!player || player->netId() != netID) {
        engine().log().Warning("LobbyAvatarDisplay.PFP refused: net id {0} is not the sender's player", netID);
        return;
    }
    SendClientCall<&LobbyAvatarDisplay::SetPFP>(netID, id);
}

void LobbyAvatarDisplay::SetPFP(uint32_t netID, int32_t id) {
    const std::string* picture = Picture(id);
    if (!picture) return;
    const PlayerController* own = PlayerController::localPlayer.Get().get();
    if (own && own->GetNetId() == netID) {
        ProfilePictureManager::myPFPSprite = *picture;
        return;
    }
    LoadOpponentAvatar(id);
    ProfilePictureManager::opponentPFPSprite = *picture;
}
