// Player cameras (4 slots).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void camera_init_all();
