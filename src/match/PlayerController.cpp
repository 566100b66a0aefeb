/*
 * Carries one player's requests to the host and the host's news back to both copies. Commands
 * arrive on the host, which checks them and hands them to GameManager; client calls then update
 * the board, health display, effects and end screen on each copy. Client calls use the host's
 * view, and a copy where the object is not its own flips or swaps the values, which fits calls
 * sent through the host player's object. Update retries the health set-up each frame until its
 * partners exist.
 */
#include "match/PlayerController.h"

#include <algorithm>

#include "audio/AudioSfxManager.h"
#include "lobby/TransportManager.h"
#include "match/GameManager.h"
#include "match/GridManager.h"
#include "match/HealthUI.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Skeleton.h"
#include "platform/net/Guards.h"
#include "platform/net/Identity.h"
#include "relay/CorvaneTransport.h"
#include "screens/EndScreenManager.h"

NET_COMMAND(PlayerController, RequestHealthUIUpdate);
NET_COMMAND(PlayerController, SpawnEntity);
NET_COMMAND(PlayerController, Forfeit);
NET_CLIENT_CALL(PlayerController, RegisterStationaryObject);
NET_CLIENT_CALL(PlayerController, UnregisterStationaryObject);
NET_CLIENT_CALL(PlayerController, UpdateHealthUI);
NET_CLIENT_CALL(PlayerController, Result);
NET_CLIENT_CALL(PlayerController, SpawnPoof);

namespace {
constexpr float kPoofDepth = -5;
constexpr float kPoofLifetime = 1;
}  // namespace

// Replaces a player object left from before: the old one is read and destroyed before localPlayer
// is overwritten, and the comparison keeps the object from destroying itself.
void PlayerController::OnStartLocalPlayer() {
    net::Behaviour::OnStartLocalPlayer();
    engine::Ref<PlayerController>& previous = localPlayer.Get();
    if (previous && previous.get() != this) engine().Destroy(previous->node());
    localPlayer = this;
    node().name = "Local Player";
}

// On the host player's object this is true at the host and false at the joining copy, which is
// what the client calls use to decide whether to flip.
bool PlayerController::IsOwn() const {
    const engine::Ref<PlayerController>& own = localPlayer.Get();
    return own && own.get() == this;
}

// Connection 0 is the host's own, so on the host this tells its player object from the joining
// player's. On the joining copy it is false for both.
bool PlayerController::IsHostPlayerOnServer() const {
    const net::Identity* id = identity();
    return isServer() && id && id->ownerConnectionId() == 0;
}

// Without a board there is nothing to flip about, and y is returned unchanged.
float PlayerController::FlippedY(float y) {
    const GridManager* board = GridManager::instance.Get().get();
    return board ? board->FlippedY(y) : y;
}

// --- commands (bodies on the host) -------------------------------------------------------------

void PlayerController::RequestHealthUIUpdate() {
    if (!answered_.Take(commandSender())) return;
    GameManager* referee = GameManager::instance.Get().get();
    PlayerController* caller = localPlayer.Get().get();
    if (!referee || !caller) return;
    // The answer goes out through the host's own player object, not the one that received the
    // command, because UpdateHealthUI expects the host's number first and swaps by ownership.
    caller->SendClientCall<&PlayerController::UpdateHealthUI>(referee->playerOneHealth,
                                                              referee->playerTwoHealth);
}

// Both players ask for spawns in their own view. The host's position is already board space and
// spawns with direction 1; the joining player's is flipped first and spawns with -1. On a board
// from y -4 to 4, a joining card dropped at y -3 becomes -4 + (4 - -3) = 3.
void PlayerController::SpawnEntity(int32_t entityID, Vector3 newPosition, int32_t level) {
    GameManager* referee = GameManager::instance.Get().get();
    GridManager* board = GridManager::instance.Get().get();
    if (!referee || !board) {
        engine().log().Warning("SpawnEntity dropped: no match is running");
        return;
    }
    if (!IsHostPlayerOnServer()) {
        // The bytes come from the other copy: the referee checks everything it can know itself.
        Vector3 position{newPosition.x, board->FlippedY(newPosition.y), newPosition.z};
        if (referee->AcceptJoinerSpawn(commandSender(), entityID, position, level))
            referee->SpawnEntity(entityID, position, -1, level);
        return;
    }
    if (entityID < 0 || static_cast<size_t>(entityID) >= referee->animalTypes.size()) {
        engine().log().Warning("SpawnEntity dropped: entity id {0} is not in the kind list",
                               entityID);
        return;
    }
    if (!board->InOwnHalf(newPosition)) {
        engine().log().Warning("SpawnEntity dropped: {0} is outside the sender's own half",
                               newPosition);
        return;
    }
    referee->SpawnEntity(entityID, newPosition, 1, level);
}

void PlayerController::Forfeit() {
    // Tells the referee which side gave up: true for the host's player, false for the joining one.
    if (GameManager* referee = GameManager::instance.Get().get())
        referee->Forfeit(IsHostPlayerOnServer());
}

// --- client calls (bodies on every copy) -------------------------------------------------------

void PlayerController::RegisterStationaryObject(Vector2Int position, uint32_t netId) {
    (void)netId;
    GridManager* board = GridManager::instance.Get().get();
    if (!board) return;
    // Stored in this copy's own view, as the drop checks expect. With 8 rows, row 1 becomes 8 - 1
    // - 1 = 6 on the joining copy.
    if (!IsOwn()) position.y = board->FlippedRow(position.y);
    board->coveredGrids.push_back(position);
}

void PlayerController::UnregisterStationaryObject(Vector2Int position) {
    GridManager* board = GridManager::instance.Get().get();
    if (!board) return;
    if (!IsOwn()) position.y = board->FlippedRow(position.y);
    auto& covered = board->coveredGrids;
    // Uses the same flip as the registration, or the cell would not be found. Removes one entry
    // only, so a cell listed twice stays covered until its second removal; an unlisted cell is
    // ignored.
    if (auto it = std::find(covered.begin(), covered.end(), position); it != covered.end())
        covered.erase(it);
}

// The first number belongs to the player who owns this object, the second to the other. Sent on
// the host player's object with 20 and 15, the host shows 20 as its own and the joining copy shows
// 15.
void PlayerController::UpdateHealthUI(int32_t localPlayerHealth, int32_t otherPlayerHealth) {
    const bool own = IsOwn();
    engine::Log& log = engine().log();
    log.Info("Is this host? {0}", own ? "True" : "False");
    HealthUI* display = HealthUI::instance.Get().get();
    if (!own) {
        log.Info("Host health {0}", otherPlayerHealth);
        log.Info("Enemy health {0}", localPlayerHealth);
        if (display) display->UpdateUI(otherPlayerHealth, localPlayerHealth);
        // An update that arrives before the joining copy has asked makes the request in
        // SetUpHealth unnecessary.
        hasInitialised = true;
    } else {
        log.Info("Host health {0}", localPlayerHealth);
        log.Info("Enemy health {0}", otherPlayerHealth);
        if (display) display->UpdateUI(localPlayerHealth, otherPlayerHealth);
    }
}

void PlayerController::Result(bool isHostWin, Vector3 cameraPosition) {
    // Equal flags mean a win here: if the host loses, isHostWin is false, which matches isServer
    // on the joining copy only.
    const bool won = isHostWin == isServer();
    // The point is in board space; the joining copy shows the board flipped.
    if (!IsOwn()) cameraPosition.y = FlippedY(cameraPosition.y);
    EndScreen(won, cameraPosition);
    PlayResultClip(won);
}

void PlayerController::PlayResultClip(bool won) const {
    if (AudioSfxManager* sfx = AudioSfxManager::m_instance.Get().get())
        sfx->OnPlayNewAudioClip(won ? win_audioclip : lose_audioclip);
}

void PlayerController::SpawnPoof(Vector3 pos) {
    if (!IsOwn()) pos.y = FlippedY(pos.y);
    const engine::Template* prefab = engine().FindTemplate(poofGO);
    if (!prefab) {
        engine().log().Warning("SpawnPoof: no smoke template \"{0}\"", poofGO);
        return;
    }
    engine::Node& poof = engine().Create(*prefab, Vector3{pos.x, pos.y, kPoofDepth}, 0);
    const GridManager* board = GridManager::instance.Get().get();
    const float cell = board ? board->gridSize : 1.0f;
    // Multiplies the template's own scale, so the smoke grows with the board's cell size.
    poof.transform.localScale = poof.transform.localScale * cell;
    if (auto* skeleton = poof.Get<engine::Skeleton>()) {
        engine::AnimationState& state = skeleton->animationState();
        // Ends whatever is already on track 0 at its present time, so the one-shot smoke takes
        // over at once.
        if (engine::TrackEntryPtr playing = state.GetCurrent(0))
            playing->SetTrackEnd(playing->AnimationTime());
        state.SetAnimation(0, animationPoofName, false);
    }
    // The node goes after one second, whether or not its animation has finished.
    engine().Destroy(poof, kPoofLifetime);
}

void PlayerController::EndScreen(bool won, Vector3 pos) {
    if (!net::RequireClient("PlayerController.EndScreen")) return;
    if (EndScreenManager* screen = EndScreenManager::instance.Get().get())
        screen->ShowEndScreen(won, pos);
}

// --- every frame -------------------------------------------------------------------------------

void PlayerController::Update() {
    if (!hasInitialised) SetUpHealth();
    PollRelay();
}

// Runs for each player object on each copy. On the host, the joining player's object sets
// playerTwoHealth and the host's own sets playerOneHealth. An early return leaves hasInitialised
// false, so the next frame tries again.
void PlayerController::SetUpHealth() {
    if (isServer()) {
        GameManager* referee = GameManager::instance.Get().get();
        if (!referee) return;
        if (!IsHostPlayerOnServer()) {
            referee->playerTwoHealth = startingHealth;
            // Needs no display, unlike the host's own object below, which waits for HealthUI
            // because its update is sent only once.
            hasInitialised = true;
        } else if (IsOwn() && HealthUI::instance.Get()) {
            SendClientCall<&PlayerController::UpdateHealthUI>(startingHealth, startingHealth);
            referee->playerOneHealth = startingHealth;
            hasInitialised = true;
        }
        // Keeps the host out of the request below, which is for a copy that is only a client.
        return;
    }
    // The joining copy asks once for the host player's object, unless its first update came first.
    if (!isClient() || isOwned()) return;
    PlayerController* own = localPlayer.Get().get();
    if (!own || !HealthUI::instance.Get()) return;
    // Sent through this copy's own player object, although the object being set up is the host's.
    // The flag is set without waiting for the answer, so the request is not repeated.
    own->SendCommand<&PlayerController::RequestHealthUIUpdate>();
    hasInitialised = true;
}

// Called every frame, also after the health set-up is done, so a relay that stops being available
// is asked to connect again.
void PlayerController::PollRelay() {
    CorvaneTransport* relay = TransportManager::transport.Get().get();
    if (relay && !relay->Available()) relay->ConnectToRelay();
}
