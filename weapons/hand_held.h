// The hand-held weapon families: start-up, level start, their pools, and the first-person
// files each family lists for preloading.
// Main thread only.
#pragma once

#include "player_weapons/weapon_core.h"

#define ZQ2_HAND_HELD_FAMILY(prefix) \
    ZQ2_GUN_FAMILY(prefix)           \
    bool prefix##_list_fp_files(fp_file_list* list);
ZQ2_HAND_HELD_FAMILY(glock)
ZQ2_HAND_HELD_FAMILY(instagib)
ZQ2_HAND_HELD_FAMILY(glock_dual)
ZQ2_HAND_HELD_FAMILY(shotgun)
ZQ2_HAND_HELD_FAMILY(mp_dual)
ZQ2_HAND_HELD_FAMILY(mp)
ZQ2_HAND_HELD_FAMILY(grenade_launcher)
ZQ2_HAND_HELD_FAMILY(sniper_rifle)
ZQ2_HAND_HELD_FAMILY(silenced_smg)
ZQ2_HAND_HELD_FAMILY(railgun)
ZQ2_HAND_HELD_FAMILY(assault)
ZQ2_HAND_HELD_FAMILY(hmg)
ZQ2_HAND_HELD_FAMILY(stinger)
ZQ2_HAND_HELD_FAMILY(oicw)
ZQ2_HAND_HELD_FAMILY(nano_mp)
ZQ2_HAND_HELD_FAMILY(nano_mp_dual)
ZQ2_HAND_HELD_FAMILY(needle_gun)
ZQ2_HAND_HELD_FAMILY(anti_personnel)

// The scope of a rail weapon's first-person part: whether it is zoomed in, and the object under
// its scope (-1 none). Each asks the part's own family.
bool gun_fp_is_zoomed(gun* fp_part);
int32_t gun_fp_scope_target(gun* fp_part);
bool needle_gun_is_zoomed(gun* fp_part);
int32_t needle_gun_scope_target(gun* fp_part);
bool railgun_is_zoomed(gun* fp_part);
int32_t railgun_scope_target(gun* fp_part);
