// Decals: the decal lists are forgotten at program end.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

void decal_shutdown();

void decal_init();

struct g_face;
struct g_room;
struct g_solid;
struct mover_brush_object;
struct decal;

// Takes every decal polygon off the face and offers the decals to the replacement faces.
void decal_unlink_face(g_face* face, g_face** replacements, int count);

enum : uint32_t {
    DECAL_LEVEL = 0x1,             // no lifetime, detail-room faces only, never recycled
    DECAL_FLAT = 0x2,              // no folding onto slanted faces
    DECAL_KEEP_COLOR = 0x20,
    DECAL_TILE_U = 0x40,
    DECAL_TILE_V = 0x80,
    DECAL_ADDITIVE = 0x200,
    DECAL_SUBTRACTIVE = 0x400,
    DECAL_FLAG_4000 = 0x4000,
    DECAL_MIRROR_U = 0x8000,
    DECAL_MIRROR_V = 0x10000,
};

struct decal_info {
    vector3 pos;
    matrix3 orient;     // forward is the direction of projection
    vector3 extents;    // width along right, height along up, depth along forward
    int32_t bitmap;
    g_room* room;
    mover_brush_object* brush;
    uint8_t alpha;
    uint32_t flags;
};

void decal_info_init(decal_info* info);
// The decal made, or null when it touched nothing.
decal* decal_create(const decal_info* info);
// The room of a level decal: the first of nine points of its box that lies in a room.
g_room* decal_find_room(g_solid* level, const vector3* pos, const matrix3* orient, const vector3* extents);
