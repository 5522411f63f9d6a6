// Fog volumes.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void fog_init();
