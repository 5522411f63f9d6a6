// What the tests read of the heavy machine gun beyond its five family functions.
#pragma once

#include <cstdint>

struct gun;
// The belt bones the first-person model shows a cartridge on now (at most 14, written to bones),
// and how many; 0 for a gun that is not a heavy machine gun.
int32_t hmg_belt_bones(const gun* g, int32_t* bones);
// The muzzle the next first-person flash shows on: 1 "muzzle_1", 0 "muzzle_2" (every heavy
// machine gun's rounds turn it).
int32_t hmg_muzzle_toggle();
// The third-person mesh with its muzzle and grip tags, loaded on first need.
void hmg_load_world_model();
