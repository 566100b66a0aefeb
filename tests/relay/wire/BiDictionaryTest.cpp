/*
 * Checks that a two-way map stays one-to-one and that its two directions never disagree. Each test
 * changes a small map, then looks from both sides, since a change applied to one side only would
 * pass a check from the other. Failed calls must throw and leave the earlier pairs as they were.
 */
#include "relay/BiDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(BiDictionary, RefusesADuplicateOnEitherSide) {
    struct Case {
        int first, second;
        const char* why;
    };
    const Case cases[] = {{2, 5, "second already present"}, {1, 6, "first already present"}};
    for (const auto& c : cases) {
        BiDictionary<int, int> map;
        map.Add(1, 5);
        try {
            map.Add(c.first, c.second);
            ADD_FAILURE() << c.why;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Duplicate first or second") << c.why;
        }
        // For the pair {1, 6}, a half-done Add would leave 6 findable or 1 moved off 5.
        EXPECT_EQ(map.GetAllKeys(), std::vector<int>{1}) << c.why;
        EXPECT_EQ(map.GetBySecond(5), 1) << c.why;
        // Starts at -1 so that the 0 expected below proves the failed lookup wrote to it.
        int out = -1;
        EXPECT_FALSE(map.TryGetBySecond(6, out)) << c.why;
    }
}

TEST(BiDictionary, RemoveFreesBothSides) {
    BiDictionary<int, int> map;
    map.Add(1, 5);
    map.Add(2, 6);
    map.Remove(1);
    int out = -1;
    EXPECT_FALSE(map.TryGetByFirst(1, out));
    EXPECT_EQ(out, 0) << "a missing key gives the type's default";
    EXPECT_FALSE(map.TryGetBySecond(5, out));
    // Reusing 5 under a new key works only if Remove cleared the second side too.
    map.Add(7, 5);
    EXPECT_EQ(map.GetByFirst(7), 5);
    map.Remove(7);
    map.Add(1, 5);
    auto keys = map.GetAllKeys();
    // Sorted first, so the test does not depend on key order.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{1, 2}));
}

TEST(BiDictionary, MissingValuesFailWithoutChange) {
    BiDictionary<int, int> map;
    EXPECT_TRUE(map.GetAllKeys().empty());
    EXPECT_THROW(map.GetByFirst(3), std::out_of_range);
    EXPECT_THROW(map.GetBySecond(3), std::out_of_range);
    EXPECT_THROW(map.Remove(3), std::out_of_range);
    map.Add(3, 4);
    // 4 is present only as a second value, and Remove takes a first.
    EXPECT_THROW(map.Remove(4), std::out_of_range);
    EXPECT_EQ(map.GetByFirst(3), 4);
}

}  // namespace
