// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "graphics/bitmap.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_buffers.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "platform/os/window.h"

gr_screen_record gr_screen;
// The least of the display set-up that brings the device up, clears and presents.
int gr_init(int width, int height, int bits_per_pixel, int renderer, int window_mode, void* window, int, int,
            int spare, int back_buffer_format)
{
    gr_screen = {};
    gr_screen.signature = gr_screen.signature + 1;
    gr_screen.width = width;
    gr_screen.height = height;
    gr_screen.renderer = renderer == 106 ? GR_RENDERER_D3D : renderer;
    gr_screen.window_mode = window_mode;
    gr_screen.bits_per_pixel = bits_per_pixel;
    gr_screen.bytes_per_pixel = bits_per_pixel / 8;
    gr_screen.aspect = 1.0f;
    gr_screen.fog_far = 60.0f;
    gr_screen.depth_buffer_kind = 1;
    gr_screen.current_bitmap[0] = gr_screen.current_bitmap[1] = -1;
    gr_reset_clip();
    os_window_set_size(width, height);
    if (gr_screen.renderer == GR_RENDERER_D3D)
        gr_d3d_create_device(window, renderer == 106, spare, back_buffer_format);
    gr_clear();
    if (window)
        gr_flip();
    return 0;
}
void gr_shutdown() { gr_d3d_close(); }
bool gr_change_mode(int width, int height, int*, void*)
{
    int32_t old_width = 0, old_height = 0;
    return gr_d3d_change_mode(width, height, &old_width, &old_height);
}
void gr_clear()
{
    if (gr_d3d_device.device)
        d3d8_device_clear(gr_d3d_device.device, 0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 0.0f, 0);
}
void gr_flip()
{
    gr_reset_clip();
    gr_d3d_present();
}
static float Gr_gamma = -1.0f;
void gr_set_gamma(float gamma) { Gr_gamma = gamma; }
float gr_get_gamma() { return Gr_gamma; }
void gr_set_2d_area(int, int) {}
// The whole screen, as the 3D views read it.
void gr_reset_clip()
{
    gr_screen.clip_x = gr_screen.clip_y = 0;
    gr_screen.clip_w = gr_screen.width;
    gr_screen.clip_h = gr_screen.height;
    gr_screen.clip_left = gr_screen.clip_top = 0;
    gr_screen.clip_right = gr_screen.width - 1;
    gr_screen.clip_bottom = gr_screen.height - 1;
}
void gr_clear_depth(bool flag)
{
    if (flag && gr_d3d_device.device && gr_screen.depth_buffer_kind != 2)
        d3d8_device_clear(gr_d3d_device.device, 0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}
void gr_set_bitmaps(int32_t bm0, int32_t bm1)
{
    gr_screen.current_bitmap[0] = bm0;
    gr_screen.current_bitmap[1] = bm1;
}
void gr_restore_gamma(bool) {}

// Start-up steps of the one-time initialisation.
void gr_set_color(int32_t r, int32_t g, int32_t b, int32_t a)
{
    gr_screen.current_color = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                               static_cast<uint8_t>(a)};
}
void gr_rect(int32_t, int32_t, int32_t, int32_t, uint32_t, bool) {}
void gr_bitmap_ex(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool, uint32_t, bool) {}
#include "graphics/font.h"

int32_t gr_set_font(int32_t) { return 16; }
void gr_get_string_size(int32_t* w, int32_t* h, const char*, int32_t, int32_t)
{
    if (w)
        *w = 0;
    if (h)
        *h = 16;
}
void gr_string(int32_t, int32_t, const char*, int32_t, uint32_t, bool) {}

// What the device set-up, its restore and the buffer manager reach in the later graphics Parts.
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_envmap.h"

void gr_d3d_texture_table_init() {}
void gr_d3d_release_all_textures() {}
void gr_head_target_create() {}
void gr_head_target_release() {}
bool gr_head_target_exists() { return false; }
void gr_screen_texture_release_for_reset() {}
void gr_screen_texture_recreate() {}
bool gr_d3d_set_texture(int32_t, int32_t, int32_t, float* u_scale, float* v_scale)
{
    if (u_scale)
        *u_scale = 1.0f;
    if (v_scale)
        *v_scale = 1.0f;
    return false;
}

// The device view, point projection and drawing bodies the 3D views and primitives call.
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_draw.h"
#include "graphics/gr_view.h"

void gr_d3d_line(const gr_vertex*, const gr_vertex*, gr_mode) {}
// Only the software half of the view until the device view is built.
void gr_d3d_setup_view(const matrix3* orient, const vector3* pos, float fov, float)
{
    gr_soft_setup_view(orient, pos, fov, nullptr, true);
}
bool gr_d3d_project_point(const vector3*, float*, float*) { return false; }

