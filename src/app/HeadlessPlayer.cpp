/*
 * Polls the game once a frame and lets the active scene's name pick the routine that acts: title,
 * lobby or match. The routines reach the game through the per-copy instances of its managers and
 * simply return while one they need is absent, so a later frame tries again. What has been done
 * already is kept in members, because the same routine runs every frame of its scene. In a match a
 * merge is tried first, and a card is deployed only when no merge was found.
 */
#include "app/HeadlessPlayer.h"

#include "content/GameScene.h"
#include "lobby/InheritedNetworkRoomPlayer.h"
#include "lobby/LobbyManager.h"
#include "lobby/TransportManager.h"
#include "match/AnimalType.h"
#include "match/GameManager.h"
#include "match/GridManager.h"
#include "match/InventoryItem.h"
#include "match/InventoryManager.h"
#include "match/InventorySlot.h"
#include "match/PlayerController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Time.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "relay/CorvaneTransport.h"
#include "screens/CrossSceneUIManager.h"

namespace {
constexpr const char* kTitle = "Title";
constexpr const char* kLobby = "Lobby";
}  // namespace

void HeadlessPlayer::OnCreate() {
    instance = this;
    // The ready count, the plan and the last scene span title, lobby and match, so the node has to
    // outlive each scene change.
    engine().KeepAcrossScenes(node());
}

void HeadlessPlayer::Update() {
    const std::string& scene = engine().ActiveSceneName();
    if (scene != scene_) {
        // A log shows the road of the game: title, lobby, match and back.
        engine().log().Info("Scene {0}", scene);
        scene_ = scene;
        // A pair of -1 differs from any real health, so the new scene's first reading is logged
        // even if it equals the last one logged.
        loggedHealth_[0] = loggedHealth_[1] = -1;
        sinceCard_ = 0;
    }
    // Leaving the lobby allows a new press on return, if matchesToStart still permits one.
    if (scene != kLobby) readied_ = false;
    if (scene == kTitle) PlayTitle();
    if (scene == kLobby) PlayLobby();
    if (scene == GameScene::kName) PlayMatch();
}

void HeadlessPlayer::PlayMatch() {
    LogHealth();
    if (cardInterval <= 0) return;
    sinceCard_ += engine::Time::delta();
    if (sinceCard_ < cardInterval) return;
    // The timer is not reset here, so an overdue play happens in the first frame in which all
    // three exist. MergeTwoCards and DeployACard dereference the hand and the board unchecked and
    // rely on this test.
    if (!InventoryManager::m_instance.Get() || !GridManager::instance.Get() ||
        !PlayerController::localPlayer.Get())
        return;
    // Reset before the attempt, so a failed one also waits a full interval. The excess is dropped:
    // at an interval of 2, a timer at 2.3 restarts from 0.
    sinceCard_ = 0;
    if (!MergeTwoCards()) DeployACard();
}

// Tries each ordered pair of filled slots, since the target's type is the one asked. With cards A,
// B and C it asks A about B and C, then B about A and C, and stops at the first match.
bool HeadlessPlayer::MergeTwoCards() {
    InventoryManager& hand = *InventoryManager::m_instance.Get();
    for (const auto& target : hand.inventoryslot) {
        InventoryItem* into = target ? target->my_inventory_item.get() : nullptr;
        if (!into || !into->animal_type) continue;
        for (const auto& other : hand.inventoryslot) {
            InventoryItem* moving = other ? other->my_inventory_item.get() : nullptr;
            if (!moving || moving == into || !moving->animal_type) continue;
            std::shared_ptr<AnimalType> result;
            if (!into->animal_type->CanMergeWith(*moving->animal_type, result)) continue;
            // Logged ahead of TryMerge, so the names are those of the two cards before the merge.
            engine().log().Info("Merged {0} into {1}", moving->animal_type->Name(), into->animal_type->Name());
            target->TryMerge(*moving);
            return true;
        }
    }
    return false;
}

// Takes the first card in slot order and drops it on random cells until the board accepts it.
bool HeadlessPlayer::DeployACard() {
    InventoryManager& hand = *InventoryManager::m_instance.Get();
    GridManager& board = *GridManager::instance.Get();
    InventoryItem* card = nullptr;
    for (const auto& slot : hand.inventoryslot)
        if (slot && slot->my_inventory_item && slot->my_inventory_item->animal_type) {
            card = slot->my_inventory_item.get();
            break;
        }
    if (!card) return false;
    // A free cell of the own half, as a player's drop would find it; a covered one keeps the card.
    const Vector2Int map = board.GetMap();
    // Both bounds are inclusive, hence the -1: a map 5 wide gives columns 0 to 4.
    std::uniform_int_distribution<int> column(0, map.x - 1), row(0, map.y - 1);
    // The limit keeps a full board from holding up the frame. Cells outside the own half use up
    // attempts too.
    for (int attempt = 0; attempt < 32; ++attempt) {
        const Vector3 at = board.GetCellCentre({column(random_), row(random_)});
        if (!board.InOwnHalf(at)) continue;
        // Copied now, because a successful drop leaves the card without its type.
        const std::string kind = card->animal_type->Name();
        engine::Transform& where = card->transform();
        // The drop call receives only the card, so the card itself is moved to the cell and then
        // put back. Its own z is kept.
        const Vector3 home = where.position();
        where.SetPosition({at.x, at.y, home.z});
        board.OnInventoryItemDrop(*card);
        where.SetPosition(home);
        // A type still present means that the board did not take the card, so another cell is
        // tried.
        if (card->animal_type) continue;
        engine().log().Info("Deployed {0}", kind);
        return true;
    }
    return false;
}

void HeadlessPlayer::LogHealth() {
    // The host's referee keeps both players' health; the joining copy's stays at its start.
    GameManager* referee = GameManager::instance.Get().get();
    // A reading of 0:0 is taken as health not yet set and is skipped, while 0:5 is logged.
    if (!referee || (referee->playerOneHealth == 0 && referee->playerTwoHealth == 0)) return;
    if (referee->playerOneHealth == loggedHealth_[0] && referee->playerTwoHealth == loggedHealth_[1]) return;
    loggedHealth_[0] = referee->playerOneHealth;
    loggedHealth_[1] = referee->playerTwoHealth;
    engine().log().Info("Health {0}:{1}", referee->playerOneHealth, referee->playerTwoHealth);
}

void HeadlessPlayer::PlayTitle() {
    TransportManager* title = TransportManager::instance.Get().get();
    // Comparing with the title already played, rather than keeping a flag, gives a new root object
    // its own press.
    if (plan == Plan::Wait || !title || playedTitle_.get() == title) return;
    CorvaneTransport* relay = TransportManager::transport.Get().get();
    if (relay) {
        // A player taps the title once the game has reached its relay.
        if (!relay->Available() || !relay->IsAuthenticated()) return;
        if (title->titleScreen && !title->isHiding) title->HideTitleScreen();
    }
    // Marked before the call, so each title gets one attempt, whatever comes of it.
    playedTitle_ = title;
    if (plan == Plan::Create) {
        title->CreateGame();
        return;
    }
    engine().log().Info("Joining room {0}", roomCode);
    // JoinGame takes no argument, so the code goes in through the dialogue's field, emptied first.
    if (ui::InputField* field = title->joinDialogue.get()) {
        field->SetText("");
        field->Type(roomCode);
    }
    title->JoinGame();
}

void HeadlessPlayer::PlayLobby() {
    CorvaneTransport* relay = TransportManager::transport.Get().get();
    // The code is empty until the relay has sent it, so this is polled each frame until it can be
    // logged.
    if (plan == Plan::Create && relay && !announced_ && !relay->serverId.empty()) {
        announced_ = true;
        engine().log().Info("Room code: {0}", relay->serverId);
    }
    if (readied_ || matchesToStart <= 0) return;
    LobbyManager* lobby = LobbyManager::instance.Get().get();
    if (!lobby || !InheritedNetworkRoomPlayer::instance.Get()) return;
    // The button is pressed once the loading wipe has uncovered the lobby.
    CrossSceneUIManager* overlay = CrossSceneUIManager::instance.Get().get();
    if (overlay && overlay->loadingScreen && overlay->loadingScreen->node().activeInHierarchy())
        return;
    lobby->StartRound();
    readied_ = true;
    // Counted at the press, not at the match's start: with 1, the press leaves 0 and a later lobby
    // visit stops at the check above.
    --matchesToStart;
}
