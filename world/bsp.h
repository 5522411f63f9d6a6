// The BSP tree for sorted drawing: the see-through faces (face flag 0x40) of the static level,
// partitioned at level start by their planes, walked each frame far side first; the frame's
// mover-brush copies and positioned draw callbacks are filed into it and pruned at the end of
// the frame. All records come from fixed pools reset at each build; one tree at a time.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/vector.h"
#include "world/portal.h"

struct g_face;
struct g_room;
struct g_solid;
struct matrix3;

constexpr int32_t BSP_NODE_POOL_SIZE = 768;
constexpr int32_t BSP_LEAF_POOL_SIZE = 64;
constexpr int32_t BSP_FACE_REF_POOL_SIZE = 2048;
constexpr int32_t BSP_CALLBACK_POOL_SIZE = 256;
constexpr int32_t BSP_TEMP_SOLIDS_MAX = 64;
constexpr int32_t BSP_FACE_BATCH_MAX = 2048;
// Depth bound of the partition and of every walk: past it references stay where they are.
constexpr int32_t BSP_DEPTH_MAX = 256;

enum : uint32_t {
    BSP_PARTITION = 0x1,
    BSP_CALLBACK_LEAF = 0x2,
    BSP_TEMPORARY = 0x4,
};

struct bsp_face_ref {
    g_face* face;
    bsp_face_ref* next;
};

struct bsp_callback {
    int32_t object;
    vector3 position;
    float radius;
    portal_draw_callback draw;
    int32_t value;
    float sort_distance;
    bsp_callback* next;
};

// A partition node (kinds 1 and 5) or a callback leaf (kind 6).
struct bsp_node {
    uint32_t kind;
    bsp_face_ref* refs;
    int32_t ref_count;
    bsp_callback* callbacks;
    int32_t callback_count;
    bsp_node* front;
    bsp_node* back;
    ::plane plane;
};

struct bsp_pool_counts {
    int32_t nodes, leaves, refs, callbacks, temp_solids;
};

bool bsp_build(g_solid* level);
bool bsp_split_faces(bsp_node* node, g_solid* solid, bool temporary);
// Files this frame's copy of a solid's sorted faces, placed in the world (a mover brush).
void bsp_add_placed_solid(const g_solid* solid, const vector3* position, const matrix3* orientation);
bsp_callback* bsp_insert_draw_callback(int32_t object, portal_draw_callback draw, const vector3* position, float radius,
                                       int32_t value);
void bsp_draw_sorted(g_solid* level, g_room** rooms, int32_t count);
bsp_node* bsp_find_face_leaf(g_solid* solid, const g_face* face);
void g_solid_free_queued();

// The tree and the records in use (for checks and the debug display).
bsp_node* bsp_root();
bsp_pool_counts bsp_pools_in_use();
// The sorted walk without drawing: what bsp_draw_sorted would hand on, in order (faces that
// pass the culls and callbacks, farthest first); the count written.
struct bsp_sorted_item {
    g_face* face;            // null for a callback
    bsp_callback* callback;
};
int32_t bsp_sorted_order(g_room** rooms, int32_t count, bsp_sorted_item* out, int32_t capacity);
