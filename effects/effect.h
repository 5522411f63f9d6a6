// Effect objects and the named effects of effects.tbl.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void effect_tbl_init();
void effect_system_reset();
