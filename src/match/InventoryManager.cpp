#include "match/InventoryManager.h"

#include <vector>

#include "lobby/TransportManager.h"
#include "match/AnimalType.h"
#include "match/InventoryItem.h"
#include "match/InventorySlot.h"
#include "platform/engine/Engine.h"

void InventoryManager::OnCreate() {
    m_instance = this;
    RegisterCall("TrySpawnNewAnimal", &InventoryManager::TrySpawnNewAnimal);
}

void InventoryManager::OnStart() {
    EmptyAllSlots();
    // The tutorial script deals by itself and starts the timer when it wants it.
    if (!TransportManager::InTutorial())
        CallRepeating("TrySpawnNewAnimal", firstDealDelay, spawn_interval);
}

void InventoryManager::EmptyAllSlots() {
    for (const auto& slot : inventoryslot)
        if (slot && slot->my_inventory_item) slot->my_inventory_item->InitialiseItem(nullptr);
}

void InventoryManager::TrySpawnNewAnimal() {
    auto& log = engine().log();
    if (base_animal_types.empty()) {
        log.Error("base_animal_types list is null or empty.");
        return;
    }
    auto& random = engine().random();
    const int count = static_cast<int>(base_animal_types.size());
    while (true) {
        const int i = random.Range(0, count);
        if (i == previousIndex) {
            ++repeatedCount;
        } else {
            log.Info(
                "You would've gotten {0} units in a row had it not been for divine intervention.",
                repeatedCount);
            repeatedCount = 0;
        }
        // A long run may be thrown back; the raised count stays, so a further repeat raises it
        // again.
        if (repeatedCount > maxConsecutiveRepeats - 1 && random.Value() < 0.3f) continue;
        previousIndex = i;
        SpawnNewAnimal(base_animal_types[static_cast<size_t>(i)]);
        return;
    }
}

void InventoryManager::SpawnNewAnimal(const std::shared_ptr<AnimalType>& animalType) {
    std::vector<InventoryItem*> empty;
    for (const auto& slot : inventoryslot)
        if (slot && slot->my_inventory_item && !slot->my_inventory_item->animal_type)
            empty.push_back(slot->my_inventory_item.get());
    if (empty.empty()) return;  // a full hand loses the draw
    InventoryItem* card =
        empty[static_cast<size_t>(engine().random().Range(0, static_cast<int>(empty.size())))];
    card->InitialiseItem(animalType);
    // The shared kind: every card and deploy of it sees the reset.
    if (card->animal_type) card->animal_type->ResetLevel();
}

void InventoryManager::SpawnNewAnimal(int id) {
    if (id < 0 || id >= static_cast<int>(base_animal_types.size())) return;
    SpawnNewAnimal(base_animal_types[static_cast<size_t>(id)]);
}

void InventoryManager::ChangeSelectedSlot(engine::Ref<InventorySlot> new_slot) {
    if (selected_slot) selected_slot->Deselect();
    selected_slot = new_slot;
    if (selected_slot) selected_slot->Select();
}
