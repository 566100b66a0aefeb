// match/PlayerController.h — the networked player object of each player, on both copies: the one
// channel of the match between them. Its commands ask the host for spawns, forfeits and the health
// values; its client calls (always sent on the host player's object) tell every copy about covered
// cells, health, smoke and the result.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Math.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"
#include "platform/net/Behaviour.h"
#include "platform/net/OncePerFrame.h"
#include "platform/sound/SoundClip.h"

class GridManager;

class PlayerController : public net::Behaviour {
public:
    // This copy's own player object; on the host the referee sends every call through it. It keeps
    // pointing at the old, destroyed object after a scene change until the next own object starts.
    static inline engine::PerCopy<engine::Ref<PlayerController>> localPlayer;

    int32_t startingHealth = 0;   // the object's player's health at the start of a match
    bool hasInitialised = false;  // the one-time health set-up of this object is done
    std::string poofGO;           // the smoke template (by name): its root carries a world skeleton
    std::string animationPoofName;
    engine::SoundClipPtr win_audioclip;
    engine::SoundClipPtr lose_audioclip;

    // Commands: sent with SendCommand<&PlayerController::...> on this copy's own object; the bodies
    // run on the host.
    void RequestHealthUIUpdate();
    // newPosition as the sender sees it; the host flips a joining player's point into board space.
    void SpawnEntity(int32_t entityID, Vector3 newPosition, int32_t level);
    void Forfeit();

    // Client calls: sent by the host on its own player object; the bodies run on every copy.
    void RegisterStationaryObject(Vector2Int position, uint32_t netId);
    void UnregisterStationaryObject(Vector2Int position);
    // Always (host's health, joining player's health).
    void UpdateHealthUI(int32_t localPlayerHealth, int32_t otherPlayerHealth);
    void Result(bool isHostWin, Vector3 cameraPosition);
    void SpawnPoof(Vector3 pos);

    // Client side only: starts the end-of-match sequence of this copy's match scene.
    void EndScreen(bool won, Vector3 pos);
    // The win or lose clip, as a 2D sound effect.
    void PlayResultClip(bool won) const;
    uint32_t GetNetId() const { return netId(); }

    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<PlayerController>(*this);
    }

protected:
    void OnStartLocalPlayer() override;
    void Update() override;

private:
    // Whether this object is localPlayer (and still exists).
    bool IsOwn() const;
    // On the host: the object of the host's own player, whose connection is the local one.
    bool IsHostPlayerOnServer() const;
    void SetUpHealth();
    void PollRelay();
    // The board's flip of a y (unchanged with no board).
    static float FlippedY(float y);

    net::OncePerFrame answered_;  // RequestHealthUIUpdate, by sender
};
