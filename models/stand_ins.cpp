// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Character mesh drawing: instances queued for drawing are not drawn yet.
#include "models/mesh_render.h"
void character_render_begin() {}
void character_render_end() {}
void character_render(character_lod_slot*, character_instance*, const vector3*, const matrix3*,
                      const mesh_render_params*) {}
