// Dynamic render chunks: per room, mover brush and bitmap, ready-made triangles built from a
// room's current faces or from the decal polygons on them, rebuilt only when their owner
// changes, and the 228-slot vertex-buffer cache they are uploaded into (chunks that find no slot
// stream through one shared buffer, at most 12288 vertices a draw). Chunks come from the pool
// "pc_render_dynamic_chunk" (4096); an empty pool compacts the chunks of rooms not drawn this
// frame first. Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"
#include "graphics/gr_mode.h"

struct g_room;
struct g_face;
struct world_brush;

constexpr int32_t DYNAMIC_CHUNK_POOL_SIZE = 4096;
constexpr int32_t CHUNK_CACHE_SLOTS = 228;
constexpr int32_t CHUNK_CACHE_SLOT_MAX_VERTICES = 3000;
constexpr int32_t CHUNK_SHARED_VERTICES = 12288;  // 0x48000 bytes
constexpr int32_t CHUNK_DEFERRED_MAX = 100;

struct chunk_triangle {
    vector3 p[3];
    uint8_t r[3], g[3], b[3];
    uint8_t alpha;
    float u[3], v[3];
};

struct pc_render_dynamic_chunk {
    pc_render_dynamic_chunk* next;
    pc_render_dynamic_chunk* prev;
    int32_t triangle_count;
    chunk_triangle* triangles;   // heap block, freed with the chunk
    int32_t bitmap;
    uint32_t decal_flags;        // the decal's flags for decal chunks, 0 for geometry
    int32_t slot;                // cache slot, -1 none
};

struct chunk_cache_slot {
    int32_t vb;                  // buffer handle
    int32_t capacity;            // vertices
    int32_t vertex_count;
    pc_render_dynamic_chunk* chunk;
    gr_mode mode;
    uint8_t mode_given;
    uint8_t alpha;
    uint32_t depth_bias;
    uint8_t in_use;
    uint8_t drawn;
    uint32_t idle;               // frames in a row the slot's chunk was not drawn
    int32_t frame_triangles;
};

struct chunk_vb_cache {
    chunk_cache_slot slots[CHUNK_CACHE_SLOTS];
    int32_t free_list[CHUNK_CACHE_SLOTS];
    int32_t free_count;
    int32_t shared_vb;
    bool ready;
    struct deferred {
        pc_render_dynamic_chunk* chunk;
        gr_mode mode;
        uint8_t mode_given, alpha;
    } deferred_list[CHUNK_DEFERRED_MAX];
    int32_t deferred_count;
    int32_t uploads;             // chunks written into a slot or the shared buffer (statistics)
};
extern chunk_vb_cache Chunk_vb_cache;

// Slot i's capacity in vertices.
int32_t dynamic_chunk_slot_capacity(int32_t i);

pc_render_dynamic_chunk* dynamic_chunk_alloc();
void dynamic_chunk_free(pc_render_dynamic_chunk* chunk);
int32_t dynamic_chunk_pool_in_use();
// Appends to the circular list whose first chunk is *head.
void dynamic_chunk_list_append(pc_render_dynamic_chunk** head, pc_render_dynamic_chunk* chunk);
void dynamic_chunk_list_free(pc_render_dynamic_chunk** head);

void dynamic_chunk_build_room(g_room* room);
void dynamic_chunk_build_room_decals(g_room* room);
void dynamic_chunk_build_brush_decals(world_brush* brush);
// Marks the room's geometry chunks out of date and frees them unless they are locked.
void dynamic_chunk_invalidate_room(g_room* room);
void dynamic_chunk_invalidate_room_decals(g_room* room);
void dynamic_chunk_invalidate_brush_decals(world_brush* brush);

void dynamic_chunk_draw_all();
// mode null: the chunk's own mode. keep: the chunk may live in a cache slot.
void dynamic_chunk_draw_cached(pc_render_dynamic_chunk* chunk, bool alpha, const gr_mode* mode, bool keep);
void dynamic_chunk_draw_list(chunk_vb_cache* cache);

void dynamic_chunk_vb_cache_init();
void dynamic_chunk_vb_cache_evict(pc_render_dynamic_chunk* chunk);
void dynamic_chunk_vb_cache_frame();
void dynamic_chunk_vb_cache_end_frame();
void dynamic_chunk_vb_cache_release();
// After a device reset: every slot free and empty, when the cache is ready.
void dynamic_chunk_vb_cache_on_reset();

void level_face_list_draw(int32_t count, g_face** faces, uint8_t ignored, uint8_t no_depth_write);

// The device's world transform: an object's placement (orientation rows, position as the
// fourth row) or the identity.
void gr_d3d_set_world_transform(const vector3* position, const matrix3* orientation);
void gr_d3d_set_world_identity();
