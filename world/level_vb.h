// The level's static geometry on the device: the fast-geometry meshes (one per room or mover
// brush, one chunk per texture and kind) packed at load into at most two static vertex buffers
// of fewer than 65535 vertices and one 16-bit index buffer, and the drawing of one chunk as one
// indexed triangle list, with the begin and end of a level-buffer pass and of the sky pass.
// The meshes must be sound (the section reader validates them first). Main thread only.
#pragma once

#include <cstdint>

#include "core/vector.h"

constexpr uint32_t LEVEL_VERTEX_FVF = 0x142;  // XYZ | DIFFUSE | TEX1
constexpr int32_t LEVEL_VB_MAX_VERTICES = 65535;  // a buffer holds fewer than this
// The bitmaps the buffer build names for every level (the grey sky only under its switch).
inline constexpr const char* LEVEL_VB_CRACK_BITMAP = "crack1_A.tga";
inline constexpr const char* LEVEL_VB_ORANGE_SKY_BITMAP = "sky_orngsky01.tga";
inline constexpr const char* LEVEL_VB_GREY_SKY_BITMAP = "sky_greysky01_A.tga";

struct level_vertex {
    float x, y, z;
    uint32_t color;  // A8R8G8B8
    float u, v;
};
static_assert(sizeof(level_vertex) == 24, "the level vertex is 24 bytes");

enum : uint32_t {
    FAST_CHUNK_ALPHA = 0x1,
    FAST_CHUNK_SKY_ALPHA = 0x4,   // translucent and no depth write in the sky pass
    FAST_CHUNK_ADDITIVE = 0x8,    // baked decals, hidden while Lightmap_style_decals is off
    FAST_CHUNK_SUBTRACTIVE = 0x10,
};

struct fast_triangle {
    int32_t index[3];  // vertices of the chunk; rebased into the buffer by the packing
    uint8_t r[3], g[3], b[3];
    uint8_t alpha;
    float u[3], v[3];
};

struct fast_chunk {
    int32_t triangle_count;
    int32_t vertex_count;
    int32_t bitmap;
    int32_t scroll;     // file scroll record, -1 none
    uint32_t flags;
    vector3 bbox_min, bbox_max;
    vector3* positions;          // kept until the buffers are built
    fast_triangle* triangles;
    int32_t first_index;
    int32_t min_vertex, max_vertex;
};

struct fast_mesh {
    fast_chunk* chunks;
    int32_t chunk_count;
    int32_t uid;
    int32_t vb_index;
};

// Sky scale of the next sky pass (8.0 at program start) and the level's two buffers.
extern float Level_sky_scale;
extern int32_t Level_vb_handles[2];
extern int32_t Level_ib_handle;
extern int32_t Level_vb_current;

// The buffer each mesh goes to by the 65535 rule; false when the meshes need more than two
// buffers or one mesh has 65535 vertices or more. Sizes out: vertices per buffer, indices.
bool level_vb_plan(int32_t mesh_count, const fast_mesh* meshes, int32_t* buffer_of_mesh, int32_t vertices[2],
                   int64_t* indices);
void level_vb_build(int32_t mesh_count, fast_mesh* meshes);
void level_vb_select(int32_t index);
void level_vb_begin_pass();
void level_vb_end_pass();
void level_chunk_draw(const fast_chunk* chunk, bool sky, bool child_room);
void level_sky_pass_begin();
void level_sky_pass_end();
// Releases both vertex buffers and the index buffer (a release callback of the level arena).
void level_vb_on_device_reset();
// True between level_sky_pass_begin and level_sky_pass_end.
bool level_vb_in_sky_pass();
