// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "models/animation.h"
#include "models/character.h"
#include "models/static_mesh.h"

void character_init(int32_t) {}
base_character* character_load(const char*, int32_t, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
void anim_init() {}
animation* anim_find(const char*) { return nullptr; }
bool anim_is_loaded(const animation*) { return false; }
void anim_attach_buffer(const char*, void*, int32_t, int32_t) {}
k3d_mesh* k3d_load(const char*, int32_t, float*, int32_t, int32_t) { return nullptr; }
void k3d_preload_bitmaps(k3d_mesh*) {}
