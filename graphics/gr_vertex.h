// The render vertex and the view frustum: world points rotated into the current view's space
// (gr_view.h) with clip codes, projected to the screen only when drawn; the five planes of the
// view and the sphere and box culls against them, which always take world coordinates. Vertex
// operations do nothing and return 0 unless the Direct3D renderer is active. Main thread only.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

#include <cstdint>

struct gr_vertex {
    float x, y, z;      // view space
    float sx, sy, sw;   // screen pixels and reciprocal depth
    uint8_t codes;
    uint8_t flags;
    float u, v;
    float u2, v2;
    uint8_t r, g, b, a;
};

enum : uint8_t {
    GR_CODE_LEFT = 0x04,
    GR_CODE_RIGHT = 0x08,
    GR_CODE_BOTTOM = 0x10,
    GR_CODE_TOP = 0x20,
    GR_CODE_BEHIND = 0x80,
};
enum : uint8_t {
    GR_VERTEX_PROJECTED = 0x1,
    GR_VERTEX_TEMPORARY = 0x4,  // from the clip pool: give it back
};

// A point p is outside when normal . p + d > 0; the corners are box-corner indices (core/bbox.h).
struct gr_view_plane {
    int32_t code;
    vector3 normal;
    float d;
    int32_t near_corner;
    int32_t far_corner;
};
// Left, right, bottom, top, near.
constexpr int32_t GR_VIEW_PLANE_COUNT = 5;

uint8_t gr_rotate_vertex(gr_vertex* v, const vector3* p);
uint8_t gr_code_vertex(gr_vertex* v);
uint8_t gr_project_vertex(gr_vertex* v);

void gr_build_frustum();
// Narrows the four side planes to a screen rectangle (pixels); full rebuilds the whole view.
void gr_frustum_from_rect(bool full, float x0, float y0, float x1, float y1);
// True when the shape lies wholly outside one plane.
bool gr_cull_sphere(const vector3* centre, float radius);
bool gr_cull_bbox(const vector3* min, const vector3* max);
bool gr_cull_oriented_box(const matrix3* orient, const vector3* pos, const vector3* min, const vector3* max);
bool gr_camera_in_front_of_plane(const plane* p);

void vector_negate_into(const vector3* src, vector3* dst);
void vector_scale_into(vector3* out, float s, const vector3* v);  // out = s v
// normal = unit((b - a) x (c - b)), d = -(normal . a).
void plane_from_points(plane* out, const vector3* a, const vector3* b, const vector3* c);
void plane_from_normal_point(plane* out, const vector3* normal, const vector3* p);
