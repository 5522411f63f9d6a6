// Ambient level sounds.
#pragma once

#include <cstdint>

void ambient_init();
