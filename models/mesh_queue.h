// The mesh render queue: levels of queued mesh and character draws, opened by the portal
// renderer around each object's draw callback and drawn with the view of that moment.
#pragma once

#include <cstdint>

// Opens a new, empty level of the queue (at most 128 entries a level).
int32_t mesh_queue_begin();
// Draws every entry of the open level in order and closes it; the argument is not read.
void mesh_queue_draw(int32_t ignored, int32_t handle);
