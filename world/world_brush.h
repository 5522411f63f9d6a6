// A mover brush as the world sees it: the placed solid that decals land on and that the dynamic
// chunks and the fast renderer draw. The object code owns the record it sits in, fills it at
// creation and keeps the position and orientation it points to; the world lists a room's
// brushes through World_game_calls. Main thread only.
#pragma once

#include <cstdint>

struct g_solid;
struct fast_mesh;
struct matrix3;
struct pc_render_dynamic_chunk;
struct vector3;

// A room lists at most this many brushes (every mover brush of the level).
constexpr int32_t WORLD_ROOM_BRUSHES_MAX = 128;

struct world_brush {
    g_solid* solid;  // null once the glass code freed it
    const vector3* position;
    const matrix3* orientation;
    // The fast-geometry mesh of the brush's uid, its decal chunks and the flag that they must
    // be rebuilt.
    fast_mesh* mesh;
    pc_render_dynamic_chunk* decal_chunks;
    uint8_t chunk_rebuild;
};
