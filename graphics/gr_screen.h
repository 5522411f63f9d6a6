// The one screen record and the 2D front end: display set-up (gr_init), clear, clip and
// flip, display mode changes and the gamma ramp. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t GR_RENDERER_D3D = 102;
constexpr int32_t GR_WINDOW_WINDOWED = 200;
constexpr int32_t GR_WINDOW_FULLSCREEN = 201;
constexpr int32_t GR_WINDOW_LEFT_ALONE = 202;

struct gr_screen_record {
    int32_t signature;
    int32_t width;
    int32_t height;
    int32_t renderer;
    int32_t window_mode;
    int32_t bits_per_pixel;
    int32_t bytes_per_pixel;
    float aspect;
    int32_t max_texture_width;      // written by the device capability check
    int32_t max_texture_height;
    uint8_t fog_on;
    uint8_t fog_r, fog_g, fog_b;
    float fog_near, fog_far;
    int32_t depth_buffer_kind;      // 2: no depth buffer to clear
    uint8_t software_clip;
};
extern gr_screen_record gr_screen;

int gr_init(int width, int height, int bits_per_pixel, int renderer, int window_mode, void* window,
            int ignored_1, int ignored_2, int spare, int back_buffer_format);
void gr_shutdown();
bool gr_change_mode(int width, int height, int* depth, void* window);
void gr_clear();
void gr_flip();
void gr_reset_clip();
void gr_restore_gamma(bool flag);
void gr_set_gamma(float gamma);
float gr_get_gamma();
void gr_set_2d_area(int width, int height);

void gr_set_color(int32_t r, int32_t g, int32_t b, int32_t a);
void gr_rect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t mode, bool scale);
void gr_bitmap_ex(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh, bool flip_x, bool flip_y, uint32_t mode, bool scale);
// Standard render-mode words of the 2D front end.
extern uint32_t GR_MODE_2D_FLAT;
extern uint32_t GR_MODE_2D_BITMAP;
