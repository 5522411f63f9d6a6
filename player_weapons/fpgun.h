// The first-person gun class.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void fpgun_preload_all();
// Loads the "idle", "run", "draw" and "fire" animations of the loaded first-person skeleton of
// that name (compared without regard to case) that it has and that are not loaded yet.
void fpgun_preload_skeleton_anims(const char* skeleton_name);
