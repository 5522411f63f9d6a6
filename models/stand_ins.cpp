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

// What the object core calls of meshes and character instances.
#include "core/matrix.h"
character_instance* character_instance_create(const char*, const char*, int32_t, const char*) { return nullptr; }
void character_instance_free(character_instance*) {}
int32_t character_instance_sphere_count(character_instance*) { return 0; }
bool character_instance_get_sphere(character_instance*, int32_t, vector3*, float*) { return false; }
void character_instance_get_bsphere(character_instance*, vector3* centre, float* radius)
{
    *centre = {0, 0, 0};
    *radius = 0.0f;
}
void character_instance_get_tag_world(character_instance*, int32_t, const matrix3* orientation, const vector3* position,
                                      matrix3* orientation_out, vector3* position_out)
{
    *orientation_out = *orientation;
    *position_out = *position;
}
void k3d_release(k3d_mesh*, bool) {}
int32_t k3d_sphere_count(const k3d_mesh*) { return 0; }
bool k3d_get_sphere(const k3d_mesh*, int32_t, vector3*, float*) { return false; }
