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
void gr_reset_clip() {}
void gr_restore_gamma(bool) {}
void bm_init() {}
void peg_unload(const char*, int32_t) {}
bool gr_3d_line(const vector3*, const vector3*, gr_mode) { return false; }

// Start-up steps of the one-time initialisation.
int32_t peg_load(const char*, void*, int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t bm_load(const char*) { return -1; }
void gr_set_color(int32_t, int32_t, int32_t, int32_t) {}
void gr_rect(int32_t, int32_t, int32_t, int32_t, uint32_t, bool) {}
void gr_bitmap_ex(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool, uint32_t, bool) {}
#include "graphics/font.h"

uint32_t GR_MODE_2D_FLAT;
uint32_t GR_MODE_2D_BITMAP;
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
#include "graphics/gr_view.h"

void bm_read_high_res_hud_table() {}
void gr_d3d_texture_table_init() {}
void gr_d3d_release_all_textures() {}
void gr_head_target_create() {}
void gr_head_target_release() {}
bool gr_head_target_exists() { return false; }
void gr_screen_texture_release_for_reset() {}
void gr_screen_texture_recreate() {}
void gr_envmap_load_table() {}
float gr_view_z_scale() { return 0.0f; }

// The state cache passes every call through until it caches.
int32_t gr_d3d_set_stream_source(uint32_t stream, int32_t vb_handle, uint32_t stride)
{
    return d3d8_device_set_stream_source(gr_d3d_device.device, stream, gr_d3d_vb_object(vb_handle), stride);
}
int32_t gr_d3d_set_indices(int32_t ib_handle, uint32_t base_vertex)
{
    return d3d8_device_set_indices(gr_d3d_device.device, gr_d3d_ib_object(ib_handle), base_vertex);
}
int32_t gr_d3d_set_vertex_shader(uint32_t fvf) { return d3d8_device_set_vertex_shader(gr_d3d_device.device, fvf); }
int32_t gr_d3d_set_cull_mode(uint32_t mode)
{
    return d3d8_device_set_render_state(gr_d3d_device.device, D3DRS_CULLMODE, mode);
}
int32_t gr_d3d_set_lighting(uint32_t on) { return d3d8_device_set_render_state(gr_d3d_device.device, D3DRS_LIGHTING, on); }
int32_t gr_d3d_set_transform(int32_t state, const float* matrix)
{
    d3d_matrix m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = matrix[i];
    return d3d8_device_set_transform(gr_d3d_device.device, state, &m);
}
void gr_d3d_forget_transform(int32_t) {}
void gr_d3d_forget_transforms() {}
void gr_d3d_state_cache_invalidate() {}
uint32_t gr_d3d_texture_filter(uint32_t filter)
{
    if (filter < 2)
        return filter;
    uint32_t mode = gr_detail_get(GR_DETAIL_TEXTURE_FILTER_MODE);
    return mode == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
}
uint32_t gr_d3d_mip_filter(uint32_t filter)
{
    if (filter < 2)
        return filter;
    uint32_t mode = gr_detail_get(GR_DETAIL_MIP_FILTER_MODE);
    return mode == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
}
