// Thrown grenades (4 kinds).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void grenade_init();

struct entity;
// Whether the entity can throw a grenade now (starts the throw when it can).
bool grenade_pick_for_throw(entity* e);
