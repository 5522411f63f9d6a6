// Colour cycles (color_cycle.tbl, at most 24).
#pragma once

#include <cstdint>

void color_cycle_load();
