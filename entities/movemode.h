// Movement modes (movemodes.tbl, 16 modes).
#pragma once

#include <cstdint>

void movemodes_load();
