// Convex polygon clipping: the part in front of a plane is removed, points on it are kept.
#pragma once

#include <cstdint>

#include "core/vector.h"

constexpr int32_t POLY_CLIP_MAX_VERTICES = 32;
constexpr float POLY_CLIP_EPSILON = 0.0001f;

// Writes at most capacity vertices to out; a result that would not fit gives 0.
int32_t poly_clip_plane(int32_t count, const vector3* in, vector3* out, const plane* p,
                        int32_t capacity = POLY_CLIP_MAX_VERTICES);
// out holds POLY_CLIP_MAX_VERTICES vertices; 0 for 32 or more input vertices, for fewer than 3
// left, or for a clip that would pass 32.
int32_t poly_clip_planes(int32_t count, const vector3* in, vector3* out, const plane* planes, int32_t plane_count);
