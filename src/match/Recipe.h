// match/Recipe.h — one merge rule, held by the kind that is the target of a merge.
#pragma once
#include <memory>

class AnimalType;

// "When a card of kind Partner is merged into a card of the holding kind, the result is kind
// Result." Both kinds belong to the copy's data set, which outlives every holder, so the rule
// points at them without owning them; an empty or expired end makes the rule never match.
class Recipe {
public:
    std::weak_ptr<AnimalType> partner_type;  // the kind merged into the holder
    std::weak_ptr<AnimalType> result_type;   // the kind the merge produces

    std::shared_ptr<AnimalType> Partner() const { return partner_type.lock(); }
    std::shared_ptr<AnimalType> Result() const { return result_type.lock(); }
};
