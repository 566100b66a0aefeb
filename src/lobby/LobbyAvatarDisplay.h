// lobby/LobbyAvatarDisplay.h — the lobby's avatar object (one per scene, the same on both copies,
// owned by no player): the own avatar with its arrow switch, the opponent's avatar, and the
// exchange of both choices through the host.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"
#include "platform/net/Behaviour.h"
#include "platform/net/OncePerFrame.h"

namespace ui {
class Image;
}

class LobbyAvatarDisplay : public net::Behaviour {
public:
    static inline engine::PerCopy<engine::Ref<LobbyAvatarDisplay>> instance;  // set when it starts

    std::vector<std::string> avatar_display_sprites;  // position in the list = avatar id
    engine::Ref<ui::Image> local_avatar;
    engine::Ref<ui::Image> side_avatar;  // the incoming picture of a switch
    engine::Ref<ui::Image> opponent_avatar_image;
    static constexpr float switch_duration = 0.3f;
    bool can_switch = true;  // no switch slide runs

    // The stored "avatarID" (0 when absent); every write is stored at once.
    int32_t current_avatar_id() const;
    void current_avatar_id(int32_t value);

    void SetupAvatar(int32_t avatar_id);
    void LoadOpponentAvatar(int32_t avatar_id);
    // The arrow buttons, with their steps.
    void SwitchAvatar(int32_t move_amt_right);

    // Command from any client: the host asks every copy for its avatar.
    void AskPFPCommand();
    // Client call: each copy answers with its own player's network id and avatar id.
    void AskPFP();
    // Command from any client: the host passes the answer on to every copy.
    void PFP(uint32_t netID, int32_t id);
    // Client call: each copy keeps its own answer for the match and shows the other one.
    void SetPFP(uint32_t netID, int32_t id);

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<LobbyAvatarDisplay>(*this);
    }

protected:
    void OnStart() override;
    void OnStartClient() override;

private:
    // The start's request for both avatars, once this copy's client knows the object.
    void AskOnce();
    // The picture of an id, or null outside the list.
    const std::string* Picture(int32_t id) const;
    // Sends PFP for this copy's own player; nothing before that player object exists.
    void AnnounceOwnAvatar();

    bool started_ = false;
    bool asked_ = false;
    net::OncePerFrame answered_;  // AskPFPCommand, by sender
};
