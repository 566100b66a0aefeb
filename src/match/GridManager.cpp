/*
 * Converts between board positions and cells, and turns a dragged card into a preview or a deploy
 * request. Drag and drop apply the same two tests, own half and then covered cell, so a drop is
 * considered only where a drag would show the preview. An accepted drop sends the cell's centre
 * rather than the card's position through the local player's command, then empties the card.
 */
#include "match/GridManager.h"

#include <algorithm>
#include <cmath>

#include "lobby/TransportManager.h"
#include "match/AnimalType.h"
#include "match/InventoryItem.h"
#include "match/ObjectToPlace.h"
#include "match/PlayerController.h"
#include "match/TutorialPlayer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/WorldSkeleton.h"
#include "platform/engine/WorldSprite.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"

void GridManager::OnCreate() {
    instance = this;
    if (objectToPlace) objectToPlace->node().SetActive(false);
    coveredGrids = {};
}

Vector2Int GridManager::GetGridCoordinate(Vector3 position) const {
    return {static_cast<int>(std::floor((position.x - Xboundary.x) / gridSize)),
            static_cast<int>(std::floor((position.y - Yboundary.x) / gridSize))};
}

Vector3 GridManager::GetCellCentre(Vector2Int cell, float z) const {
    return {Xboundary.x + (gridSize * static_cast<float>(cell.x) + gridSize * 0.5f),
            Yboundary.x + gridSize * static_cast<float>(cell.y) + gridSize * 0.5f, z};
}

// The own half is the lower one, edges excluded: with Yboundary from -4 to 4, y must lie strictly
// between -4 and 0.
bool GridManager::InOwnHalf(Vector3 p) const {
    return Xboundary.x < p.x && p.x < Xboundary.y && Yboundary.x < p.y &&
           p.y < (Yboundary.y + Yboundary.x) * 0.5f;
}

bool GridManager::IsCovered(Vector2Int cell) const {
    return std::find(coveredGrids.begin(), coveredGrids.end(), cell) != coveredGrids.end();
}

void GridManager::HidePreview(InventoryItem& item) {
    if (item.canvasGroup) item.canvasGroup->SetAlpha(1);
    if (objectToPlace) objectToPlace->node().SetActive(false);
}

// The card turns transparent while the preview stands in for it. The item must have a kind;
// OnInventoryItemDrag checks that.
void GridManager::ShowPreview(InventoryItem& item, Vector2Int cell) {
    if (item.canvasGroup) item.canvasGroup->SetAlpha(0);
    if (!objectToPlace) return;
    const AnimalType& kind = *item.animal_type;
    engine::WorldSkeleton* skeleton = objectToPlace->Skeleton();
    engine::WorldSprite* sprite = objectToPlace->Sprite();
    // One preview object serves all kinds, so each branch also switches off the display that the
    // other may have left on.
    if (kind.SkeletonData()) {
        if (sprite) sprite->enabled = false;
        if (skeleton) {
            engine::Node& skeletonNode = skeleton->node();
            skeletonNode.SetActive(true);
            skeleton->skeletonDataAsset = kind.SkeletonData();
            skeletonNode.transform.localScale = kind.SkeletonScale() * gridSize;
            skeleton->startingAnimation = kind.AnimationIdleName();
            skeletonNode.transform.localPosition = kind.SkeletonOffset();
            skeleton->Initialize();
        }
    } else {
        if (skeleton) skeleton->node().SetActive(false);
        if (sprite) {
            sprite->enabled = true;
            sprite->sprite = item.image_item ? item.image_item->sprite : std::string();
        }
    }
    engine::Node& preview = objectToPlace->node();
    preview.SetActive(true);
    preview.transform.SetPosition(GetCellCentre(cell, item.transform().position().z));
}

void GridManager::OnInventoryItemDrag(InventoryItem& item) {
    if (!item.animal_type) return;
    const Vector3 at = item.transform().position();
    if (!InOwnHalf(at)) return HidePreview(item);
    const Vector2Int cell = GetGridCoordinate(at);
    if (IsCovered(cell)) return HidePreview(item);
    ShowPreview(item, cell);
}

void GridManager::OnInventoryItemDrop(InventoryItem& item) {
    if (!item.animal_type) return;
    // Done before any test, so a refused drop leaves the card visible again and no preview behind.
    HidePreview(item);
    const Vector3 at = item.transform().position();
    if (!InOwnHalf(at)) return;
    const Vector2Int cell = GetGridCoordinate(at);
    if (IsCovered(cell)) return;
    const engine::Ref<PlayerController>& player = PlayerController::localPlayer;
    if (!player) return;  // nobody to ask yet: the card stays
    if (TransportManager::InTutorial()) {
        if (const engine::Ref<TutorialPlayer>& tutorial = TutorialPlayer::instance) {
            if (tutorial->stage == TutorialPlayer::TUTORIALSTAGE::MERGE) {
                engine().log().Warning("Attempted to deploy unit during the Merge tutorial.");
                return;
            }
            if (tutorial->stage == TutorialPlayer::TUTORIALSTAGE::DEPLOY &&
                !tutorial->waitingForDeploy)
                tutorial->DeployTutorialComplete();
        }
    }
    // Refers to the kind held by the card, so its id and level must be read for the command before
    // the card is emptied below.
    const AnimalType& kind = *item.animal_type;
    player->SendCommand<&PlayerController::SpawnEntity>(kind.EntityID(), GetCellCentre(cell, at.z),
                                                        kind.Level());
    item.InitialiseItem(nullptr);
}
