#include <gtest/gtest.h>

#include "match/AnimalType.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FixedClock.h"

namespace {

std::shared_ptr<AnimalType> Kind(int id, std::string name) {
    auto kind = std::make_shared<AnimalType>();
    kind->entityID = id;
    kind->name_animal = std::move(name);
    kind->hp_animal = 3;
    return kind;
}

void AddRecipe(AnimalType& target, const std::shared_ptr<AnimalType>& partner,
               const std::shared_ptr<AnimalType>& result) {
    Recipe r;
    r.partner_type = partner;
    r.result_type = result;
    target.recipes_animal.push_back(std::move(r));
}

TEST(AnimalType, MergeRulesFollowTheTargetsRecipesByEntityId) {
    auto a = Kind(0, "A");
    auto b = Kind(1, "B");
    auto c = Kind(2, "C");
    auto d = Kind(3, "D");
    auto lonely = Kind(4, "Lonely");
    auto gone = Kind(5, "Gone");
    AddRecipe(*a, b, c);
    AddRecipe(*a, b, d);  // same partner again: the earlier rule must win
    // A rule whose result has gone never matches, and must not hide a later rule.
    AddRecipe(*c, a, gone);
    AddRecipe(*c, a, d);
    gone.reset();

    // A private copy of B: same id, other level and hit points.
    auto privateB = std::make_shared<AnimalType>(*b);
    privateB->level = 4;
    privateB->AddHealth(5);

    struct MergeCase {
        std::shared_ptr<AnimalType> target, partner, result;
        const char* why;
    };
    const MergeCase cases[] = {
        {lonely, a, nullptr, "a kind with no recipes accepts nothing"},
        {lonely, lonely, nullptr, "not even its own kind"},
        {a, b, c, "B into A by A's rule; the earlier of two rules for B wins"},
        {b, a, nullptr, "the rule is one-sided: B lists nothing for A"},
        {a, a, nullptr, "a kind merges with itself only through a rule naming itself"},
        {a, privateB, c, "a private copy merges like the kind it was copied from"},
        {c, a, d, "a rule without a result is passed over"},
    };
    for (const auto& m : cases) {
        std::shared_ptr<AnimalType> result = Kind(99, "stale");
        const bool merged = m.target->CanMergeWith(*m.partner, result);
        EXPECT_EQ(merged, m.result != nullptr) << m.why;
        EXPECT_EQ(result, m.result) << m.why;
    }
}

TEST(AnimalType, LevelWritesAreSeenThroughEveryHolderButNotByAPrivateCopy) {
    auto sheep = Kind(0, "Sheep");
    auto ball = Kind(2, "Cotton Ball of Sheeps");
    AddRecipe(*sheep, sheep, ball);
    const std::vector<std::shared_ptr<AnimalType>> kindList{sheep, ball};
    const std::shared_ptr<AnimalType> card = ball;
    auto privateCopy = std::make_shared<AnimalType>(*ball);

    ball->AddLevel(1);
    card->AddLevel(1);
    EXPECT_EQ(kindList[1]->Level(), 3);
    EXPECT_EQ(sheep->Recipes()[0].Result()->Level(), 3);

    kindList[1]->ResetLevel();
    std::shared_ptr<AnimalType> merged;
    ASSERT_TRUE(sheep->CanMergeWith(*sheep, merged));
    for (const auto& holder : {ball, card, merged}) EXPECT_EQ(holder->Level(), 1);
    EXPECT_EQ(privateCopy->Level(), 1);
    privateCopy->AddLevel(2);
    EXPECT_EQ(ball->Level(), 1) << "a private copy's level is its own";
}

TEST(AnimalType, PrefabIsTheTemplateOfThatNameInTheRunningCopy) {
    engine::Engine withTemplate(std::make_unique<engine::FixedClock>());
    engine::Engine without(std::make_unique<engine::FixedClock>());
    auto sheep = Kind(0, "Sheep");
    sheep->prefabToSpawn = "SheepUnit";
    {
        engine::Engine::Scope scope(withTemplate);
        const auto& registered = withTemplate.RegisterTemplate({"SheepUnit", 7, nullptr});
        EXPECT_EQ(sheep->PrefabToSpawn(), &registered);
    }
    engine::Engine::Scope scope(without);
    EXPECT_EQ(sheep->PrefabToSpawn(), nullptr);
}

}  // namespace
