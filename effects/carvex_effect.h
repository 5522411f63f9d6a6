// Carve effects that blast holes into level geometry.
#pragma once

#include <cstdint>

void carvex_hole_load();
