// The device view and projection, point projection, gamma ramp, mip filter, vision-mode stack,
// the screen quad and the motion-blur overlay.

#include "graphics/gr_d3d_view.h"

#include "graphics/sprite_batch.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "graphics/d3dx_math.h"

#include <cstring>

// Sets up the Direct3D camera and offers the small screen-space services built around it. The view
// and projection transforms are stored in the device, and point projection reads them back from
// there, so its results follow whichever camera was set last. The vision-mode stack is plain
// module state with an index to its top. The screen quad writes into the shared dynamic batch and
// flushes it at once; the motion-blur overlay uses it to cover the screen while it holds the
// screen capture, so an overlay has to be started before it can be drawn.
float Gr_d3d_view_aspect = 1.0f;
uint8_t Gr_mirror_view;
uint8_t Gr_screen_overlay_on;

namespace {

int32_t Vision_stack[GR_VISION_STACK_SIZE];
// Index of the top entry, from -1 when empty up to GR_VISION_STACK_SIZE - 1.
int32_t Vision_top = -1;

void put_f32(uint8_t* p, float v) { std::memcpy(p, &v, 4); }
void put_u32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

void gr_d3d_setup_view(const matrix3* orient, const vector3* pos, float fov, float aspect_factor)
{
    Gr_d3d_view_aspect = aspect_factor;
    // Sprites queued so far belong to the previous camera, so they are flushed before the
    // transforms change.
    sprbatch_flush();
    vector3 at = {pos->x + orient->forward.x, pos->y + orient->forward.y, pos->z + orient->forward.z};
    d3dx_matrix view;
    D3DXMatrixLookAtLH(&view, pos, &at, &orient->up);
    if (Gr_mirror_view) {
        plane mirror;
        vector3 origin = {0.0f, 0.0f, 0.0f}, normal = {1.0f, 0.0f, 0.0f};
        D3DXPlaneFromPointNormal(&mirror, &origin, &normal);
        d3dx_matrix reflect;
        D3DXMatrixReflect(&reflect, &mirror);
        // The reflection in the plane x = 0 is the left factor, so with Direct3D's row vectors
        // world x is negated before the camera transform applies.
        D3DXMatrixMultiply(&view, &reflect, &view);
    }
    gr_d3d_set_transform(D3DTS_VIEW, &view.m[0][0]);
    d3dx_matrix projection;
    // The horizontal angle in degrees becomes a vertical one in radians: fov 60 with factor 0.75
    // gives 45 degrees and a width-to-height ratio of 1.333.
    D3DXMatrixPerspectiveFovLH(&projection, fov * 0.017453292f * aspect_factor, 1.0f / aspect_factor, 0.1f,
                               Level_far_clip);
    gr_d3d_set_transform(D3DTS_PROJECTION, &projection.m[0][0]);
    gr_soft_setup_view(orient, pos, fov, nullptr, true);
}

// Multiplies the point by world, view and projection as the device holds them now. When it lies at
// or behind the camera, sx and sy stay unwritten; when it is in front but outside the clip bounds,
// they are written although the result is false.
bool gr_d3d_project_point(const vector3* pos, float* sx, float* sy)
{
    d3d8_device* device = gr_d3d_device.device;
    if (!device)
        return false;
    d3dx_matrix view, world, projection, m;
    d3d8_device_get_transform(device, D3DTS_VIEW, &view);
    d3d8_device_get_transform(device, D3DTS_WORLD, &world);
    d3d8_device_get_transform(device, D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&m, &world, &view);
    D3DXMatrixMultiply(&m, &m, &projection);
    d3d_viewport vp = {};
    d3d8_device_get_viewport(device, &vp);
    float in[4] = {pos->x, pos->y, pos->z, 1.0f};
    float out[4] = {};
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            out[c] += in[r] * m.m[r][c];
    if (out[3] <= 0.0f)
        return false;
    // Maps -1..1 to pixels from the viewport's top left corner, with y pointing down: in a 640 x
    // 480 viewport, 0.5 on both axes lands at x = 480, y = 120.
    float x = (out[0] / out[3] + 1.0f) * static_cast<float>(vp.width / 2);
    float y = (1.0f - out[1] / out[3]) * static_cast<float>(vp.height / 2);
    if (sx)
        *sx = x;
    if (sy)
        *sy = y;
    return x >= static_cast<float>(gr_screen.clip_left) && x < static_cast<float>(gr_screen.clip_right) &&
           y >= static_cast<float>(gr_screen.clip_top) && y < static_cast<float>(gr_screen.clip_bottom);
}

void gr_d3d_set_gamma_ramp()
{
    if (!gr_d3d_device.device || !gr_d3d_device.ready)
        return;
    d3d_gamma_ramp ramp;
    for (int i = 0; i < 256; i++) {
        // The ramp takes 16-bit values, so a table entry goes into the high byte: 255 becomes
        // 0xFF00.
        uint16_t v = static_cast<uint16_t>((Gr_gamma_table[i] & 0xFFFF) << 8);
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = v;
    }
    d3d8_device_set_gamma_ramp(gr_d3d_device.device, 0, &ramp);
}

void gr_d3d_set_mip_filter(int32_t filter)
{
    if (!gr_d3d_device.device || (filter != 0 && filter != 1))
        return;
    d3d8_device_set_texture_stage_state(gr_d3d_device.device, 0, D3DTSS_MIPFILTER,
                                        filter == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR);
}

// Returns the index of the top entry after the call; on a full stack that is the old top, and mode
// is dropped.
int32_t gr_vision_mode_push(int32_t mode)
{
    if (Vision_top + 1 < GR_VISION_STACK_SIZE)
        Vision_stack[++Vision_top] = mode;
    return Vision_top;
}

void gr_vision_mode_pop()
{
    if (Vision_top >= 0)
        Vision_top--;
}

int32_t gr_vision_mode_get() { return Vision_top >= 0 ? Vision_stack[Vision_top] : -1; }

void gr_d3d_screen_quad(int32_t bm, int32_t left, int32_t top, int32_t right, int32_t bottom, float u_left,
                        float v_top, float u_right, float v_bottom, int32_t r, int32_t g, int32_t b, int32_t a,
                        gr_mode mode)
{
    gr_d3d_set_mode_textures(mode, bm, -1);
    float us = 1.0f, vs = 1.0f;
    // Without a scale for this texture, the caller's coordinates are used unchanged.
    if (!gr_d3d_texture_uv_scale(bm, 0, &us, &vs))
        us = vs = 1.0f;
    gr_d3d_dynamic_batch& batch = Gr_d3d_batch;
    // Tested after the mode change, so the cursors are read as that call left them. A closed batch
    // is not opened here; the quad is then dropped.
    if (batch.open && (batch.vertex_cursor + 4 > GR_DYNAMIC_VERTICES ||
                       batch.index_cursor + batch.indices_added + 6 > GR_DYNAMIC_INDICES))
        gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
    if (!batch.open || !batch.vertices || !batch.indices)
        return;
    const float xs[4] = {static_cast<float>(left), static_cast<float>(right), static_cast<float>(right),
                         static_cast<float>(left)};
    const float ys[4] = {static_cast<float>(top), static_cast<float>(top), static_cast<float>(bottom),
                         static_cast<float>(bottom)};
    const float us4[4] = {u_left, u_right, u_right, u_left};
    const float vs4[4] = {v_top, v_top, v_bottom, v_bottom};
    uint32_t colour = static_cast<uint32_t>(a & 255) << 24 | static_cast<uint32_t>(r & 255) << 16 |
                      static_cast<uint32_t>(g & 255) << 8 | static_cast<uint32_t>(b & 255);
    int32_t base = batch.vertex_cursor;
    // The cursor counts from the start of the whole vertex buffer, but batch.vertices points at
    // this batch's first vertex: start 100 and cursor 108 write at slot 8, while the indices still
    // say 108.
    uint8_t* v = batch.vertices + static_cast<ptrdiff_t>(base - batch.start_vertex) * GR_DYNAMIC_VERTEX_SIZE;
    for (int i = 0; i < 4; i++, v += GR_DYNAMIC_VERTEX_SIZE) {
        put_f32(v, xs[i]);
        put_f32(v + 4, ys[i]);
        put_f32(v + 8, 0.99f);
        put_f32(v + 12, 1.0f);
        put_u32(v + 16, colour);
        put_u32(v + 20, 0);
        put_f32(v + 24, us4[i] * us);
        put_f32(v + 28, vs4[i] * vs);
        put_f32(v + 32, us4[i] * us);
        put_f32(v + 36, vs4[i] * vs);
    }
    const uint16_t index[6] = {static_cast<uint16_t>(base), static_cast<uint16_t>(base + 1),
                               static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base),
                               static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)};
    std::memcpy(batch.indices + static_cast<ptrdiff_t>(batch.indices_added) * 2, index, sizeof index);
    // Both vertex counters move together, because the next writer derives its position and its
    // base index from them.
    batch.vertex_cursor += 4;
    batch.vertices_added += 4;
    batch.indices_added += 6;
    gr_d3d_flush();
}

void gr_screen_overlay_start()
{
    if (!gr_d3d_motion_blur_ok || Gr_screen_overlay_on)
        return;
    // The flag is set only when the capture was acquired, so gr_screen_overlay_stop releases
    // nothing that was not taken.
    if (gr_screen_texture_acquire(0))
        Gr_screen_overlay_on = 1;
}

void gr_screen_overlay_draw(int32_t alpha)
{
    int32_t bm = -1;
    if (!Gr_screen_overlay_on || !gr_screen_texture_get(&bm, 0))
        return;
    gr_d3d_screen_quad(GR_SCREEN_TEXTURE_KEY, 0, 0, gr_screen.width, gr_screen.height, 0.0f, 0.0f, 1.0f, 1.0f, 255,
                       255, 255, alpha, GR_MODE_2D_TEX);
}

void gr_screen_overlay_stop()
{
    if (!gr_d3d_motion_blur_ok || !Gr_screen_overlay_on)
        return;
    gr_screen_texture_release(0);
    Gr_screen_overlay_on = 0;
}
