// The one screen record and the 2D front end: display set-up (gr_init), clear, clip and flip,
// the gamma tables, and 2D drawing in pixels or on the 512 x 448 virtual screen, which maps
// onto a 2D area centred on the real screen. Every primitive is clipped here and handed to the
// drawing bodies (gr_draw.h); this module never touches the device. Main thread only.
#pragma once

#include "graphics/gr_mode.h"

#include <cstdint>

struct gr_vertex;

constexpr int32_t GR_RENDERER_D3D = 102;
constexpr int32_t GR_WINDOW_WINDOWED = 200;
constexpr int32_t GR_WINDOW_FULLSCREEN = 201;
constexpr int32_t GR_WINDOW_LEFT_ALONE = 202;
constexpr int32_t GR_VIRTUAL_WIDTH = 512;
constexpr int32_t GR_VIRTUAL_HEIGHT = 448;
// x of the text calls that asks for a centred line.
constexpr int32_t GR_CENTRE_X = 0x8000;

// Four bytes r, g, b, a in that order in memory.
struct color {
    uint8_t r, g, b, a;
};
color color_construct(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void color_set(color* c, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// The 32-bit word copied into the four bytes unchanged (byte 0 = r).
color color_construct_packed(uint32_t value);

struct gr_screen_record {
    int32_t signature;
    int32_t width;
    int32_t height;
    int32_t renderer;
    int32_t window_mode;
    uint8_t dual_head;
    int32_t bits_per_pixel;
    int32_t bytes_per_pixel;
    float aspect;
    int32_t clip_x, clip_y;         // origin of the clip rectangle in screen pixels
    int32_t clip_w, clip_h;
    int32_t max_texture_width;      // written by the device capability check
    int32_t max_texture_height;
    int32_t clip_left, clip_right;  // inclusive bounds, relative to the clip origin
    int32_t clip_top, clip_bottom;
    color current_color;
    int32_t current_bitmap[2];      // -1 = none
    uint8_t fog_on;
    uint8_t fog_r, fog_g, fog_b;
    float fog_near, fog_far;
    uint8_t tint_on;
    float tint_r, tint_g, tint_b;
    int32_t depth_buffer_kind;      // 2: no depth buffer to clear
    uint8_t software_clip;
};
extern gr_screen_record gr_screen;

// The pixel rectangle the virtual screen maps onto.
extern int32_t Gr_2d_area_w, Gr_2d_area_h, Gr_2d_area_x, Gr_2d_area_y;
extern uint8_t Gr_override_fov_on;
extern float Gr_override_fov;
extern float Gr_surround_factor;
// Gamma tables: the int one also maps per-vertex colours of gr_poly.
extern int32_t Gr_gamma_table[256];
extern float Gr_gamma_table_f[256];

// Step 4 of gr_init: windowed, a framed window centred across the work area at its top; full
// screen, a plain one at the origin covering the desktop and the screen size; otherwise
// nothing. Acts on the program's own window (os_window_*).
void gr_init_place_window(int32_t window_mode, int32_t width, int32_t height);
int gr_init(int width, int height, int bits_per_pixel, int renderer, int window_mode, void* window,
            int ignored_1, int ignored_2, int spare, int back_buffer_format);
void gr_shutdown();
bool gr_change_mode(int width, int height, int* depth, void* window);
int32_t gr_screen_width();
int32_t gr_screen_height();
int32_t gr_renderer_kind();
float gr_get_aspect();
void gr_set_aspect(float value);
void gr_clear();
void gr_flip();
// Clears depth and stencil inside the clip rectangle when flag is set.
void gr_clear_depth(bool flag);
void gr_set_gamma(float gamma);
float gr_get_gamma();
void gr_restore_gamma(bool flag);
void gr_screenshot_hook();
void gr_bitmap_preload(int32_t bm);
bool gr_is_up();
int32_t gr_get_depth_buffer_kind();

void gr_set_clip(int32_t x, int32_t y, int32_t w, int32_t h, bool scale);
void gr_reset_clip();
void gr_get_clip(int32_t* x, int32_t* y, int32_t* w, int32_t* h);
int32_t gr_clip_width();
int32_t gr_clip_height();
int32_t gr_clip_width_virtual();
int32_t gr_clip_height_virtual();
int32_t gr_virtual_width();
int32_t gr_virtual_height();
// Virtual units to pixels; any pointer may be null; nothing when scale is false.
void gr_scale_coords(int32_t* x, int32_t* y, int32_t* w, int32_t* h, bool scale);
void gr_scale_coords_f(float* x, float* y, float* w, float* h, bool scale);
void gr_set_2d_area(int width, int height);

void gr_set_color(int32_t r, int32_t g, int32_t b, int32_t a);
void gr_set_color_rec(const color* c);
void gr_get_color(uint32_t* packed);
void gr_set_alpha(int32_t a);
void gr_set_bitmaps(int32_t bm0, int32_t bm1);
void gr_set_fog(bool on, int32_t r, int32_t g, int32_t b, float fog_near, float fog_far);
bool gr_get_fog(int32_t* r, int32_t* g, int32_t* b, float* fog_near, float* fog_far);
void gr_set_tint(bool on, float kr, float kg, float kb);
// A colour as the tint leaves it (unchanged while the tint is off).
void gr_tint_color(uint8_t* r, uint8_t* g, uint8_t* b);

// x, y in virtual units when scale is set, else pixels relative to the clip origin.
void gr_rect(int32_t x, int32_t y, int32_t w, int32_t h, gr_mode mode, bool scale);
void gr_bitmap(int32_t bm, int32_t x, int32_t y, gr_mode mode, bool scale);
void gr_bitmap_ex(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
                  int32_t sh, bool flip_x, bool flip_y, gr_mode mode, bool scale);
void gr_bitmap_scaled_clipped(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                              gr_mode mode, bool scale);
void gr_bitmap_rotated(int32_t bm, int32_t x, int32_t y, float scale_factor, float angle, gr_mode mode, bool scale);
// Screen coordinates, not relative to the clip origin.
void gr_line(float x0, float y0, float x1, float y1, gr_mode mode, bool scale);
void gr_poly(int32_t count, gr_vertex** vertices, uint32_t flags, gr_mode mode);

// Where the 2D calls go: the drawing bodies, unless a test puts its own in to see them.
struct gr_screen_bodies {
    void (*bitmap)(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
                   int32_t sh, bool flip_x, bool flip_y, gr_mode mode);
    void (*poly)(int32_t count, gr_vertex** vertices, uint32_t flags, gr_mode mode);
    void (*line)(const gr_vertex* a, const gr_vertex* b, gr_mode mode);
};
extern gr_screen_bodies Gr_screen_bodies;
extern const gr_screen_bodies GR_SCREEN_BODIES_DEFAULT;
