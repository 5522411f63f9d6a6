// Graphics detail settings: 28 options read from "zq2_config.ini" over built-in defaults,
// pulled back into range and lowered until the adapter supports them, and the screen mode
// they ask for; every renderer reads them by number. Also the adapter check that game main
// runs right after loading Direct3D. Main thread only; nothing re-validates after a set.
#pragma once

#include "platform/d3d8/d3d8.h"

#include <cstddef>
#include <cstdint>

enum : int32_t {
    GR_DETAIL_SHADOW_MODE = 0,
    GR_DETAIL_SHADOW_RESOLUTION = 1,
    GR_DETAIL_SHADOW_SOFTNESS = 2,
    GR_DETAIL_MESH_LOD_SCALE = 3,           // float
    GR_DETAIL_ANIMATE_HUD_HEADS = 4,
    GR_DETAIL_HUD_HEAD_RESOLUTION = 5,
    GR_DETAIL_VFX_SETTING = 6,
    GR_DETAIL_TEXTURE_MIP_RESOLUTION = 7,
    GR_DETAIL_TEXTURE_FILTER_MODE = 8,
    GR_DETAIL_MIP_FILTER_MODE = 9,
    GR_DETAIL_FSAA = 10,
    GR_DETAIL_CORONAS = 11,
    GR_DETAIL_CORONA_MS = 12,
    GR_DETAIL_CORONA_RANGE = 13,            // float, squared
    GR_DETAIL_REFLECTIVE_FLOORS = 14,
    GR_DETAIL_COLOR_CYCLING = 15,
    GR_DETAIL_POST_RENDER_EFFECTS = 16,
    GR_DETAIL_ENVIRONMENT_MAPPING = 17,
    GR_DETAIL_VSYNC = 18,
    GR_DETAIL_VERTEX_MORPHING = 19,
    GR_DETAIL_PARTICLE_TRAILS = 20,
    GR_DETAIL_MOTION_BLUR = 21,
    GR_DETAIL_FAR_CLIPPING_SCALAR = 22,     // float
    GR_DETAIL_LIGHTMAP_STYLE_DECALS = 23,
    GR_DETAIL_ANIMATED_TEXTURES = 24,
    GR_DETAIL_ALWAYS_USE_SKY = 25,
    GR_DETAIL_ACCURATE_ZSORT_ALPHA = 26,
    GR_DETAIL_RENDER_DYNAMIC_DECALS = 27,
    GR_DETAIL_COUNT = 28,
};
constexpr int32_t GR_DETAIL_VFX_TABLE_SIZE = 256;

void gr_detail_read_config();
void gr_detail_validate(d3d8_root* direct3d);
// The option's 32 bits: an int, or a float's bits for options 3, 13 and 22; 0 outside 0..27.
uint32_t gr_detail_get(int32_t option);
void gr_detail_set(int32_t option, uint32_t value);
float gr_detail_get_float(int32_t option);
void gr_detail_get_mode(int* width, int* height, int* depth);
void gr_detail_set_mode(int width, int height, int depth);
// Copies the effects table name; dst holds size bytes and always ends terminated.
void gr_detail_get_vfx_table(char* dst, std::size_t size);

// The adapter check of one adapter; gr_d3d_check_adapter (gr_d3d.h) picks the adapter.
bool gr_d3d_check_adapter_number(uint32_t adapter);
