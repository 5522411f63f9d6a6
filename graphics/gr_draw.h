// The drawing bodies under the 2D front end and the 3D primitives: the screen and depth
// clears, the bitmap blit (tiled bitmaps drawn tile by tile), and screen-space lines and
// polygons written into the shared dynamic batch. Vertices arrive already projected
// (gr_vertex.h); coordinates are relative to the clip origin of gr_screen. Main thread only.
#pragma once

#include "graphics/gr_mode.h"
#include "graphics/gr_vertex.h"

#include <cstdint>

// Polygon flags of gr_d3d_poly.
constexpr uint32_t GR_POLY_TEXTURED = 0x2;        // u, v scaled by the stage 0 texture scales
constexpr uint32_t GR_POLY_VERTEX_COLOR = 0x10;   // r, g, b of the vertex through the gamma table
constexpr uint32_t GR_POLY_VERTEX_ALPHA = 0x100;  // a of the vertex

void gr_d3d_clear();
void gr_d3d_clear_depth();
void gr_d3d_bitmap(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
                   int32_t sh, bool flip_x, bool flip_y, gr_mode mode);
void gr_d3d_line(const gr_vertex* a, const gr_vertex* b, gr_mode mode);
// Polygons with fewer than 3 or more vertices than a batch holds draw nothing.
void gr_d3d_poly(int32_t count, gr_vertex** vertices, uint32_t flags, gr_mode mode);

// The colour word of a 2D vertex under the current mode (blit and line rule).
uint32_t gr_d3d_2d_vertex_color();
// Whether the last clear took black rather than the level's fog colour.
extern uint8_t Gr_d3d_black_clear;
// Set while the clear asks the game for its fog colour (the fog set-up then applies nothing).
extern uint8_t Gr_d3d_fog_query;
