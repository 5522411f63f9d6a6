// 3D primitives in world space: lines and debug shapes, rotated, clipped and projected through
// the current 3D view. Every call first checks that the Direct3D renderer is active and
// otherwise draws nothing and returns false.
#pragma once

#include <cstdint>

#include "core/vector.h"

// The packed 32-bit render-mode word; its fields belong to the render-mode module.
typedef uint32_t gr_mode;

bool gr_3d_line(const vector3* p0, const vector3* p1, gr_mode mode);
