// Screen waves (16 slots).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void screenwave_clear_all();

void screenwave_frame();
// A wave over the rectangle (640 x 480 units) in a free slot: the slot, -1 when all 16 are in
// use; every slot stopped.
int32_t screenwave_start(float left, float top, float width, float height, float life_seconds, float fade_seconds,
                         bool timed);
void screenwave_stop_all();
