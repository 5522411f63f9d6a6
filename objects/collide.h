// The line and sweep queries the game asks of the world: the static level solid and every mover
// brush, each tested in its own (moving) frame; the nearest hit wins and fills a collide_hit.
// Also the exit distance of a straight shot through a solid, the first liquid-like face of one
// room, and the ai_collide_world switch. Main thread only; the queries allocate nothing.
#pragma once

#include <cstdint>

#include "objects/object.h"

struct g_room;
struct collide_result;
struct plane;

// Line flags of collide_line and collide_line_level (the low 8 bits count).
enum : uint32_t {
    LINE_FIRST_HIT = 0x01,  // also returns at the first mover-brush hit
    LINE_CLASS_20 = 0x02,
    LINE_CLASS_40 = 0x04,
    LINE_CLASS_80 = 0x08,
    LINE_CLASS_100 = 0x10,
    LINE_SKIP_GLASS = 0x20,
    LINE_LIQUID = 0x40,
    LINE_QUERY_200 = 0x80,
};

extern bool AI_collide_object_world;

// The level query flags of a set of line flags, bit by bit.
uint32_t collide_line_query_flags(uint32_t line_flags);

bool collide_line(const vector3* start, const vector3* end, uint32_t flags, collide_hit* hit);
bool collide_line_level(const vector3* start, const vector3* end, uint32_t flags, collide_result* result);
bool collide_object_sweep(const vector3* start, const vector3* end, const game_object* obj, collide_hit* hit);
float collide_find_exit(const vector3* start, const vector3* direction, collide_hit* hit);

struct collide_room_face {
    g_room* room;
    g_face* face;
    vector3 normal;
    vector3 point;
};
// segment: start then end.
bool collide_segment_room_first(g_room* room, const vector3* box_min, const vector3* box_max,
                                const vector3 segment[2], collide_room_face* out);
bool intersect_segment_plane_from_behind(const vector3* start, const vector3* direction, const plane* p, float* t);
