// Rooms (g_room, pool "g_room pool" of 1328), room lists (g_room_sub_list, 128 records of 512
// entries) and portals (g_portal, 256): the convex cells of a solid and their connections, the
// room lookup of a moving point, segment tests against faces and the liquid crossing test.
// Main thread only; an empty pool is "Pool exceeded: %s".
#pragma once

#include <cstdint>

#include "core/vector.h"

struct g_face;
struct g_bbox;
struct g_solid;
struct g_portal;
struct g_room_sub_list;
struct pc_render_dynamic_chunk;
struct debris_chunk;
struct glare;

constexpr int32_t G_ROOM_POOL_SIZE = 1328;
constexpr int32_t G_ROOM_SUB_LIST_POOL_SIZE = 128;
constexpr int32_t G_PORTAL_POOL_SIZE = 256;
constexpr int32_t G_ROOM_LIST_CAPACITY = 512;
constexpr int32_t G_ROOM_MAX_PORTALS = 16;

enum : uint32_t {
    G_ROOM_LIFE_GONE = 0x80,
    G_ROOM_DRAWN = 0x100,
    G_ROOM_CARVABLE = 0x4000,
    G_ROOM_MIRROR = 0x8000,
    G_ROOM_BROKEN = 0x10000,
    G_ROOM_GLASS = 0x20000,
    G_ROOM_CHUNKS_LOCKED = 0x200000,
    G_ROOM_CHUNKS_STALE = 0x400000,
    G_ROOM_DECAL_CHUNKS_STALE = 0x800000,
    G_ROOM_ALL_FACES_UNTOUCHABLE = 0x20000000,
    G_ROOM_SKY = 0x40000000,
    G_ROOM_DETAIL = 0x80000000,
};

// A room list is a pointer to its storage, null while empty.
using g_room_list = g_room_sub_list*;

struct g_room {
    vector3 bbox_min;
    vector3 bbox_max;
    uint32_t flags;
    float life;              // -1 cannot be broken
    int32_t word_a;
    float values[3];
    uint8_t liquid_fog_color[4];  // r, g, b, a
    float liquid_fog_far_clip;
    uint16_t liquid_type;
    uint16_t liquid_word;
    float liquid_value1;
    float liquid_value2;
    float values_4_5[2];
    g_room_list child_rooms;
    g_room* liquid_room;
    g_room* parent_room;
    ::plane plane;
    int32_t word_after_plane;
    uint16_t mirror_face_start;
    uint16_t mirror_face_count;
    // Portal renderer state.
    int32_t traversal_depth;     // 255 while not on the current path
    float screen_rect[4];        // x1, y1, x2, y2 in pixels
    int32_t frame_stamp;
    void* fast_mesh;
    g_room* next;
    g_room* next_regular;
    g_room* next_detail;
    int32_t index;
    int32_t uid;
    g_face* faces;
    int32_t face_count;
    int32_t portal_count;
    g_portal* portals[G_ROOM_MAX_PORTALS];
    g_bbox* bbox_tree;
    // Render chunks built from the room's faces and from the decals on them; the object core's
    // rings of the room's objects and mover brushes.
    pc_render_dynamic_chunk* geometry_chunks;
    pc_render_dynamic_chunk* decal_chunks;
    void* objects;
    // The effects' share: the ring of debris chunks in the room and how often it was carved.
    debris_chunk* debris;
    uint16_t carve_count;
    // The level glares standing in the room, newest first.
    glare* glares;
    int32_t glare_count;
};

struct g_room_sub_list {
    int32_t count;
    g_room* rooms[G_ROOM_LIST_CAPACITY];
};

struct g_portal {
    g_room* room_a;
    g_room* room_b;
    vector3 bbox_min;
    vector3 bbox_max;
    int32_t index;
    uint32_t render_flags;       // 0x1 projected this traversal, 0x2 not visible
    float screen_rect[4];
    g_portal* next;
};

// What the level reader keeps of a portal: its box, then the portal's index + 2 and -1.
struct g_portal_record {
    vector3 bbox_min;
    vector3 bbox_max;
    int32_t portal_ref;
    int32_t word_after;
};

struct g_room_lookup_stats {
    int64_t ticks;
    int32_t calls;
};
extern g_room_lookup_stats G_room_lookup_stats;

g_room* g_room_alloc(g_solid* solid);
g_room* g_room_alloc_box(g_solid* solid, const vector3* min, const vector3* max);
void g_room_free(g_room* room);
void g_room_set_detail(g_room* room, g_solid* solid, bool detail);
void g_room_add_face(g_room* room, g_solid* solid, g_face* face);
void g_room_build_bbox_tree(g_room* room);
void g_room_update_all_faces_flag(g_room* room, g_solid* solid);
void g_room_uid_reset();
int32_t g_room_pool_in_use();
int32_t g_room_sub_list_pool_in_use();
int32_t g_portal_pool_in_use();

int32_t g_room_list_add(g_room_list* list, g_room* room);
int32_t g_room_list_count(const g_room_list* list);
g_room* g_room_list_get(const g_room_list* list, int32_t i);
void g_room_list_remove(g_room_list* list, int32_t i);
void g_room_list_remove_room(g_room_list* list, const g_room* room);
int32_t g_room_list_count_room(const g_room_list* list, const g_room* room);
int32_t g_room_list_capacity();
void g_room_list_free(g_room_list* list);

g_portal* g_portal_alloc(g_solid* solid, g_room* a, g_room* b);
void g_portal_free(g_portal* portal);
g_portal* g_portal_find(const g_room* room, const g_room* other);
g_portal* g_portal_find_or_add(g_solid* solid, g_portal_record* record, g_room* room, g_room* other);

g_room* g_solid_find_room(g_solid* solid, g_room* hint, const vector3* previous, const vector3* position);
bool g_solid_segment_crosses_face(const g_solid* solid, const g_room* room, const vector3* p0,
                                  const vector3* p1);
bool g_room_segment_hit_face(const g_room* room, const vector3* p0, const vector3* p1, g_face** face,
                             vector3* point);
int32_t g_room_liquid_crossing(const g_room* room, const vector3* p0, const vector3* p1, g_face** face);
