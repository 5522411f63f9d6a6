// Level collision: a point or sphere swept along a straight movement against the faces of one
// solid (the level or a mover brush) in that solid's frame, culled through room boxes and
// bounding-box trees; the nearest hit wins and comes back in the solid's frame. A box query can
// gather the faces near an object once for several sweeps. Main thread only; not re-entrant.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

struct g_face;
struct g_room;
struct g_solid;

constexpr int32_t COLLIDE_BOX_LIST_CAPACITY = 1024;
constexpr int32_t COLLIDE_TREE_STACK = 1024;
constexpr float COLLIDE_RAY_RADIUS = 0.0001f;  // below this a query is a ray

enum : uint32_t {
    COLLIDE_FIRST_HIT = 0x1,
    COLLIDE_PORTALS = 0x2,
    COLLIDE_IN_FRAME = 0x4,
    COLLIDE_OWN_FACES = 0x8,
    COLLIDE_SKIP_40 = 0x20 | 0x80,
    COLLIDE_SKIP_80 = 0x40 | 0x100,
    COLLIDE_SKIP_2000_80 = 0x20 | 0x200,
    COLLIDE_SKIP_GLASS = 0x400,
    COLLIDE_FLAG1_FACES = 0x800,
    COLLIDE_LIQUID = 0x1000,
    COLLIDE_SKIP_FACE = 0x2000,
    COLLIDE_BOTH_SIDES = 0x4000,
    COLLIDE_SKIP_2000 = 0x8000,
};

enum : int32_t { COLLIDE_HIT_FACE = 0, COLLIDE_HIT_EDGE = 1 };

// The result of a line, sweep or contact test; the body's last contact has the same layout.
// Here, below the objects, because the mesh queries fill it too.
struct collide_hit {
    vector3 hit_point;
    vector3 normal;
    float fraction;          // callers set 1.0 before a sweep: it bounds the search
    int32_t material;
    float inverse_mass;      // 0 for the level and immovable objects
    vector3 hit_velocity;
    int32_t object;          // the object handle; -1 for the level
    int32_t face_texture;
    int32_t face_flag;       // 1 when the face carries face flag 0x4
    g_face* face;            // null for mesh hits
    int32_t mesh_value;
};

struct collide_query {
    vector3 frame_origin;          // the solid's frame: zero and identity for the level
    matrix3 frame_orientation;
    vector3 start;                 // world space unless COLLIDE_IN_FRAME
    vector3 movement;
    float radius;
    uint32_t flags;
    const g_face* skip_face;
    vector3 start_in_frame;        // written by the query
    vector3 movement_in_frame;
};

struct collide_result {
    int32_t hit_count;
    float fraction;                // on entry (without reset) the bound of the search
    vector3 hit_point;             // in the solid's frame
    vector3 normal;
    int32_t hit_kind;
    g_face* face;
};

struct collide_stats {
    int32_t calls_this_frame;
    int32_t calls_peak;
    int32_t face_tests;
    int32_t nodes_visited;
};
extern collide_stats Collide_stats;

// 0 normally; 1+ box query collects nothing, 2+ no room culling, 3+ no node culling, 4+ no
// face-bounds culling, 5+ the sphere query tests the solid's own face list.
extern int32_t G_collide_debug;
// Whether the walks test a node's lanes with AVX2: set from the processor at start-up; turned
// off, they take the SSE2 path, which answers alike.
extern bool Collide_avx2;

void collide_sphere_level(const g_solid* solid, collide_query* query, collide_result* result, bool reset);
void collide_sphere_room_tree(const g_solid* solid, collide_query* query, collide_result* result,
                              const g_room* room);

void collide_query_box_faces(const g_solid* solid, const vector3* box_min, const vector3* box_max,
                             const g_room* room);
void collide_box_list_reset();
int32_t collide_box_list_count();
bool collide_box_list_full();

// Folds this frame's call count into the peak and starts counting again.
void collide_stats_frame();
// How many copies of rooms' trees the walks have made: a room's copy is made on its first query
// and again after a change to its tree or its filed faces.
int32_t collide_copies_made();

// The name other subsystems use for the list release.
inline void collide_query_faces_release() { collide_box_list_reset(); }
