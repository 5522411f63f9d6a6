// The drawing bodies: clears, the bitmap blit, lines and polygons as screen-space vertices in
// the shared dynamic batch (FVF 0x2C4: position with reciprocal w, diffuse, specular, two
// coordinate sets). A primitive that would not fit the batch starts a fresh one; a polygon no
// batch can hold is refused rather than written past the buffers.
#include "graphics/gr_draw.h"

#include "core/game_state.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"

#include <cstring>
#include <utility>

// Turns clears, bitmaps, lines and polygons into Direct3D work. Clears go straight to the device,
// while the drawing calls set the mode and textures first, make sure the shared dynamic batch has
// room, and then append vertices and 16-bit indices to it. Bitmaps and polygons stay queued in a
// triangle batch for a later flush; a line flushes before and after itself because it needs a
// batch of another primitive type. The batch cursors are shared state, so room must be checked
// before anything is written.
uint8_t Gr_d3d_black_clear;
// Set to 1 just for the duration of the fog_clear_setup callback in gr_d3d_clear.
uint8_t Gr_d3d_fog_query;
// The game state at the previous colour clear, -1 before the first one.
static int32_t Last_clear_state = -1;

constexpr int32_t GAME_STATE_PLAYING = 12;

// The clip bounds are inclusive and relative to the clip origin, while Direct3D excludes a
// rectangle's right and bottom edges, hence the + 1: bounds 0 to 639 at origin 0 give 0 to 640.
static d3d_rect clip_rect()
{
    return {gr_screen.clip_x + gr_screen.clip_left, gr_screen.clip_y + gr_screen.clip_top,
            gr_screen.clip_x + gr_screen.clip_right + 1, gr_screen.clip_y + gr_screen.clip_bottom + 1};
}

// Clears to the fog colour or to opaque black. Fog needs two clears in a row in the playing state,
// so the first clear after entering that state is black.
void gr_d3d_clear()
{
    if (!gr_d3d_device.device)
        return;
    int32_t state = gamestate_current();
    uint8_t r = 0, g = 0, b = 0;
    const gr_device_calls& calls = Gr_device_calls;
    // The order matters: the callback is tested for null before it is called, and is asked only in
    // the playing state. Whoever installs fog_clear_wanted must install fog_clear_setup too, as
    // that one is called without a test.
    bool fog_clear = state == Last_clear_state && state == GAME_STATE_PLAYING && calls.fog_clear_wanted &&
                     calls.fog_clear_wanted();
    if (fog_clear) {
        Gr_d3d_fog_query = 1;
        calls.fog_clear_setup();
        Gr_d3d_fog_query = 0;
        // Read after the setup callback, so a fog colour it changes is the one used.
        r = gr_screen.fog_r;
        g = gr_screen.fog_g;
        b = gr_screen.fog_b;
    }
    Gr_d3d_black_clear = fog_clear ? 0 : 1;
    Last_clear_state = state;
    d3d_rect rect = clip_rect();
    uint32_t color = 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
    d3d8_device_clear(gr_d3d_device.device, 1, &rect, D3DCLEAR_TARGET, color, 0.0f, 0);
}

void gr_d3d_clear_depth()
{
    if (!gr_d3d_device.device || gr_screen.depth_buffer_kind == 2)
        return;
    d3d_rect rect = clip_rect();
    uint32_t flags = D3DCLEAR_ZBUFFER;
    // Stencil is cleared only when the depth format carries it, since Direct3D rejects the flag
    // without a stencil buffer.
    if (gr_d3d_device.stencil_in_depth)
        flags |= D3DCLEAR_STENCIL;
    d3d8_device_clear(gr_d3d_device.device, 1, &rect, flags, 0, 1.0f, 0);
}

static uint32_t pack(uint32_t a, uint8_t r, uint8_t g, uint8_t b)
{
    return a << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

// Channels the current mode does not use count as 255. When alpha has to be folded in, this
// happens before the tint: red 200 with alpha 128 becomes 100, and the vertex itself turns opaque.
uint32_t gr_d3d_2d_vertex_color()
{
    const color& c = gr_screen.current_color;
    uint32_t r = gr_mode_uses_color ? c.r : 255, g = gr_mode_uses_color ? c.g : 255, b = gr_mode_uses_color ? c.b : 255;
    uint32_t a = gr_mode_uses_alpha ? c.a : 255;
    if (gr_d3d_device.caps.texture_op_caps & 0xC) {
        uint8_t tr = static_cast<uint8_t>(r), tg = static_cast<uint8_t>(g), tb = static_cast<uint8_t>(b);
        gr_tint_color(&tr, &tg, &tb);
        return pack(a, tr, tg, tb);
    }
    // Without a stage that can carry alpha, it is folded into the colour.
    uint8_t tr = static_cast<uint8_t>(r * a / 255), tg = static_cast<uint8_t>(g * a / 255),
            tb = static_cast<uint8_t>(b * a / 255);
    gr_tint_color(&tr, &tg, &tb);
    return pack(255, tr, tg, tb);
}

// Writes at vertices_added, which counts from the batch's start, and advances vertex_cursor, which
// counts from the buffer's start and supplies index values. Callers must have checked the room and
// the buffer pointers.
static void put_vertex(float x, float y, float z, float rhw, uint32_t color, float u, float v, float u2, float v2)
{
    gr_d3d_dynamic_batch& batch = Gr_d3d_batch;
    uint8_t* dst = batch.vertices + static_cast<size_t>(batch.vertices_added) * GR_DYNAMIC_VERTEX_SIZE;
    const float position[4] = {x, y, z, rhw};
    const uint32_t colors[2] = {color, 0};
    const float coords[4] = {u, v, u2, v2};
    std::memcpy(dst, position, sizeof position);
    std::memcpy(dst + 16, colors, sizeof colors);
    std::memcpy(dst + 24, coords, sizeof coords);
    ++batch.vertices_added;
    ++batch.vertex_cursor;
}

static void put_indices(const uint16_t* indices, int32_t count)
{
    gr_d3d_dynamic_batch& batch = Gr_d3d_batch;
    std::memcpy(batch.indices + static_cast<size_t>(batch.indices_added) * 2, indices, static_cast<size_t>(count) * 2);
    batch.indices_added += count;
}

// The sums differ because put_vertex advances vertex_cursor itself, while put_indices leaves
// index_cursor alone and counts in indices_added.
static bool batch_fits(int32_t vertices, int32_t indices)
{
    const gr_d3d_dynamic_batch& batch = Gr_d3d_batch;
    return batch.vertex_cursor + vertices <= GR_DYNAMIC_VERTICES &&
           batch.index_cursor + batch.indices_added + indices <= GR_DYNAMIC_INDICES;
}

// A batch that was suppressed, or could not be locked, is never written into.
static bool make_room(int32_t vertices, int32_t indices)
{
    // Starting a batch may fail or leave too little space, so the conditions are tested again
    // below.
    if (!Gr_d3d_batch.open || !batch_fits(vertices, indices))
        gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
    return Gr_d3d_batch.open && Gr_d3d_batch.vertices && Gr_d3d_batch.indices && batch_fits(vertices, indices);
}

static void put_quad(float x0, float y0, float x1, float y1, uint32_t color, float ul, float vt, float ur, float vb)
{
    // Taken before put_vertex moves the cursor, as the indices refer to the first corner. The quad
    // is split into triangles 0-1-2 and 0-2-3.
    uint16_t base = static_cast<uint16_t>(Gr_d3d_batch.vertex_cursor);
    put_vertex(x0, y0, 0.99f, 1.0f, color, ul, vt, ul, vt);
    put_vertex(x1, y0, 0.99f, 1.0f, color, ur, vt, ur, vt);
    put_vertex(x1, y1, 0.99f, 1.0f, color, ur, vb, ur, vb);
    put_vertex(x0, y1, 0.99f, 1.0f, color, ul, vb, ul, vb);
    const uint16_t indices[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                 base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)};
    put_indices(indices, 6);
}

void gr_d3d_bitmap(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
                   int32_t sh, bool flip_x, bool flip_y, gr_mode mode)
{
    if (w <= 0 || h <= 0 || !gr_d3d_device.device)
        return;
    int32_t bw = 0, bh = 0;
    Gr_texture_bitmaps.get_size(bm, &bw, &bh);
    int32_t tiles = gr_d3d_tile_count(bm);
    if (tiles > 1)
        mode = (mode & ~GR_MODE_FIELD_MASK) | 2;
    gr_d3d_set_mode_textures(mode, bm, gr_screen.current_bitmap[1]);
    // The source is cut at the bitmap's right and bottom edges, but the target keeps its size: in
    // a 64 wide bitmap, sx 48 with sw 32 leaves 16 columns, stretched over the full w.
    if (sx + sw > bw)
        sw = bw - sx;
    if (sy + sh > bh)
        sh = bh - sy;
    if (sw < 1 || sh < 1 || bw <= 0 || bh <= 0)
        return;
    uint32_t color = gr_d3d_2d_vertex_color();
    // Direct3D 8 puts pixel centres on whole coordinates, so shifting by half a pixel lines texels
    // up with pixels.
    float fx = static_cast<float>(gr_screen.clip_x + x) - 0.5f, fy = static_cast<float>(gr_screen.clip_y + y) - 0.5f;

    if (tiles <= 1) {
        if (!make_room(4, 6))
            return;
        float us, vs;
        gr_d3d_stage_uv_scale(0, &us, &vs);
        // A scaled bitmap is sampled half a texel inside its edges, so that filtering does not
        // pull in texels beyond the source. At equal size no inset is needed.
        float du = w != sw ? 0.5f / static_cast<float>(bw) : 0.0f;
        float dv = h != sh ? 0.5f / static_cast<float>(bh) : 0.0f;
        float ul = static_cast<float>(sx) * us / static_cast<float>(bw) + du;
        float ur = static_cast<float>(sx + sw) * us / static_cast<float>(bw) - du;
        float vt = static_cast<float>(sy) * vs / static_cast<float>(bh) + dv;
        float vb = static_cast<float>(sy + sh) * vs / static_cast<float>(bh) - dv;
        if (flip_x)
            std::swap(ul, ur);
        if (flip_y)
            std::swap(vt, vb);
        put_quad(fx, fy, fx + static_cast<float>(w), fy + static_cast<float>(h), color, ul, vt, ur, vb);
        return;
    }

    // Asks for the worst case up front to avoid splitting the tiles over batches; make_room still
    // checks before a tile is written.
    if (!batch_fits(4 * tiles, 6 * tiles))
        gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
    float scale_x = static_cast<float>(w) / static_cast<float>(sw), scale_y = static_cast<float>(h) / static_cast<float>(sh);
    for (int32_t tile = 0; tile < tiles; ++tile) {
        int32_t tx, ty, tw, th;
        gr_d3d_tile_rect(bm, tile, &tx, &ty, &tw, &th);
        // The part of the source inside this tile, in bitmap coordinates: a source from 200 to 300
        // takes 200 to 256 from a tile covering 0 to 256, and the rest from its neighbour.
        int32_t x0 = sx > tx ? sx : tx, x1 = sx + sw < tx + tw ? sx + sw : tx + tw;
        int32_t y0 = sy > ty ? sy : ty, y1 = sy + sh < ty + th ? sy + sh : ty + th;
        if (x1 <= x0 || y1 <= y0)
            continue;
        float us, vs;
        gr_d3d_set_texture(bm, tile, 0, &us, &vs);
        // Checked again because choosing the tile's texture can leave the batch closed.
        if (!Gr_d3d_batch.open)
            return;
        float du = w != sw ? 0.5f / static_cast<float>(tw) : 0.0f;
        float dv = h != sh ? 0.5f / static_cast<float>(th) : 0.0f;
        // Coordinates are relative to the tile, which is a texture of its own, while the target
        // edges below are relative to the source's corner.
        float ul = static_cast<float>(x0 - tx) * us / static_cast<float>(tw) + du;
        float ur = static_cast<float>(x1 - tx) * us / static_cast<float>(tw) - du;
        float vt = static_cast<float>(y0 - ty) * vs / static_cast<float>(th) + dv;
        float vb = static_cast<float>(y1 - ty) * vs / static_cast<float>(th) - dv;
        float left = static_cast<float>(x0 - sx) * scale_x, right = static_cast<float>(x1 - sx) * scale_x;
        float top = static_cast<float>(y0 - sy) * scale_y, bottom = static_cast<float>(y1 - sy) * scale_y;
        // A flipped tiled bitmap mirrors where its tiles go as well as what they show.
        if (flip_x) {
            std::swap(ul, ur);
            // Mirrored within the target width: with w = 100, a piece from 0 to 30 moves to 70 to
            // 100.
            float l = static_cast<float>(w) - right;
            right = static_cast<float>(w) - left;
            left = l;
        }
        if (flip_y) {
            std::swap(vt, vb);
            float t = static_cast<float>(h) - bottom;
            bottom = static_cast<float>(h) - top;
            top = t;
        }
        if (fx + left >= static_cast<float>(gr_screen.width) || fy + top >= static_cast<float>(gr_screen.height))
            continue;
        if (!make_room(4, 6))
            return;
        put_quad(fx + left, fy + top, fx + right, fy + bottom, color, ul, vt, ur, vb);
    }
}

void gr_d3d_line(const gr_vertex* a, const gr_vertex* b, gr_mode mode)
{
    if (!gr_d3d_device.device)
        return;
    gr_d3d_set_mode_textures(mode, -1, -1);
    // Queued triangles go out first, as a batch has a single primitive type. The flush at the end
    // likewise keeps later triangles out of the line batch.
    gr_d3d_flush();
    gr_d3d_begin_batch(D3DPT_LINELIST, 2);
    if (!Gr_d3d_batch.open || !Gr_d3d_batch.vertices || !Gr_d3d_batch.indices || !batch_fits(2, 2))
        return;
    uint32_t color = gr_d3d_2d_vertex_color();
    uint16_t base = static_cast<uint16_t>(Gr_d3d_batch.vertex_cursor);
    // sw is passed as the reciprocal w, and the depth is the same value scaled by the view's depth
    // factor.
    put_vertex(a->sx, a->sy, gr_view.depth_factor * a->sw, a->sw, color, 0.0f, 0.0f, 0.0f, 0.0f);
    put_vertex(b->sx, b->sy, gr_view.depth_factor * b->sw, b->sw, color, 0.0f, 0.0f, 0.0f, 0.0f);
    const uint16_t indices[2] = {base, static_cast<uint16_t>(base + 1)};
    put_indices(indices, 2);
    gr_d3d_flush();
}

// Draws the vertices as a fan around the first one, so they must be in outline order and form a
// convex shape to be filled correctly.
void gr_d3d_poly(int32_t count, gr_vertex** vertices, uint32_t flags, gr_mode mode)
{
    if (!gr_d3d_device.device || !vertices)
        return;
    if (count < 3 || count > GR_DYNAMIC_VERTICES)
        return;
    // A fan has count - 2 triangles with three indices each: 5 vertices need 9 indices.
    int32_t index_count = 3 * count - 6;
    if (index_count > GR_DYNAMIC_INDICES)
        return;
    gr_d3d_set_mode_textures(mode, gr_screen.current_bitmap[0], -1);
    if (!Gr_d3d_batch.open)
        return;
    if (!batch_fits(count, index_count)) {
        gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
        if (Gr_d3d_batch.open && !batch_fits(count, index_count)) {
            // A fresh batch not at the start of the buffer may still be too small.
            gr_d3d_flush();
            // The cursors are rewound only once the batch is closed; moving them under an open
            // batch would separate its indices from its vertices.
            if (!Gr_d3d_batch.open) {
                Gr_d3d_batch.vertex_cursor = 0;
                Gr_d3d_batch.index_cursor = 0;
                gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
            }
        }
        if (!Gr_d3d_batch.open)
            return;
    }
    if (!Gr_d3d_batch.vertices || !Gr_d3d_batch.indices || !batch_fits(count, index_count))
        return;
    float us = 1.0f, vs = 1.0f;
    // The scale applies to the first coordinate set; u2 and v2 are passed through as given.
    if (flags & GR_POLY_TEXTURED)
        gr_d3d_stage_uv_scale(0, &us, &vs);
    const color& c = gr_screen.current_color;
    uint16_t base = static_cast<uint16_t>(Gr_d3d_batch.vertex_cursor);
    for (int32_t i = 0; i < count; ++i) {
        const gr_vertex* v = vertices[i];
        uint32_t a = 255;
        if (gr_mode_uses_alpha)
            a = (flags & GR_POLY_VERTEX_ALPHA) ? v->a : c.a;
        uint8_t r = 255, g = 255, b = 255;
        if (gr_mode_uses_color) {
            if (flags & GR_POLY_VERTEX_COLOR) {
                // Colours from the vertices go through the gamma table here, whereas the current
                // colour is used as stored.
                r = static_cast<uint8_t>(Gr_gamma_table[v->r]);
                g = static_cast<uint8_t>(Gr_gamma_table[v->g]);
                b = static_cast<uint8_t>(Gr_gamma_table[v->b]);
            } else {
                r = c.r;
                g = c.g;
                b = c.b;
            }
        }
        gr_tint_color(&r, &g, &b);
        float u = v->u, tv = v->v;
        if (flags & GR_POLY_TEXTURED) {
            u *= us;
            tv *= vs;
        }
        put_vertex(v->sx, v->sy, gr_view.depth_factor * v->sw, 1.0f * v->sw, pack(a, r, g, b), u, tv, v->u2, v->v2);
    }
    // For five vertices this emits 0-1-2, 0-2-3 and 0-3-4, offset by base.
    for (int32_t i = 0; i + 2 < count; ++i) {
        const uint16_t tri[3] = {base, static_cast<uint16_t>(base + i + 1), static_cast<uint16_t>(base + i + 2)};
        put_indices(tri, 3);
    }
}
