// Mover brushes as the world renderers see them: placement, solid, fast-geometry mesh, decal
// chunks and the links of the two brush lists each room keeps.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

struct g_solid;
struct fast_mesh;
struct pc_render_dynamic_chunk;

struct mover_brush_object {
    vector3 pos;
    matrix3 orient;          // rows right, up, forward
    g_solid* solid;          // in the brush's own space; null when none
    fast_mesh* mesh;         // set by the fast-geometry reader when its uid matches
    int32_t uid;
    pc_render_dynamic_chunk* decal_chunks;
    uint8_t chunk_rebuild;   // decal geometry changed
    mover_brush_object* room_next[2];  // the room's two brush lists
};

// The mover brush with that level uid, null when none.
mover_brush_object* mover_brush_find_by_uid(int32_t uid);
