// Level lights.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void light_init();
// Empties the per-draw light list.
void light_list_clear();
// Sets the ambient light; the loading screen's character view takes it unless keep_screen is set.
void light_set_ambient(float r, float g, float b, uint8_t keep_screen);
// Lights the front-end model renderer added to the extra list; while any, meshes ignore "unlit".
extern int32_t Light_extra_count;
// Fills the per-draw list with the level's lights that reach the current lit point.
void light_list_apply();
// The level's ambient colour at the current lit point.
void light_get_ambient(float* r, float* g, float* b);
