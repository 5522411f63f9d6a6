// The price of a saved bot's costed traits (health, accuracy, agility, damage multiplier): each
// step up to level 100 costs more the higher it goes. Health is counted as its value - 50.
// Used by the bot traits editor and by the points a finished match awards.
#pragma once

#include <cstdint>

constexpr int32_t TRAIT_LEVEL_MAX = 100;

// The cost of the step from level to level + 1; -1 when level is already at the top.
int32_t trait_step_cost(int32_t level);
// What raising a trait from level to 100 costs in all (420 from 0; 0 at or above 100).
int32_t trait_cost_to_max(int32_t level);
