// Effect objects and the named effects of effects.tbl.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void effect_tbl_init();
void effect_system_reset();

// The row of the named effect of effects.tbl, -1 when none.
int32_t effect_tbl_find(const char* name);
