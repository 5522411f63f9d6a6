// Ambient level sounds.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void ambient_init();

// Starts, stops and pans the level's ambient sounds around the listener.
void ambient_do_frame();
// Starts or stops the level's ambient sound of that uid; false when there is none.
bool ambient_start(int32_t uid);
bool ambient_stop(int32_t uid);
