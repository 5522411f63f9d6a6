// The weapon types and the weapon core, as the other subsystems name them.
#pragma once

#include "player_weapons/weapon_core.h"

constexpr int32_t WEAPON_TYPE_MECH = WT_MECH;
constexpr int32_t WEAPON_TYPE_SUBMARINE = WT_SUB;

struct game_object;
struct matrix3;
struct mesh_render_params;
struct vector3;
// The first-person part of the gun (null none) and its hook before a clutter is drawn.
gun* gun_get_fp_part(gun* g);
void gun_fp_before_clutter_draw(gun* part, game_object* clutter, mesh_render_params* params);
// Where the gun is held: its grip offset (false without one), and the hand poses the carrier sets.
bool gun_get_grip_transform(gun* g, vector3* position, matrix3* orientation);
void gun_set_hand_transform(gun* g, const vector3* position, const matrix3* orientation);
void gun_set_second_hand_transform(gun* g, const vector3* position, const matrix3* orientation);
// A fixed property bit of the gun's class.
bool gun_class_has_flag(const gun* g, uint32_t flag);
// The gun's per-frame state machine.
void gun_process(gun* g);

// The blast radius of a thrown or fired projectile object (0 for none).
float proj_blast_radius(const game_object* projectile);
