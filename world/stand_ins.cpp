// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "world/decal.h"
#include "world/dynamic_chunk.h"

void decal_shutdown() {}
void dynamic_chunk_vb_cache_frame() {}
void dynamic_chunk_vb_cache_end_frame() {}
void dynamic_chunk_vb_cache_on_reset() {}

// Per-level render settings read by the device's fog set-up.
#include "world/fast_renderer.h"

float Level_fog_start = -1.0f;
float Level_far_clip = 400.0f;
bool Level_switch_fog_clear;
void level_far_clip_read_table() {}

// Start-up steps of the one-time initialisation.
#include "world/fog.h"
#include "world/light.h"

void fog_init() {}
void light_init() {}
void light_list_clear() {}
void decal_init() {}
void decal_unlink_face(g_face*, g_face**, int) {}
void dynamic_chunk_invalidate_room(g_room*) {}

#include "world/light.h"
void light_set_ambient(float, float, float, uint8_t) {}

// Decal creation for the level's own decals.
#include "world/room.h"

void decal_info_init(decal_info* info) {
    *info = decal_info{};
    matrix_identity(&info->orient);
    info->bitmap = -1;
    info->alpha = 255;
}
decal* decal_create(const decal_info*) { return nullptr; }
g_room* decal_find_room(g_solid* level, const vector3* pos, const matrix3* orient, const vector3* extents) {
    static const float signs[8][3] = {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1},
                                      {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1},   {1, -1, 1}};
    if (g_room* room = g_solid_find_room(level, nullptr, nullptr, pos)) return room;
    for (const float* s : signs) {
        vector3 p = *pos;
        const vector3* rows[3] = {&orient->right, &orient->up, &orient->forward};
        const float half[3] = {extents->x * 0.5f, extents->y * 0.5f, extents->z * 0.5f};
        for (int k = 0; k < 3; ++k) {
            p.x += s[k] * half[k] * rows[k]->x;
            p.y += s[k] * half[k] * rows[k]->y;
            p.z += s[k] * half[k] * rows[k]->z;
        }
        if (g_room* room = g_solid_find_room(level, nullptr, nullptr, &p)) return room;
    }
    return nullptr;
}
