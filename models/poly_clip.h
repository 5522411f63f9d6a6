// Polygon clipping against one plane, for callers that cut level faces to a box (decals).
// A polygon of at most POLY_CLIP_MAX_IN corners; the output holds up to twice the input count
// (each corner kept plus one crossing per edge), so an array of POLY_CLIP_MAX_OUT always fits.
#pragma once

#include <cstdint>

#include "core/vector.h"

constexpr int32_t POLY_CLIP_MAX_IN = 31;
constexpr int32_t POLY_CLIP_MAX_OUT = 2 * POLY_CLIP_MAX_IN;

// Keeps the part on and behind the plane (n.p + d <= 0), adding the interpolated crossings in
// ring order. Returns the new corner count: 0 when nothing is left or count is outside 1..31.
int32_t poly_clip_plane(int32_t count, const vector3* in, vector3* out, const plane* p);
