// The sprite batch: camera-facing quads, streaks, beams, triangles, lines, level faces and
// transformed vertex sets from many callers, written into one dynamic vertex buffer (65535
// vertices of 24 bytes) and one 16-bit index buffer (120000 indices), queued as at most 250 draw
// records by bitmap, render mode and kind, and drawn with few state changes. The buffers belong
// to the level (made when its render geometry is read, released with the level arena). A full
// buffer skips primitives until the next flush; a full queue is drawn and a fresh one started.
// Main thread only; every begin is followed by sprbatch_end.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

#include <cstdint>

constexpr int32_t SPRBATCH_MAX_VERTICES = 65535;
constexpr int32_t SPRBATCH_MAX_INDICES = 120000;
constexpr int32_t SPRBATCH_QUEUE_SIZE = 250;
constexpr uint32_t SPRBATCH_FVF = 0x142;  // position, diffuse, one texture set
constexpr int32_t SPRBATCH_VERTEX_SIZE = 24;

// A record's bitmap that leaves stage 0 as the caller bound it (a render target has no bitmap).
constexpr int32_t SPRBATCH_BITMAP_CALLER = -2;

enum : int32_t { SPRBATCH_KIND_NONE = 0, SPRBATCH_KIND_POINTS = 1, SPRBATCH_KIND_TRIANGLES = 2, SPRBATCH_KIND_LINES = 3 };

struct sprbatch_vertex {
    float x, y, z;
    uint32_t color;  // ARGB
    float u, v;
};
static_assert(sizeof(sprbatch_vertex) == SPRBATCH_VERTEX_SIZE);

struct sprbatch_record {
    int32_t bitmap;
    uint32_t mode;
    int32_t first_vertex, first_index;
    int32_t vertex_count, index_count;
    int32_t kind;
    uint32_t flags;  // begin kind and blend class; not read when drawing
};

struct sprite_batch {
    int32_t current_bitmap;
    int64_t current_mode;  // -1 none
    int32_t kind;
    float point_size;
    int32_t mode;          // 0 not ready, 2 ready
    int32_t bitmap_w, bitmap_h;
    uint8_t locked;
    uint8_t saved_depth_write;
    int32_t segment_indices, segment_vertices;
    int32_t lock_base_index, lock_base_vertex;
    int32_t vertex_count, index_count;
    uint8_t enabled;
    uint8_t index_mode;
    sprbatch_vertex* vertices;  // locked from the base vertex
    uint16_t* indices;          // locked from the base index
    uint8_t drawing;
    int32_t queue_count;
    sprbatch_record queue[SPRBATCH_QUEUE_SIZE];
    int32_t vb_handle, ib_handle;
    int32_t begin_bitmap;       // of the last begin: what a kind change reopens with
    uint32_t begin_mode;
    int32_t begin_kind;
};
// Read-only view for statistics and tests.
const sprite_batch* sprbatch_state();

// Set while reverse-subtractive effect textures draw (set by sprbatch_begin_material).
extern bool Sprbatch_subtractive;
// On only while a gun family draws its own coloured sprites; off, sprites are white.
extern bool sprbatch_coloured_sprites;

void sprbatch_init();
void sprbatch_reset();
void sprbatch_enable();
void sprbatch_disable();
void sprbatch_frame_reset();
void sprbatch_create_buffers();
void sprbatch_release_buffers();
void sprbatch_point_states();

// Packed colours hold r in the low byte and alpha in the high byte; callers pass begin kind 1,
// or 3 for transformed vertex sets.
bool sprbatch_begin(uint32_t mode, int32_t bitmap, int32_t kind);
void sprbatch_end();
void sprbatch_flush();
void sprbatch_draw();
void sprbatch_draw_queued();
void sprbatch_set_kind(int32_t kind, float point_size);
// The subtractive scale of an rgba word (r low): what the quads, sprites, beams, triangles and
// faces write while the subtractive flag is set.
uint32_t sprbatch_color_scale(uint32_t rgba);

// Primitives: each does nothing unless enabled, ready and with room.
void sprbatch_add_quad(const vector3* position, float half_extent, uint8_t alpha);
// Width and height of 0 or less make the shorter side 2 x size, the longer by the bitmap's aspect;
// a null orientation faces the camera.
void sprbatch_add_sprite(float x, float y, float z, float size, uint8_t alpha, uint8_t r, uint8_t g, uint8_t b,
                         float width, float height, const matrix3* orient, const void* unused_1,
                         const void* unused_2, const void* unused_3);
void sprbatch_add_line(const vector3* side_a, const vector3* side_b, const vector3* tail, uint8_t alpha);
void sprbatch_add_beam(const vector3* p0, const vector3* p1, float width, uint32_t color);
// Drawn wholly in the colour and alpha of the third point.
void sprbatch_add_triangle(const vector3 points[3], const uint32_t colors[3]);
void sprbatch_add_lines(const vector3* p0, const vector3* p1, uint32_t color);
void sprbatch_add_uv_triangle(const vector3 points[3], const float u[3], const float v[3], uint32_t color);

// A transformed vertex set: positions and triangles with their texture corners.
struct sprbatch_set_triangle {
    int32_t index[3];
    float u[3], v[3];
};
struct sprbatch_vertex_set {
    int32_t vertex_count;
    const vector3* positions;
    int32_t triangle_count;
    const sprbatch_set_triangle* triangles;
};
void sprbatch_add_transformed(const sprbatch_vertex_set* set, uint8_t r, uint8_t g, uint8_t b, uint8_t alpha,
                              const vector3* position, const matrix3* orientation, const vector3* scale);

// A shape of the floors above (a level face, a glass piece) written straight into the batch:
// start triangles and test the room, put its vertices from the next free one and its indices,
// then commit them. Colours are rgba words (r low); the batch writes argb, shaded while the
// subtractive flag is set.
bool sprbatch_start_triangles();
bool sprbatch_quad_room();
void sprbatch_put_vertex(int32_t n, const vector3& p, uint32_t argb, float u, float v);
void sprbatch_put_index(int32_t n, int32_t vertex);
void sprbatch_commit(int32_t vertices, int32_t indices);
void sprbatch_commit_quad();   // four vertices as the triangles 0-1-2, 0-2-3
uint32_t sprbatch_argb(uint32_t rgba);
uint32_t sprbatch_shaded(uint32_t rgba);
uint32_t sprbatch_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
