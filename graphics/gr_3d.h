// 3D primitives in world space: lines and debug shapes, rotated, clipped and projected through
// the current 3D view and drawn as screen-space lines; camera-facing bitmaps and beams handed
// to the sprite batch (through Gr_3d_outputs, which lightning bolts use too); the screen extent of polygons and boxes. Every
// call first checks that the Direct3D renderer is active and otherwise draws nothing and
// returns false. They draw in the current colour and bitmap 0 of gr_screen. Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_vertex.h"

bool gr_3d_line(const vector3* p0, const vector3* p1, gr_mode mode);
// a and b already rotated (gr_rotate_vertex).
bool gr_3d_line_vertices(gr_vertex* a, gr_vertex* b, gr_mode mode);
void gr_3d_arrow(float x0, float y0, float z0, float x1, float y1, float z1, int32_t r, int32_t g, int32_t b);
void gr_3d_axes(const vector3* pos, const matrix3* orient, float length);
bool gr_3d_sphere(const vector3* centre, float radius, gr_mode mode);
bool gr_3d_box(const vector3* centre, const matrix3* orient, const vector3* size, gr_mode mode);
bool gr_3d_bbox(const vector3* min, const vector3* max, gr_mode mode);
bool gr_3d_bitmap(const vector3* pos, const matrix3* orient, float size, gr_mode mode);
bool gr_3d_bitmap_angle(const vector3* pos, float angle, float size, gr_mode mode);
bool gr_3d_bitmap_wh(const vector3* pos, float angle, float width, float height, gr_mode mode);
bool gr_3d_beam(const vector3* p0, const vector3* p1, float width, gr_mode mode);
// points must hold GR_CLIP_LIST_SIZE entries (gr_clip.h); the result is their count, 0 when
// nothing is visible.
int32_t gr_clip_project_poly(int32_t count, gr_vertex** list, vector2* points);
bool gr_bbox_screen_rect(const vector3* min, const vector3* max, float* x0, float* y0, float* x1, float* y1);

// Toggled by the console command render_level_faces; no drawing path reads it.
extern bool Gr_render_level_faces;

// Where the primitives send their work: the drawing body for screen-space lines and the sprite
// batch. Tests put recorders in; the defaults are the real calls.
struct gr_3d_outputs {
    void (*line)(const gr_vertex* a, const gr_vertex* b, gr_mode mode);
    void (*set_render_mode)(gr_mode mode);
    bool (*batch_begin)(uint32_t mode, int32_t bitmap, int32_t kind);
    void (*batch_add_sprite)(float x, float y, float z, float size, uint8_t alpha, uint8_t r, uint8_t g, uint8_t b,
                             float width, float height, const matrix3* orient, const void*, const void*,
                             const void*);
    void (*batch_add_strip)(const vector3* p0, const vector3* p1, float width, uint32_t color);
    void (*batch_add_lines)(const vector3* p0, const vector3* p1, uint32_t color);
    void (*batch_add_indexed)(const vector3 points[3], const float u[3], const float v[3], uint32_t color);
    void (*batch_end)();
    void (*batch_flush)();
};
extern gr_3d_outputs Gr_3d_outputs;
// The real calls, for putting them back.
extern const gr_3d_outputs GR_3D_DEFAULT_OUTPUTS;
