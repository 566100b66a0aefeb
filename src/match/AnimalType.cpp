#include "match/AnimalType.h"

#include "platform/engine/Engine.h"

const engine::Template* AnimalType::PrefabToSpawn() const {
    return engine::Engine::Current().FindTemplate(prefabToSpawn);
}

bool AnimalType::CanMergeWith(const AnimalType& partner_try,
                              std::shared_ptr<AnimalType>& result) const {
    result.reset();
    for (const Recipe& recipe : recipes_animal) {
        const auto partner = recipe.Partner();
        if (!partner || partner->entityID != partner_try.entityID) continue;
        // A rule without a result is not a rule: it must not hand the hand an empty card.
        auto produced = recipe.Result();
        if (!produced) continue;
        result = std::move(produced);
        return true;
    }
    return false;
}
