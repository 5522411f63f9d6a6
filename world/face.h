// Level faces (g_face) and their corner rings (g_face_vertex), from the fixed pools "g_face"
// (30,000) and "g_face_vertex" (150,000): plane and bounds (Newell), point classification and
// containment, colour at a point, plane crossings, splits, copies and flips. One tolerance,
// 0.0001, runs through all of it. Main thread only; an empty pool is "Pool exceeded: %s".
#pragma once

#include <cstdint>

#include "core/vector.h"
#include "world/bbox_tree.h"
#include "world/vertex.h"

struct g_vertex;
struct g_room;
struct g_bbox;
struct g_solid;
struct g_face_vertex;
struct decal_polygon;

constexpr float GEOM_EPSILON = 0.0001f;
constexpr int32_t G_FACE_POOL_SIZE = 30000;
constexpr int32_t G_FACE_VERTEX_POOL_SIZE = 150000;
constexpr int32_t G_FACE_MAX_CORNERS = 128;  // working arrays of flips and edge insertions

enum : uint32_t {
    G_FACE_LIQUID = 0x4,
    G_FACE_CUTTER_COPY = 0x8,
    G_FACE_SORTED = 0x40,
    G_FACE_NOT_TOUCHING = 0x2000,
    G_FACE_CLASS_SHIFT = 29,
};

// The fields a pass over many faces reads (bounds, flags, corner count, node, list stamp) share
// the record's first cache line.
struct alignas(64) g_face {
    ::plane plane;
    vector3 bounds_min;
    vector3 bounds_max;
    // The attribute fields (flags, texture, portal, attribute index and piece label) are
    // copied together whenever a face is made from another.
    uint32_t flags;
    int32_t corner_count; // kept with the ring by every change to it
    g_bbox* bbox_node;
    // Stamp of the face's entry into its room: faces only enter at a room's head, so a room's
    // list runs from the largest stamp down. 0 outside rooms and once freed.
    uint32_t order;
    int16_t texture;      // bitmap handle, -1 none
    int16_t portal_id;    // 0 ordinary, 1 or more fills a portal
    int16_t attr_index;
    int16_t piece_label;  // scratch of the floating-piece search
    g_face_vertex* ring;
    g_room* room;
    decal_polygon* decals;
    g_face* next;          // room's face list, or the solid's own list when room is null
    g_face* prev;          // the face before in that list, null at its head or outside any list
    g_face* next_in_bbox;
    // Scratch stamps of the carve's passes, in the record (which those passes read anyway) rather
    // than in tables beside the pool that the carve would reach at random.
    uint32_t carve_seen;
    uint32_t carve_weld;
};
static_assert(sizeof(g_face) == 128, "the scratch stamps fill the record's second cache line");

// The last stamp handed out by g_room_add_face.
extern uint32_t G_face_order;

// A change to a face's corners, plane or bounds. Only faces that are or have been in a room are
// level geometry (a frame's copies of see-through mover faces and the carve's scratch faces are
// not), and the query-side copies hold only the faces filed in a tree.
inline void g_face_changed(const g_face* face) {
    if (face->bbox_node != nullptr) g_geometry_changed_at(face->bbox_node);
    else if (face->order != 0) g_geometry_changed_at(nullptr);
}
// The room of the face in each pool slot (null for none), beside the pool so that finding one
// room's faces reads the faces of no other; and the face in a slot.
extern g_room* G_face_rooms[G_FACE_POOL_SIZE];
g_face* g_face_pool_slot(int32_t index);
// One past the highest pool slot ever handed out: no face lives at or above it.
extern int32_t G_face_slot_end;

struct g_face_vertex {
    g_vertex* vertex;
    float u, v;
    uint8_t r, g, b, a;
    g_face_vertex* next;
    g_face_vertex* prev;
    g_face* face;          // set while linked into the vertex's use list
    g_face_vertex* next_use;
};

// The corner of the face at the vertex, or null; inline, since the cuts ask it of each new
// vertex against each face it may join.
inline g_face_vertex* g_face_find_vertex(const g_face* face, const g_vertex* vertex) {
    g_face_vertex* first = face->ring;
    if (first == nullptr) return nullptr;
    g_face_vertex* c = first;
    do {
        if (c->vertex == vertex) return c;
        c = c->next;
    } while (c != first);
    return nullptr;
}
inline bool g_face_has_vertex(const g_face* face, const g_vertex* vertex) { return g_face_find_vertex(face, vertex) != nullptr; }

// One point where a face's ring meets a line (see g_face_plane_crossings).
struct g_face_crossing {
    g_vertex* vertex;
    g_vertex* edge_end;    // far end of the crossed edge; null for a corner on the plane
    vector3 position;
    float t;
};

// Pools.
g_face* g_face_alloc();
g_face* g_face_alloc_from(const g_face* attributes);
void g_face_copy_attributes(g_face* to, const g_face* from);
void g_face_free(g_face* face);
void g_face_clear_vertices(g_face* face);
g_face_vertex* g_face_vertex_alloc();
void g_face_vertex_free(g_face_vertex* corner);
int32_t g_face_pool_free_count();
int32_t g_face_vertex_pool_free_count();
int32_t g_face_pool_reset_peak();
int32_t g_face_vertex_pool_reset_peak();
int32_t g_face_pool_in_use();
// The face's slot in its pool (0 to 29,999), for tables kept beside the faces; -1 for a face
// not from the pool. Inline: the carve keeps several such tables.
extern g_face* const G_face_slot_first;
inline int32_t g_face_pool_index(const g_face* face) {
    uintptr_t p = reinterpret_cast<uintptr_t>(face), first = reinterpret_cast<uintptr_t>(G_face_slot_first);
    if (p < first || p >= first + sizeof(g_face) * G_FACE_POOL_SIZE || (p - first) % sizeof(g_face) != 0) return -1;
    return static_cast<int32_t>((p - first) / sizeof(g_face));
}
int32_t g_face_vertex_pool_in_use();

// A room's or solid's face list (linked through next and prev): a face goes in at the head and
// comes out from anywhere at once; unlinking a face that is not in the list changes nothing.
void g_face_list_push(g_face** head, g_face* face);
bool g_face_list_unlink(g_face** head, g_face* face);

// Corners.
g_face_vertex* g_face_add_vertex(g_face* face, g_vertex* vertex, float u, float v, uint8_t r, uint8_t g,
                                 uint8_t b, uint8_t a);
g_face_vertex* g_face_add_vertex_from_file(g_face* face, g_vertex* vertex, float u, float v, uint8_t r,
                                           uint8_t g, uint8_t b, uint8_t a);
void g_face_move_vertex(g_face* to, g_face* from, g_face_vertex* corner);
// g_vertex_use_add for a corner already linked into the face's own ring: no other face's entry
// can hold that corner, so only the face's own entry is looked for.
void g_face_use_add_own(g_face* face, g_face_vertex* corner);
int32_t g_face_vertex_count(const g_face* face);

// Geometry.
bool g_face_compute_plane(g_face* face, const ::plane* given);
// 1 front, 2 on, 3 behind. Inline with the straddle test below: the carve asks them of every
// corner of the faces it pairs.
inline int32_t g_face_classify_point(const vector3* point, const ::plane* p) {
    float s = vector_dot(&p->normal, point) + p->d;
    // Without branches: the side of the next corner is anyone's guess.
    return 2 - int32_t(s > GEOM_EPSILON) + int32_t(s < -GEOM_EPSILON);
}
float g_face_area(const g_face* face);
void g_face_centroid(const g_face* face, vector3* out);
bool g_face_contains_point(const g_face* face, const vector3* point);
bool g_face_point_color(const g_face* face, const vector3* point, uint8_t* r, uint8_t* g, uint8_t* b);
// line: a point and unit direction (origin, dir). Result 0 none or all on, 1 one side, 2 touching,
// 3 crossing. Entries are appended while *count < capacity.
int32_t g_face_plane_crossings(const g_face* face, const ::plane* p, const vector3* line_origin,
                               const vector3* line_dir, int32_t* first, int32_t* last,
                               g_face_crossing* entries, int32_t* count, int32_t capacity);
bool g_face_split(g_face* face, g_solid* solid, int32_t a, int32_t b, const g_face_crossing* entries,
                  g_face** piece1, g_face** piece2);
inline bool g_face_straddles(const g_face* face, const g_face* other) {
    const g_face_vertex* first = face->ring;
    if (first == nullptr) return true;
    // Settled at the first corner off the side the others share (or on the plane).
    const ::plane& p = other->plane;
    int32_t side = g_face_classify_point(&first->vertex->position, &p);
    if (side == 2) return true;
    for (const g_face_vertex* c = first->next; c != first; c = c->next) {
        if (g_face_classify_point(&c->vertex->position, &p) != side) return true;
    }
    return false;
}
g_face* g_face_copy_to_solid(const g_face* face, g_solid* solid);
void g_face_flip(g_face* face);
g_face* g_face_copy_flipped(const g_face* face);
int32_t g_face_replace_texture(g_face* face, int32_t old_texture, int32_t new_texture);
bool g_face_is_glass(const g_face* face);
// Draws the face through the sprite batch as a fan of its corners, in their own colours.
void sprbatch_add_face(const g_face* face);
