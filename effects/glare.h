// Glares and their types (glares_game.tbl).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void glare_lists_init();
