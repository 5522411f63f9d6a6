// Level solids (g_solid, pool "g_solid pool" of 192): one closed body that owns its vertices,
// faces, rooms and portals and frees them all with itself. Vertex welding, edge insertion,
// box and bounding sphere, and the floating pieces that carving can cut free. Main thread only.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct g_face;
struct g_vertex;
struct g_face_vertex;
struct g_room;
struct g_portal;

constexpr int32_t G_SOLID_POOL_SIZE = 192;
constexpr int32_t G_SOLID_PIECE_STACK = 4096;

struct g_solid {
    vector3 bounds_min;
    vector3 bounds_max;
    g_face* faces;           // faces without a room
    int32_t face_count;
    g_vertex* vertices;
    int32_t vertex_count;
    g_room* rooms;           // every room, linked through next
    int32_t room_count;
    g_room* regular_rooms;   // linked through next_regular
    int32_t regular_count;
    g_room* detail_rooms;    // linked through next_detail
    int32_t detail_count;
    g_portal* portals;
    int32_t portal_count;
    int32_t render_word_a;   // words of the renderer and the level reader
    int32_t render_word_b;
    int32_t reader_word_a;
    int32_t reader_word_b;
    uint32_t swept_epoch;    // the vertex watch's epoch when the solid last held no unused vertex
    int32_t unused_vertices; // vertices of its list that no face uses
};

// Frees the solid's vertices without uses, in list order; from the vertex watch when it can.
void g_solid_free_unused_vertices(g_solid* solid);
// The same for a caller that noted the watch (g_vertex_watch_mark) before it changed the solid:
// when the vertices noted since are all the solid's unused ones, only they are looked at.
void g_solid_free_unused_vertices_since(g_solid* solid, const struct g_vertex_watch_mark* mark);

g_solid* g_solid_alloc();
void g_solid_free(g_solid* solid);
int32_t g_solid_pool_in_use();

g_face* g_solid_add_face(g_solid* solid, const g_face* attributes);
void g_solid_remove_face(g_solid* solid, g_face* face);
g_vertex* g_solid_add_vertex(g_solid* solid, const vector3* position);
g_vertex* g_solid_find_or_add_vertex(g_solid* solid, const vector3* position, int32_t* found);
void g_solid_insert_edge_vertex(g_solid* solid, g_vertex* a, g_vertex* b, g_vertex* inserted);
// A new corner of `vertex` linked into the face's ring right after c, with texture coordinates
// and colour w of the way from c to its successor (alpha 255); its use list is the caller's.
g_face_vertex* g_solid_link_corner_after(g_face* face, g_face_vertex* c, g_vertex* vertex, float w);
void g_solid_insert_corner(g_solid* solid, g_face* face, g_vertex* a, g_vertex* b, g_vertex* inserted);
void g_solid_update_box(g_solid* solid);
void g_solid_compute_bounds(const g_solid* solid, float* radius, vector3* centre);
void g_solid_clear_room_marks(g_solid* solid);
g_room* g_solid_room_by_id(const g_solid* solid, int32_t id);
g_room* g_solid_room_by_uid(const g_solid* solid, int32_t uid);
g_portal* g_solid_portal_by_id(const g_solid* solid, int32_t id);
int32_t g_solid_count_floating_pieces(g_solid* solid, g_room* room);
bool g_solid_remove_floating_piece(g_solid* solid, g_room* room, int32_t piece, vector3* min, vector3* max);
bool g_face_touches_box(const g_face* face, const vector3* min, const vector3* max);
void g_face_closest_point(const g_face* face, const vector3* point, vector3* out);

// Names other subsystems use for the same operations.
inline int32_t g_solid_room_island_count(g_solid* solid, g_room* room) {
    return g_solid_count_floating_pieces(solid, room);
}
inline bool g_solid_room_island_remove(g_solid* solid, g_room* room, int32_t piece, vector3* min,
                                       vector3* max) {
    return g_solid_remove_floating_piece(solid, room, piece, min, max);
}
inline g_portal* g_solid_find_portal(const g_solid* solid, int32_t id) { return g_solid_portal_by_id(solid, id); }
