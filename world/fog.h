// Fog volumes.
#pragma once

#include <cstdint>

void fog_init();
