// What the tests and tools read of the glock's family beyond its five family functions.
#pragma once

#include <cstdint>

// Guns taken from the glock's pool.
int32_t glock_pool_used();
// The shot cone of a glock (cosine of its half-angle; 1 for a gun not of the pool), its family
// flags (GF_*), and the widest cone of a player's glock.
struct gun;
float glock_spread_cos(const gun* g);
uint32_t glock_gun_flags(const gun* g);
float glock_widest_cos();
