// Sound sets (foley.tbl, voice tables) played by name.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void foley_init();
// Row of the named sound set, compared without regard to case; -1 for an empty name or none.
int32_t foley_find(const char* name);
struct game_object;
// Plays the sound set on the object.
void foley_play_on_object(int32_t set, game_object* obj);
// Plays a random sound of the set as a 2D sound at full volume; the instance, -1 when none.
int32_t foley_play(int32_t set, int32_t flags);
