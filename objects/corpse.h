// Corpses.
#pragma once

#include <cstdint>

void corpse_init();
