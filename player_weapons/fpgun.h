// The first-person gun class.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void fpgun_preload_all();

struct gun;
struct mem_group;
// The first-person models of a gun: made in the player's memory group (at once, from the
// preloaded files), released, unloaded; whether a type's or a gun's files are ready.
// Stand-ins until the first-person guns land: no models, always ready.
void gun_fp_create_models_preloaded(gun* g, mem_group* memory);
void gun_fp_release_models(gun* g);
void gun_fp_unload(gun* g);
void fpgun_release_stream(gun* g);
bool fpgun_type_ready(int32_t weapon_type);
bool fpgun_gun_ready(gun* g);
