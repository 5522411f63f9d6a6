// What the tests and tools read of the assault rifle's family beyond its five family functions.
#pragma once

#include <cstdint>

struct gun;
int32_t assault_pool_used();
// The player's shot cone of a rifle (cosine of its half-angle; 1 for a gun not of the pool) and
// the widest it opens to.
float assault_spread_cos(const gun* g);
float assault_widest_cos();
// The third-person mesh with its muzzle and grip tags.
void assault_load_world_model();
