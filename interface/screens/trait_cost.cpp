// Trait step costs and their closed-form remaining sum.
#include "interface/screens/trait_cost.h"

// Prices trait levels two ways, one step at a time and as the whole climb to 100, over the same
// bands, which must change together.
int32_t trait_step_cost(int32_t level)
{
    const int32_t next = level + 1;
    if (next > TRAIT_LEVEL_MAX) return -1;
    if (next <= 45) return 1;
    if (next <= 65) return 2;
    if (next <= 75) return 4;
    if (next <= 85) return 7;
    if (next <= 90) return 10;
    if (next <= 95) return 15;
    return 20;
}

// Each line sums the steps left from its band upward: from 95, five steps of 20 remain, and 1525 -
// 15 * 95 gives 100.
int32_t trait_cost_to_max(int32_t a)
{
    if (a < 46) return 420 - a;
    if (a < 66) return 465 - 2 * a;
    if (a < 76) return 595 - 4 * a;
    if (a < 86) return 820 - 7 * a;
    if (a < 91) return 1075 - 10 * a;
    if (a < 96) return 1525 - 15 * a;
    if (a < 100) return 2000 - 20 * a;
    return 0;
}
