// The carve engine's view of one room's faces in list order through the room's tree, so that
// the rays and the weld look only at faces near them yet meet them in the order the face list
// gives (which decides ties). Pinned, the index stands while corners are welded into faces.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct g_face;
struct g_room;

// On by default; off, every search walks the room's face list as the index would answer it.
extern bool G_carve_room_index;

// False when the room's tree does not hold its faces: callers walk the face list instead.
bool carve_room_index_pin(const g_room* room);
void carve_room_index_unpin();
// The room's faces whose bounds hold the point (inclusive), in list order, into out (room for
// every face of the pool); -1 when the room has no usable index.
int32_t carve_room_faces_at(const g_room* room, const vector3* point, g_face** out);
