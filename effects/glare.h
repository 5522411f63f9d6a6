// Glares and their types (glares_game.tbl).
#pragma once

#include <cstdint>

void glare_lists_init();
