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
#include "world/material.h"

void material_read_table() {}
void fog_init() {}
void light_init() {}
void light_list_clear() {}
void decal_init() {}
void decal_unlink_face(g_face*, g_face**, int) {}
void dynamic_chunk_invalidate_room(g_room*) {}

#include "world/light.h"
void light_set_ambient(float, float, float, uint8_t) {}

// Materials until materials.tbl is read: one solid, moderately bouncy, moderately rough material.
float material_get_density(int32_t) { return 1.0f; }
float material_get_elasticity(int32_t) { return 0.3f; }
float material_get_friction(int32_t) { return 0.2f; }
