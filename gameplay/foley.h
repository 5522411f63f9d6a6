// Sound sets (foley.tbl, voice tables) played by name.
#pragma once

#include <cstdint>

void foley_init();
