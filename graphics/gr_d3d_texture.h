// Textures and render targets of the device: a reference-counted texture record per bitmap
// handle (at most 9256; bitmaps larger than the largest texture split into tiles, mipmapped
// ones one texture with its chain), the stage bindings with their u and v scales, palette
// numbers, the shared screen-capture texture (up to 8 owners) and the HUD head target. The
// table is built at device set-up and released at close; the two targets are released before
// and made again after every device reset. Main thread only.
#pragma once

#include "platform/d3d8/d3d8.h"

#include <cstdint>

constexpr int32_t GR_TEXTURE_TABLE_SIZE = 9256;
constexpr int32_t GR_SCREEN_TEXTURE_KEY = 9257;
constexpr int32_t GR_PALETTE_NUMBERS = 16384;
constexpr int32_t GR_SCREEN_TEXTURE_OWNERS = 8;

// Pixel kinds handed over by the bitmap manager.
constexpr int32_t GR_PIXELS_PALETTED = 1;
constexpr int32_t GR_PIXELS_16BIT = 5;
constexpr int32_t GR_PIXELS_OTHER = 7;

struct gr_texture_tile {
    d3d8_texture* texture;
    float u_scale, v_scale;
    uint8_t* kept_pixels;     // palette-animated bitmaps: the whole bitmap's 8-bit pixels
    uint8_t* kept_palette;    // and its palette
    int32_t kept_palette_size;
    int32_t x, y, w, h;       // within the bitmap
};

struct gr_texture_slot {
    int32_t bitmap = -1;
    int32_t tile_count, tiles_across, tiles_down;
    gr_texture_tile* tiles;
    int32_t references;
    int32_t width, height;
    int32_t mip_levels;
    int32_t kind;
    int32_t format;
    int32_t palette_number = -1;
};

// What the texture layer asks of the bitmap manager; tests put their own bitmaps in.
struct gr_texture_bitmaps {
    // Size, pixels summed over the levels, and level count; false for an invalid handle.
    bool (*get_info)(int32_t bm, int32_t* w, int32_t* h, int32_t* pixel_count, int32_t* mip_levels);
    void (*get_size)(int32_t bm, int32_t* w, int32_t* h);
    // The kind (1, 5, 7), 0 for an invalid handle, -1 without data.
    int32_t (*get_pixels)(int32_t bm, uint8_t** pixels, uint8_t** palette);
    // Bytes of the frame's data from its first byte (the palette for paletted kinds), -1 unknown.
    int64_t (*data_size)(int32_t bm);
    bool (*is_translucent)(int32_t bm);
    void (*set_translucent)(int32_t bm, bool flag);
    const char* (*get_name)(int32_t bm);
    int32_t (*get_type)(int32_t bm);
    bool (*is_animation_head)(int32_t bm);
    int32_t (*current_frame)(int32_t bm);
};
extern gr_texture_bitmaps Gr_texture_bitmaps;
extern const gr_texture_bitmaps GR_TEXTURE_BITMAPS_DEFAULT;

void gr_d3d_texture_table_init();
void gr_d3d_release_all_textures();
void gr_d3d_reset_textures();
bool gr_d3d_create_bitmap_texture(int32_t bm);
bool gr_d3d_release_bitmap_texture(int32_t bm, bool force);
// Binds a bitmap's tile to a stage and hands back its u and v scales (either may be null);
// a negative bitmap unbinds the stage.
bool gr_d3d_set_texture(int32_t bm, int32_t tile, int32_t stage, float* u_scale, float* v_scale);
// The u and v scale of what stage 0 or 1 has bound (1.0 when nothing).
void gr_d3d_stage_uv_scale(int32_t stage, float* u, float* v);
// The stage's scale as kept (whatever is bound), and putting it back after another renderer
// bound its own textures there.
void gr_d3d_stage_uv_scale_save(int32_t stage, float* u, float* v);
void gr_d3d_stage_uv_scale_restore(int32_t stage, float u, float v);
// Stage bindings forgotten (device restore).
void gr_d3d_forget_stage_bindings();

d3d8_texture* gr_d3d_texture_of(int32_t bm, int32_t tile);
void gr_d3d_set_tile_texture(int32_t bm, int32_t tile, d3d8_texture* texture);
void gr_d3d_set_tile_uv_scale(int32_t bm, int32_t tile, float u, float v);
bool gr_d3d_texture_uv_scale(int32_t bm, int32_t tile, float* u, float* v);
void gr_d3d_tile_rect(int32_t bm, int32_t tile, int32_t* x, int32_t* y, int32_t* w, int32_t* h);
int32_t gr_d3d_tile_count(int32_t bm);
// The record of a bitmap, null without one (statistics and tests).
const gr_texture_slot* gr_d3d_texture_record(int32_t bm);

bool gr_d3d_copy_palette(int32_t bm, uint32_t* dst);
void gr_d3d_palette_select(int32_t number);
int32_t gr_d3d_palette_number_alloc();
void gr_d3d_palette_number_free(int32_t number);
void gr_d3d_reupload_palette_bitmap(int32_t bm, const uint32_t* palette);

bool gr_screen_texture_acquire(int32_t owner);
void gr_screen_texture_release(int32_t owner);
bool gr_screen_texture_capture(int32_t owner);
bool gr_screen_texture_get(int32_t* bm, int32_t owner);
void gr_screen_texture_free(int32_t owner);
// The owners in order (tests); the count is returned.
int32_t gr_screen_texture_owners(int32_t* owners);
// The screen-capture texture around a device reset.
void gr_screen_texture_release_for_reset();
void gr_screen_texture_recreate();

void gr_head_target_create();
void gr_head_target_release();
void gr_head_target_reset();
bool gr_head_target_exists();
// Draws the speaking persona's character into the target (from the HUD's head renderer), unless
// it is the one drawn last and heads are not animated. The render target, depth surface and 3D
// view are the caller's again afterwards.
void gr_head_target_render();
// What the head target asks of the HUD: the persona speaking now (-1 none), whether it has a
// record to draw, and the drawing of its head (its camera, lights and character) into the bound
// and cleared target. Installed by the spine at start-up; null members speak no persona.
struct gr_head_calls {
    int32_t (*speaking_persona)();
    bool (*has_head)(int32_t persona);
    void (*draw_head)(int32_t persona);
};
extern gr_head_calls Gr_head_calls;
// The head bitmap (made by the HUD's persona loader), the target side, the animate switch,
// the last persona drawn and the rendered byte the HUD reads.
extern int32_t Gr_head_bitmap;
extern uint8_t Gr_head_animate;
extern int32_t Gr_head_last_persona;
extern int32_t Gr_head_target_size;
extern uint8_t Gr_head_rendered;

d3d_result gr_d3d_create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, int32_t format,
                                 int32_t pool, d3d8_texture** texture);
// The texture side for a w x h image (power of two when the device needs it or force_pow2).
void gr_d3d_texture_size(int32_t w, int32_t h, bool force_pow2, int32_t* tw, int32_t* th);
