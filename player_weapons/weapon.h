// The weapon families and their start-up.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void weapon_init();

// Ammunition type 0..10 of the name (case-insensitive), -1 when unknown.
int32_t ammo_type_from_name(const char* name);

struct gun;
// Weapon type of the name (case-insensitive), -1 when unknown.
int32_t weapon_type_from_name(const char* name);
// The gun's weapon type, -1 for none.
int32_t gun_weapon_type(const gun* g);
void gun_free(gun* g);
void gun_set_clip_fraction(gun* g, float fraction);

constexpr int32_t WEAPON_TYPE_MECH = 25;
constexpr int32_t WEAPON_TYPE_SUBMARINE = 26;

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
bool gun_class_has_flag(const gun* g, int32_t flag);
