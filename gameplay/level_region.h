// Level regions (section 0x1100): volumes that push bodies, block fall damage or keep corpses
// away. Main thread only; the level reader fills the table.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct level_region {
    uint32_t flags;      // push flags; turbulence level in bits 16-19
    vector3 centre;
    vector3 direction;   // unit push direction
    float size;          // squared radius
    float strength;
};

// The first enabled region that holds the point, or null.
const level_region* level_find_region(const vector3* point);
