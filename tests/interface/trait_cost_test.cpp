// The trait price table: every remaining sum equals the sum of its steps, and the top has none.
#include "interface/screens/trait_cost.h"

#include <gtest/gtest.h>

// Checks trait_cost_to_max against a running sum of trait_step_cost from each level 0 to 100, then
// pins the step prices at the edges of their bands.
TEST(TraitCost, CostToMaxIsTheSumOfTheStepsFromEveryLevel)
{
    for (int32_t a = 0; a <= 100; ++a) {
        int32_t sum = 0;
        for (int32_t level = a; level < 100; ++level) {
            const int32_t step = trait_step_cost(level);
            ASSERT_GT(step, 0) << "level " << level;
            sum += step;
        }
        EXPECT_EQ(trait_cost_to_max(a), sum) << "from level " << a;
    }
    // 45x1 + 20x2 + 10x4 + 10x7 + 5x10 + 5x15 + 5x20 = 420.
    EXPECT_EQ(trait_cost_to_max(0), 420);
}

TEST(TraitCost, StepBandsAndTheTop)
{
    // Each band is tested at its first and last level; -1 means there is no further step.
    const struct {
        int32_t level, cost;
    } cases[] = {{0, 1}, {44, 1}, {45, 2}, {64, 2}, {65, 4}, {74, 4}, {75, 7}, {84, 7},
                 {85, 10}, {89, 10}, {90, 15}, {94, 15}, {95, 20}, {99, 20}, {100, -1}, {150, -1}};
    for (const auto& c : cases) EXPECT_EQ(trait_step_cost(c.level), c.cost) << "level " << c.level;
    EXPECT_EQ(trait_cost_to_max(100), 0);
    EXPECT_EQ(trait_cost_to_max(140), 0);
}
