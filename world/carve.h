// The boolean carve engine: subtracts a closed cutter solid (faces looking into the hole) from
// chosen rooms of the level solid, one state per boolean_step call over four frames. Only one
// carve runs at a time; a carve is refused before it touches the level when the pools (or the
// 512 face pairs) could not carry it. Main thread only; the carve effects drive it.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"
#include "world/face.h"

struct g_face;
struct g_room;
struct g_solid;
struct g_vertex;

constexpr int32_t FACE_PAIR_POOL_SIZE = 512;
constexpr int32_t CARVE_MAX_ROOMS = 128;
constexpr int32_t CARVE_LIST_CAPACITY = 4096;     // lists A and B of the cutter copy
constexpr int32_t CARVE_CROSSING_CAPACITY = 128;
constexpr int32_t CARVE_MAX_CORNERS = 8;          // faces are split down to this after the cut
constexpr int32_t CARVE_PROPAGATE_STACK = 16384;
constexpr uint8_t CARVE_COLOR = 24;
constexpr int32_t CARVE_MAX_TREE_DEPTH = 128;     // deeper room trees are rebuilt after a carve

// Free records a carve needs before it starts.
constexpr int32_t CARVE_MIN_FREE_FACES = 325;
constexpr int32_t CARVE_MIN_FREE_CORNERS = 1500;
constexpr int32_t CARVE_MIN_FREE_VERTICES = 1500;
constexpr int32_t CARVE_MIN_FREE_BBOXES = 50;

// Face flag bits 24-31 are the engine's working bits.
enum : uint32_t {
    CARVE_FACE_BY_EDGES = 0x1000000,
    CARVE_FACE_COPIED = 0x2000000,
    CARVE_FACE_CUTTER = 0x8000000,
    CARVE_FACE_CUT_LINE = 0x10000000,
    CARVE_FACE_CLASS_MASK = 0xE0000000,
};

enum : int32_t { CARVE_KEEP = 0, CARVE_DELETE = 1, CARVE_NEW_SURFACE = 2 };

struct face_pair {
    g_face* first;
    g_face* second;
    face_pair* next;   // older: the next one to work
    face_pair* prev;   // newer
};

struct carve_stats {
    int32_t state_ms[4];
    int32_t peak_faces, peak_corners, peak_vertices, peak_bboxes;  // noted at start
    int32_t faces_split;
    int32_t by_box;
    int32_t by_distance;
    int32_t by_edges;
    int32_t by_rays;
    int32_t propagated;
    int32_t bbox_insertions;
    int32_t pairs_peak;        // most pairs pending at once
    int32_t gaps_closed;       // near vertices merged where the cut left a room open
    int32_t refused;           // starts refused since program start
};
extern carve_stats Carve_stats;

// When set, every face that the box and radius tests leave open is classified by rays.
extern bool Safe_booleans;
void safe_booleans_set(bool value);

// True when the carve started (state 0 has run).
bool boolean_start(g_solid* target, int32_t room_count, g_room* const* rooms, const g_solid* cutter,
                   const vector3* position, const matrix3* orientation, float scale, int16_t carve_texture,
                   float inner_factor, float outer_factor);
bool boolean_step();
bool boolean_in_progress();

bool face_pair_overlap(const g_face* a, const g_face* b);
void face_pair_add(g_face* a, g_face* b);
void face_pair_requeue(g_face* face, g_face** pieces, int32_t count);
int32_t face_pair_pool_in_use();
int32_t face_pair_pending_count();

// The states and their steps; boolean_build_cutter is false when it refused the carve.
bool boolean_build_cutter();
void boolean_intersect_pending();
void boolean_intersect_pair(g_solid* solid, g_face* a, g_face* b);
void boolean_split_long_faces();
void boolean_classify();
void boolean_apply();
bool boolean_weld_room(g_room* room);
int32_t boolean_weld_vertex(g_room* room, g_vertex* vertex);

// A face's action by its origin (cutter bit) and class; inline, since the carve asks it of
// every face of a room in several passes.
constexpr int32_t CARVE_LEVEL_ACTION[5] = {CARVE_KEEP, CARVE_DELETE, CARVE_NEW_SURFACE, CARVE_DELETE, CARVE_NEW_SURFACE};
constexpr int32_t CARVE_CUTTER_ACTION[5] = {CARVE_KEEP, CARVE_NEW_SURFACE, CARVE_DELETE, CARVE_DELETE, CARVE_DELETE};
inline int32_t carve_face_class(const g_face* face) { return static_cast<int32_t>(face->flags >> G_FACE_CLASS_SHIFT); }
inline void carve_face_set_class(g_face* face, int32_t cls) {
    face->flags = (face->flags & ~CARVE_FACE_CLASS_MASK) | (static_cast<uint32_t>(cls) << G_FACE_CLASS_SHIFT);
}
inline int32_t boolean_face_action(const g_face* face) {
    int32_t cls = carve_face_class(face);
    if (cls > 4) return CARVE_KEEP;
    return (face->flags & CARVE_FACE_CUTTER) ? CARVE_CUTTER_ACTION[cls] : CARVE_LEVEL_ACTION[cls];
}

// Classification (carve_classify.cpp).
bool g_face_classify_by_box(g_face* face, const vector3* box_min, const vector3* box_max);
int32_t carve_classify_face_by_ray(g_face* face, const g_solid* cutter);
int32_t carve_classify_cutter_face_by_ray(g_face* face, const g_room* room);
void carve_propagate_class(g_face* face);
bool g_face_classify_by_edges(g_face* face, const g_solid* solid, int32_t mode);

// The running carve, for the classification and for tests; null rooms and zero count when idle.
struct carve_job {
    int32_t state;
    g_solid* target;
    g_room* rooms[CARVE_MAX_ROOMS];
    int32_t room_count;
    const g_solid* cutter;
    vector3 position;
    matrix3 orientation;
    float scale;
    int16_t carve_texture;
    float inner_radius_sq;
    float outer_radius_sq;
    g_solid* working;
};
extern carve_job Carve_job;
