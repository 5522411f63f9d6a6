// What raising a saved bot's costed trait costs: the next step from a level, and the rest of the
// way to the top from a level.
#pragma once

#include <cstdint>

// The cost of the step from level to level + 1; -1 when no step exists (level 100 and above).
int32_t trait_step_cost(int32_t level);
// The sum of the steps from level up to 100.
int32_t trait_cost_to_max(int32_t level);
