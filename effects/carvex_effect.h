// Carve effects that blast holes into level geometry.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void carvex_hole_load();

// One step of the queued carves.
void carvex_fx_frame(float dt);
