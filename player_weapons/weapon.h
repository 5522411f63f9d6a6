// The weapon families and their start-up.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void weapon_init();

// Ammunition type 0..10 of the name (case-insensitive), -1 when unknown.
int32_t ammo_type_from_name(const char* name);
