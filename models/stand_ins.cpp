// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "models/character.h"

// The character start-up also starts the static mesh cache, which is real.
void character_init(int32_t) { k3d_cache_init(); }
base_character* character_load(const char*, int32_t, int32_t, int32_t, int32_t, int32_t) { return nullptr; }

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

#include "models/mesh_queue.h"
int32_t mesh_queue_begin() { return 0; }
void mesh_queue_draw(int32_t, int32_t) {}
