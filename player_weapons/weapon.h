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
// A fixed property bit of the gun's class.
bool gun_class_has_flag(const gun* g, uint32_t flag);
// The gun's per-frame state machine.
void gun_process(gun* g);

constexpr int32_t WEAPON_TYPE_MECH = 25;
constexpr int32_t WEAPON_TYPE_SUBMARINE = 26;
