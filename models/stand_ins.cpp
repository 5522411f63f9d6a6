// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// What the portal renderer calls of the mesh render queue.
#include "models/mesh_queue.h"
int32_t mesh_queue_begin() { return 0; }
void mesh_queue_draw(int32_t, int32_t) {}
