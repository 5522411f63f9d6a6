// What the weapon code and the tests reach of the shotgun beyond its five family functions.
// Main thread only.
#pragma once

#include <cstdint>

struct entity;
struct gun;

// The casing of a shot thrown from a shown shotgun at its holder's eye (nothing for a gun that
// is not a shotgun, or not shown).
void shotgun_eject_casing(gun* g, entity* holder);
// A shotgun's family flags (GF_*; GF_PRIMARY_FIRE while a primary shot runs), 0 for any other gun.
uint32_t shotgun_gun_flags(const gun* g);
// Whether the casing of a secondary shot is still to come.
bool shotgun_casing_pending(const gun* g);
