// Colour cycles (color_cycle.tbl, at most 24).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void color_cycle_load();
