// Decals: textured boxes projected onto level faces (bullet holes, blood, scorch marks, the
// level's own decals). A decal clips each face it touches to its box and keeps the pieces as
// decal polygons, which the dynamic chunks draw per room or mover brush. 512 decal records and
// 1200 polygons ("Decal poly pool"); decals age, fade and are recycled under fixed limits, and
// when faces are carved, split or removed their polygons move to the replacement faces.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

struct g_face;
struct g_room;
struct g_solid;
struct world_brush;
struct decal;

constexpr int32_t DECAL_POOL_SIZE = 512;
constexpr int32_t DECAL_POLY_POOL_SIZE = 1200;
constexpr int32_t DECAL_POLY_MAX_CORNERS = 16;

enum : uint32_t {
    DECAL_LEVEL = 0x1,             // no lifetime, detail-room faces only, never recycled
    DECAL_FLAT = 0x2,              // no folding onto slanted faces
    DECAL_RANDOM_ROLL = 0x4,
    DECAL_KEEP_COLOR = 0x20,
    DECAL_TILE_U = 0x40,
    DECAL_TILE_V = 0x80,
    DECAL_SURVIVES_RESET = 0x100,
    DECAL_ADDITIVE = 0x200,
    DECAL_SUBTRACTIVE = 0x400,
    DECAL_CLASS_SCORCH = 0x800,    // at most 128
    DECAL_CLASS_1000 = 0x1000,     // at most 256
    DECAL_CLASS_2000 = 0x2000,
    DECAL_FLAG_4000 = 0x4000,
    DECAL_MIRROR_U = 0x8000,
    DECAL_MIRROR_V = 0x10000,
    DECAL_RESTRICTED = 0x40000,    // only the given room's faces or the given brush's
    DECAL_FADING = 0x40000000,
    DECAL_TO_FREE = 0x80000000,
};

struct decal_info {
    vector3 pos;
    matrix3 orient;     // forward is the direction of projection
    vector3 extents;    // width along right, height along up, depth along forward
    int32_t bitmap;
    g_room* room;
    world_brush* brush;
    uint8_t alpha;
    uint32_t flags;
};

struct decal_polygon {
    int16_t count;
    int16_t u[DECAL_POLY_MAX_CORNERS], v[DECAL_POLY_MAX_CORNERS];  // 4096 = 1.0
    vector3 corners[DECAL_POLY_MAX_CORNERS];  // world space, or brush space on a brush
    world_brush* brush;
    decal_polygon* next_in_decal;
    decal_polygon* prev_in_decal;
    decal_polygon* next_in_face;
    decal_polygon* prev_in_face;
    g_face* face;
    decal* owner;
};
using decal_poly = decal_polygon;

struct decal {
    vector3 pos;
    matrix3 orient;     // forward negated at creation
    vector3 extents;
    int32_t bitmap;
    float created;
    uint8_t r, g, b, alpha;
    uint32_t flags;
    ::plane planes[6];
    vector3 bbox_min, bbox_max;
    decal_polygon* polys;  // ring through next_in_decal
    float life;
    decal* next;
    decal* prev;
};

// The in-use list: a circular list behind this sentinel, oldest first.
extern decal Decal_in_use;
extern int32_t Decal_in_use_count;
extern bool Decal_boxes;

void decal_info_init(decal_info* info);
// The decal made, or null when it touched nothing (it is then freed at once).
decal* decal_create(const decal_info* info);
g_room* decal_find_room(g_solid* level, const vector3* pos, const matrix3* orient, const vector3* extents);
void decal_do_frame();
void decal_init();
void decal_level_reset();
void decal_shutdown();
void decal_free(decal* d);
void decal_poly_free(decal_polygon* poly);
void decal_free_polygons(decal* d);
int32_t decal_poly_in_use();
int32_t decal_class_count(uint32_t class_flag);

// Takes every decal polygon off the face and offers the decals to the replacement faces.
void decal_unlink_face(g_face* face, g_face** replacements, int count);
void decal_remove_from_face(g_face* face);
void decal_remove_from_room(g_room* room);
void decal_remove_from_brush(world_brush* brush);
bool decal_face_accepts(const g_face* face, const decal* d);
