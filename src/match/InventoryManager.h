// match/InventoryManager.h — the hand of one match: the deal timer with its repeat limit, dealing
// into a random empty slot, and the one selected slot.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/PerCopy.h"
#include "platform/engine/Ref.h"

class AnimalType;
class InventorySlot;

// Its node is named exactly "InventoryManager": slots and cards find it by that name.
class InventoryManager : public engine::Component {
public:
    static inline engine::PerCopy<engine::Ref<InventoryManager>> m_instance;

    std::vector<std::shared_ptr<AnimalType>> base_animal_types;  // kinds that can be dealt
    float firstDealDelay = 1.5f;  // seconds from the match start to the first deal
    float spawn_interval = 3;     // seconds between two deals after the first
    std::vector<engine::Ref<InventorySlot>> inventoryslot;  // the slots, in their fixed order
    engine::Ref<InventorySlot> selected_slot;
    int32_t previousIndex = -1;  // position of the last accepted draw
    int32_t repeatedCount = 0;   // draws in a row, thrown back or not, that repeated previousIndex
    int32_t maxConsecutiveRepeats = 3;  // run length from which a repeat may be thrown back

    void EmptyAllSlots();
    // The deal of the repeating timer (called by name): a draw with the repeat limit.
    void TrySpawnNewAnimal();
    // Deals the kind into a random empty slot and resets the kind's level to 1.
    void SpawnNewAnimal(const std::shared_ptr<AnimalType>& animalType);
    // Deals base_animal_types[id]; a position outside the list deals nothing.
    void SpawnNewAnimal(int id);
    void ChangeSelectedSlot(engine::Ref<InventorySlot> new_slot);

protected:
    void OnCreate() override;
    void OnStart() override;
};
