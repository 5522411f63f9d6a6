// The render-mode word: every draw names its look with one packed 32-bit gr_mode of six 5-bit
// fields, which gr_d3d_set_render_mode turns into texture-stage and render states, doing
// nothing when the word has not changed since the last call. The standard words are globals
// set before game main. Main thread only; the cached word is forgotten at every device restore.
#pragma once

#include <cstdint>

typedef uint32_t gr_mode;

// Field shifts; each field is 5 bits wide. Bits 30 and 31 carry nothing.
constexpr uint32_t GR_MODE_TEXTURE = 0;
constexpr uint32_t GR_MODE_COLOR_OP = 5;
constexpr uint32_t GR_MODE_ALPHA_OP = 10;
constexpr uint32_t GR_MODE_BLEND = 15;
constexpr uint32_t GR_MODE_ZBUFFER = 20;
constexpr uint32_t GR_MODE_FOG = 25;
constexpr uint32_t GR_MODE_FIELD_MASK = 0x1F;

constexpr uint32_t gr_mode_field(gr_mode mode, uint32_t shift) { return (mode >> shift) & GR_MODE_FIELD_MASK; }
constexpr gr_mode gr_mode_make(uint32_t texture, uint32_t color, uint32_t alpha, uint32_t blend, uint32_t z,
                               uint32_t fog)
{
    return (texture & 31) << GR_MODE_TEXTURE | (color & 31) << GR_MODE_COLOR_OP | (alpha & 31) << GR_MODE_ALPHA_OP |
           (blend & 31) << GR_MODE_BLEND | (z & 31) << GR_MODE_ZBUFFER | (fog & 31) << GR_MODE_FOG;
}

// The standard words (32 variables, 29 values).
extern gr_mode GR_MODE_2D_BITMAP;
extern gr_mode GR_MODE_BITMAP_FOG;
extern gr_mode GR_MODE_TEX_VERTEX_ALPHA;
extern gr_mode GR_MODE_2D_TEX;
extern gr_mode GR_MODE_TEX_VERTEX_ALPHA_ADD;
extern gr_mode GR_MODE_2D_FLAT;
extern gr_mode GR_MODE_2D_FLAT_2;
extern gr_mode GR_MODE_FLAT;
extern gr_mode GR_MODE_CLAMP_ZTEST;
extern gr_mode GR_MODE_CLAMP_ZTEST_2;
extern gr_mode GR_MODE_FLAT_ZWRITE;
extern gr_mode GR_MODE_FLAT_ZTEST;
extern gr_mode GR_MODE_TEX_TEXALPHA;
extern gr_mode GR_MODE_TEX;
extern gr_mode GR_MODE_CLAMP_ADD_ZTEST;
extern gr_mode GR_MODE_TEX_ADD_ZTEST;
extern gr_mode GR_MODE_TEX_ADD;
extern gr_mode GR_MODE_TEX_VERTEX_ALPHA_ZWRITE;
extern gr_mode GR_MODE_TEX2X_VERTEX_ALPHA_ZWRITE;
extern gr_mode GR_MODE_TEX2X_ZWRITE;
extern gr_mode GR_MODE_TEX_ZWRITE;
extern gr_mode GR_MODE_TEX_ZTEST;
extern gr_mode GR_MODE_TEX_ZTEST_2;
extern gr_mode GR_MODE_CLAMP_OPAQUE;
extern gr_mode GR_MODE_CLAMP_ADD_ZTEST_FOG;
extern gr_mode GR_MODE_TEX_MULTIPLY;
extern gr_mode GR_MODE_FLAT_ADD_ZTEST;
extern gr_mode GR_MODE_LIGHTMAP_ZWRITE;
extern gr_mode GR_MODE_LIGHTMAP2X_ZWRITE;
extern gr_mode GR_MODE_LIGHTMAP_ADD_ZTEST;
extern gr_mode GR_MODE_LIGHTMAP_ADD_ZWRITE;
extern gr_mode GR_MODE_TEX_TEXALPHA_ZWRITE;

// Whether the current colour and alpha operations take the vertex colour and alpha.
extern uint8_t gr_mode_uses_color;
extern uint8_t gr_mode_uses_alpha;
// Set when a mode change enabled fog on a device with vertex fog.
extern uint8_t gr_mode_vertex_fog;
// Console variables: stage 0 LOD bias (applied at the next mode change), trilinear and detail switches.
extern float Direct3d_mipmap_bias;
extern uint8_t Gr_trilinear;
extern uint8_t Gr_detail_textures;

void gr_d3d_set_render_mode(gr_mode mode);
// Binds bm0 to stage 0 (or opens a triangle batch when bm0 < 0 and none is open) and bm1 to
// stage 1 when bm1 >= 0, then applies the mode.
void gr_d3d_set_mode_textures(gr_mode mode, int32_t bm0, int32_t bm1);
// The cached word, -1 when none (tests and the restore).
int64_t gr_d3d_render_mode_cached();
void gr_d3d_render_mode_forget();
