// Screen waves (16 slots).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void screenwave_clear_all();

void screenwave_frame();
