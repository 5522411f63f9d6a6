// The level list of the front end (levels.tbl).
#pragma once

#include <cstdint>

void levels_load_table();
