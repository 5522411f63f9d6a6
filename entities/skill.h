// How hard the game is: the AI spread scales and the player damage scales, one entry per
// difficulty (0 easy, 1 medium, 2 hard), rebuilt at every level start and settable by hand.
#pragma once

#include <cstdint>

extern float Ai_player_damage_scale[3];
extern float Ai_spread_scale[3];
// The elasticity of vehicle collisions (console set_vehicle_bounce; nothing reads it).
extern float Vehicle_bounce;

// The tables from the base values, the current level's factors and the DirectorsCut cheat.
void ai_apply_level_tuning();

// The level's own damage and spread factors by difficulty; (1, 1, 1) both for a level not listed.
struct skill_level_factors {
    float damage[3];
    float spread[3];
};
skill_level_factors skill_level_lookup(const char* level_file);
