// What the tests and tools read of the dual pistols' family beyond its five family functions.
#pragma once

#include <cstdint>

struct gun;
// Guns taken from the pool; the player's shot cone of one pistol (0 right, 1 left; 1 for a gun
// not of the pool) and the widest it opens to.
int32_t glock_dual_pool_used();
float glock_dual_spread_cos(const gun* g, int32_t which);
float glock_dual_widest_cos();
// The third-person mesh with its muzzle and grip tags.
void glock_dual_load_world_model();
