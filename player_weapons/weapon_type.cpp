// The weapon types by name.
#include <cstring>
#include <strings.h>

#include "player_weapons/weapon.h"

namespace {
// Turns a weapon's name into its numeric type by searching a constant table from the top, ignoring
// case; a null name or one not in the table gives -1.
struct weapon_name {
    const char* name;
    int32_t type;
};
// Two types accept a second name.
constexpr weapon_name Weapon_names[] = {
    {"glock", 0},          {"instagib", 1},           {"glock dual", 2},      {"shotgun", 3},
    {"mp dual", 4},        {"mp", 5},                 {"grenade launcher", 6}, {"nano_gl", 6},
    {"sniper rifle", 7},   {"silenced smg", 8},       {"helicopter turret", 9}, {"railgun", 10},
    {"assault", 11},       {"HMG", 12},               {"stinger", 13},        {"oicw", 14},
    {"nano mp", 15},       {"nano mp dual", 16},      {"needle gun", 17},     {"anti personnel", 18},
    {"antipersonnel", 18}, {"turret rocket", 19},     {"gunship gun", 20},    {"gunship rocket", 21},
    {"turret gun", 22},    {"gunship supergun", 23},  {"tank", 24},           {"mech", 25},
    {"sub", 26},           {"fp turret", 27},
};
}  // namespace

int32_t weapon_type_from_name(const char* name)
{
    // strcasecmp may not be given a null pointer, so null must be caught before the search.
    if (name == nullptr) return -1;
    for (const weapon_name& w : Weapon_names)
        if (strcasecmp(w.name, name) == 0) return w.type;
    return -1;
}
