// Thrown grenades (4 kinds).
#pragma once

#include <cstdint>

void grenade_init();
