// The clipper of the 3D primitives: lines and polygons of rotated vertices (gr_vertex.h) cut
// against the four side planes of the view in view space. New vertices come from a pool of 48
// records (47 usable) that every view set-up resets; they carry GR_VERTEX_TEMPORARY and go back
// with gr_clip_free. An empty pool fails the clip without a message. Main thread only.
#pragma once

#include "graphics/gr_vertex.h"

#include <cstdint>

constexpr int32_t GR_CLIP_POOL_SIZE = 48;
constexpr int32_t GR_CLIP_MAX_IN_USE = GR_CLIP_POOL_SIZE - 1;
// Longest polygon gr_clip_polygon accepts, and the size each of its two lists must have.
constexpr int32_t GR_CLIP_MAX_POLY = 64;
constexpr int32_t GR_CLIP_LIST_SIZE = GR_CLIP_MAX_POLY + GR_CLIP_MAX_IN_USE + 2;

// Attributes that cuts interpolate (the polygon flags).
enum : uint32_t {
    GR_CLIP_UV = 0x1,
    GR_CLIP_UV2 = 0x2,
    GR_CLIP_RGB = 0x4,
    GR_CLIP_ALPHA = 0x8,
};

void gr_clip_reset();
// Null when 47 are in use.
gr_vertex* gr_clip_alloc();
// Ignores vertices that are not taken from the pool.
void gr_clip_free(gr_vertex* v);
int32_t gr_clip_in_use();
// Replaces the ends so that both lie inside every plane whose bit is in codes_or (positions
// only); an end that was a pool vertex goes back. Ends that still carry codes afterwards mean
// the segment is not visible.
void gr_clip_line(gr_vertex** a, gr_vertex** b, uint8_t codes_or);
// Cuts the polygon in list (count entries; both lists GR_CLIP_LIST_SIZE long) against every
// plane in *codes_or; updates count and both code bytes and returns the list that holds the
// result. A count of 0 or a nonzero AND means nothing is visible.
gr_vertex** gr_clip_polygon(gr_vertex** list, gr_vertex** other, int32_t* count, uint8_t* codes_or,
                            uint8_t* codes_and, uint32_t attributes);
gr_vertex* gr_clip_edge_vertex(uint8_t plane_bit, const gr_vertex* inside, const gr_vertex* outside,
                               uint32_t attributes);
