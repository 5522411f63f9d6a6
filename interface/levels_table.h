// The level list of the front end (levels.tbl).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void levels_load_table();
