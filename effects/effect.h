// Effect objects and the named effects of effects.tbl.
#pragma once

#include <cstdint>

void effect_tbl_init();
void effect_system_reset();
