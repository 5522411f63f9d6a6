// Where the powerup icons over the other combatants go in a view: one place per icon, in view
// pixels, for the HUD to draw and for tests and benchmarks to read.
#pragma once

#include <cstdint>

struct player;

constexpr int32_t POWERUP_ICONS_MAX = 256;

struct powerup_icon_place {
    int32_t powerup;  // the entity's powerup index
    int32_t icon;     // 0 invulnerability, 1 damage amplifier, 2 leech, 3 slow motion
    int32_t x, y, size;
};
int32_t multi_powerup_icon_places(const player* p, powerup_icon_place* out, int32_t max);
