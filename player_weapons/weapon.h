// The weapon types and the weapon core, as the other subsystems name them.
#pragma once

#include "player_weapons/weapon_core.h"

constexpr int32_t WEAPON_TYPE_MECH = WT_MECH;
constexpr int32_t WEAPON_TYPE_SUBMARINE = WT_SUB;
