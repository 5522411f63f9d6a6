// Cheats: the switches the game's code asks about.
// Main thread only.
#pragma once

#include <cstdint>

// Whether the cheat of that index is on (0 SuperHealth).
bool cheat_is_active(int32_t cheat);
