// The scope layer of the scoped rifles.
#include "weapons/scope.h"

#include "entities/entity.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_draw.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_vertex.h"
#include "multiplayer/multi.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/player.h"
#include "weapons/family.h"

// The two bits are independent: the press that zooms in leaves both set, and letting go of the
// control clears just the press bit.
uint32_t scope_flags(const gun_scope* s)
{
    return (s->zoomed ? GF_ZOOMED : 0u) | (s->press ? GF_SCOPE_PRESS : 0u);
}

bool scope_is_local(const entity* holder) { return holder != nullptr && holder == Local_player_entity; }

// Toggles the zoom once per press. The press latch stays set until scope_release_press, so calls
// made while the control is held return false and change nothing; true means this call toggled.
bool scope_press(gun_scope* s, fpgun* g, entity* holder)
{
    if (s->press) return false;
    if (s->zoomed) {
        // Zooming out goes through the gun's own call; zoomed is not cleared here, so that call
        // has to see to it.
        g->gun_leave_zoom();
        s->press = true;
        return true;
    }
    s->zoomed = true;
    g->instance_flags = (g->instance_flags & ~SCOPE_INSTANCE_NORMAL) | SCOPE_INSTANCE_ZOOMED;
    if (holder != nullptr && holder->owner != nullptr) player_night_vision_off(holder->owner);
    // Just the local player's zoom claims the screen texture, and holds_capture pairs each acquire
    // with one release in scope_leave.
    if (scope_is_local(holder) && !s->holds_capture) {
        gr_screen_texture_acquire(SCOPE_CAPTURE_OWNER);
        s->holds_capture = true;
    }
    s->press = true;
    return true;
}

void scope_release_press(gun_scope* s) { s->press = false; }

// Leaves the press latch alone, so a control still held cannot zoom straight back in. When not
// zoomed, it still sets the normal instance bit.
void scope_leave(gun_scope* s, fpgun* g)
{
    s->zoomed = false;
    g->instance_flags = (g->instance_flags & ~SCOPE_INSTANCE_ZOOMED) | SCOPE_INSTANCE_NORMAL;
    if (s->holds_capture) {
        gr_screen_texture_release(SCOPE_CAPTURE_OWNER);
        s->holds_capture = false;
    }
}

// Writes only while zoomed, so the caller must fill in the unzoomed value first.
void scope_adjust_fov(const gun_scope* s, float zoom_fov, float* fov)
{
    if (s->zoomed) *fov = zoom_fov;
}

void scope_scale_look_rates(const gun_scope* s, float factor, float* a, float* b)
{
    if (!s->zoomed) return;
    *a *= factor;
    *b *= factor;
}

float scope_wrap_pi(float a)
{
    constexpr float PI = 3.14159265f;
    while (a > PI) a -= 2.0f * PI;
    while (a < -PI) a += 2.0f * PI;
    return a;
}

// Slots already at 0 or above are kept, so a repeat call loads only the missing ones.
void scope_load_bitmaps(const char* const* names, int32_t* bitmaps, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (bitmaps[i] < 0) bitmaps[i] = bm_load(names[i]);
}

int32_t scope_view_count() { return family_multiplayer() ? multi_local_player_count() : 1; }

void scope_draw_blur(const entity* holder)
{
    if (!scope_is_local(holder) || scope_view_count() > 1 || !gr_d3d_motion_blur_ok) return;
    int32_t bm = -1;
    // The capture is tried only once a texture was obtained; if either fails, no blur is drawn.
    if (!gr_screen_texture_get(&bm, SCOPE_CAPTURE_OWNER) || !gr_screen_texture_capture(SCOPE_CAPTURE_OWNER)) return;
    const float w = static_cast<float>(gr_screen_width()), h = static_cast<float>(gr_screen_height());
    gr_set_bitmaps(bm, -1);
    gr_set_color(255, 255, 255, 96);
    // Each pass stretches the whole captured screen 4 pixels further past every edge, from 4 to
    // 40. The centre stays put while the edges drift outward, and the translucent layers add up to
    // a radial smear.
    for (int32_t i = 1; i <= 10; ++i) {
        const float grow = 4.0f * static_cast<float>(i);
        const float xs[4] = {-grow, w + grow, w + grow, -grow};
        const float ys[4] = {-grow, -grow, h + grow, h + grow};
        const float us[4] = {0, 1, 1, 0};
        const float vs[4] = {0, 0, 1, 1};
        gr_vertex v[4] = {};
        gr_vertex* list[4];
        for (int k = 0; k < 4; ++k) {
            v[k].sx = xs[k];
            v[k].sy = ys[k];
            v[k].sw = 1.0f;
            v[k].flags = GR_VERTEX_PROJECTED;
            v[k].u = us[k];
            v[k].v = vs[k];
            v[k].r = v[k].g = v[k].b = 255;
            v[k].a = 96;
            list[k] = &v[k];
        }
        gr_poly(4, list, GR_POLY_TEXTURED, GR_MODE_2D_TEX);
    }
}

// Returns half the drawn mask's width in pixels, or 0 when the bitmap is unusable and nothing was
// drawn.
int32_t scope_draw_mask(int32_t mask_bitmap, const scope_colour& margin, bool split_margins)
{
    int32_t mw = 0, mh = 0;
    bm_get_size(mask_bitmap, &mw, &mh);
    if (mask_bitmap < 0 || mh <= 0) return 0;
    const int32_t cx = gr_clip_width() / 2, cy = gr_clip_height() / 2;
    const int32_t qh = cy;
    // Keeps the bitmap's proportions at half the clip height: a 640x480 clip with a square mask
    // gives qh 240 and qw 240, leaving margins of 80 on each side.
    const int32_t qw = static_cast<int32_t>(static_cast<float>(qh) * static_cast<float>(mw) / static_cast<float>(mh));
    gr_set_color(255, 255, 255, 255);
    // The bitmap holds the top left quarter; the other three are the same image mirrored across
    // the centre lines.
    gr_bitmap_ex(mask_bitmap, cx - qw, 0, qw, qh, 0, 0, mw, mh, false, false, GR_MODE_2D_BITMAP, false);
    gr_bitmap_ex(mask_bitmap, cx - qw, cy, qw, qh, 0, 0, mw, mh, false, true, GR_MODE_2D_BITMAP, false);
    gr_bitmap_ex(mask_bitmap, cx, 0, qw, qh, 0, 0, mw, mh, true, false, GR_MODE_2D_BITMAP, false);
    gr_bitmap_ex(mask_bitmap, cx, cy, qw, qh, 0, 0, mw, mh, true, true, GR_MODE_2D_BITMAP, false);
    if (cx - qw >= 1 || (split_margins && scope_view_count() > 1)) {
        gr_set_color(margin.r, margin.g, margin.b, margin.a);
        gr_rect(0, 0, cx - qw, 2 * qh, GR_MODE_2D_FLAT, false);
        gr_rect(cx + qw, 0, cx - qw, 2 * qh, GR_MODE_2D_FLAT, false);
    }
    return qw;
}
