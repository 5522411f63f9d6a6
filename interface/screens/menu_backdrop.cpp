// The shared front-end backdrop: two cross-fading, panning layers between letterbox bars.
#include "interface/screens/menu_backdrop.h"

#include "core/random.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/gr_screen.h"
#include "interface/screens/front_end_levels.h"
#include "interface/ui/menu_widgets.h"

#include <algorithm>

// Keeps two picture layers panning and cross-fading behind black bars, all in one file-level
// state. Loading fills the layers' lists and picks a starting picture for each. Each draw then
// ages the pan and fade clocks by the frame time, turns them into pixel positions and alphas
// through the layout function, and paints the horizontal layer, the vertical layer and the bars.
// When a cycle ends, the layer that is invisible at that moment gets its new picture, so the swap
// is not seen.
menu_backdrop_state Menu_backdrop;

namespace {

// A new picture for a layer that has just faded out: another one than before unless the list
// holds a single picture.
void restart_layer(menu_backdrop_layer* layer)
{
    layer->pan_ms = MENU_BACKDROP_PAN_MS;
    layer->reversed = menu_coin_flip();
    if (layer->count <= 0) return;
    if (layer->count == 1) {
        layer->current = 0;
        return;
    }
    // The loop ends only because count is at least 2 here; the single-picture case has already
    // returned.
    int32_t next = layer->current;
    while (next == layer->current) next = zq2::rand() % layer->count;
    layer->current = next;
}

float progress(const menu_backdrop_layer& layer)
{
    // A restarted layer is visible for 6000 ms fading in, 3000 at rest and 6000 fading out. These
    // 15000 ms fit in the 15500 ms pan, so progress leaves 0..1 only while alpha is 0.
    const float p = layer.pan_ms / MENU_BACKDROP_PAN_MS;
    return layer.reversed ? 1 - p : p;
}

int32_t picture(const menu_backdrop_layer& layer)
{
    return layer.count > 0 && layer.current >= 0 && layer.current < layer.count ? layer.bitmaps[layer.current] : -1;
}

} // namespace

menu_backdrop_geometry menu_backdrop_layout(int32_t screen_w, int32_t screen_h, int32_t h_pic_w, int32_t v_pic_h,
                                            float amount)
{
    const menu_backdrop_state& s = Menu_backdrop;
    const float W = static_cast<float>(screen_w), H = static_cast<float>(screen_h);
    const float to_screen = H / 448.0f;
    const float ph = progress(s.horizontal), pv = progress(s.vertical);
    const float t = std::max(s.fade_ms / MENU_BACKDROP_FADE_MS, 0.0f);
    // F is the horizontal layer's share. The flag flips as t jumps from 0 back to 1, so F keeps
    // its value across the flip and the fade has no step.
    const float F = s.horizontal_on_top ? 1 - t : t;
    menu_backdrop_geometry g{};
    // On a 512-pixel-wide screen a 512-pixel picture is drawn 1024 wide, and its left edge moves
    // from 0 to -512.
    g.h_x = -static_cast<int32_t>((2.0f * h_pic_w - 512.0f) * ph + W / 1024.0f);
    g.h_y = static_cast<int32_t>(70 * to_screen);
    g.h_w = static_cast<int32_t>(2.0f * h_pic_w * W / 512.0f);
    g.h_h = static_cast<int32_t>((448 - 140) * to_screen);
    // The source window is 224 rows high: a 512-row picture starts at row 0 and ends at row 288,
    // where 288 + 224 reaches its last row.
    g.v_src_y = static_cast<int32_t>(((2.0f * v_pic_h - 448.0f) * pv + 0.5f) / 2.0f);
    g.v_src_h = 224;
    g.h_alpha = static_cast<int32_t>(255 * F);
    g.v_alpha = static_cast<int32_t>(255 * (1 - F));
    const float b = static_cast<float>(static_cast<int32_t>(70 * to_screen));
    // On a 448-pixel-high screen the bars are 70 at amount 0, 147 at 0.5 and 224 at 1, where they
    // meet in the middle.
    g.bar_h = static_cast<int32_t>(b + (H / 2 - b) * amount);
    return g;
}

void menu_draw_backdrop(float amount)
{
    menu_backdrop_state& s = Menu_backdrop;
    if (amount == -1.0f) amount = s.close;
    // Every call ages the clocks by a whole frame, so a second call in the same frame doubles the
    // speed.
    const float step = Frametime * 1000.0f;
    s.horizontal.pan_ms -= step;
    s.vertical.pan_ms -= step;
    s.fade_ms -= step;
    if (s.fade_ms <= -MENU_BACKDROP_REST_MS) {
        s.fade_ms = MENU_BACKDROP_FADE_MS;
        restart_layer(s.horizontal_on_top ? &s.vertical : &s.horizontal);
        s.horizontal_on_top = !s.horizontal_on_top;
    }

    const int32_t sw = gr_screen_width(), sh = gr_screen_height();
    const int32_t hb = picture(s.horizontal), vb = picture(s.vertical);
    int32_t hw = 0, hh = 0, vw = 0, vh = 0;
    if (hb >= 0) bm_get_size(hb, &hw, &hh);
    if (vb >= 0) bm_get_size(vb, &vw, &vh);
    const menu_backdrop_geometry g = menu_backdrop_layout(sw, sh, hw, vh, amount);
    // An empty list leaves its layer undrawn, so the screen stays black there.
    if (hb >= 0 && hw > 0 && hh > 0) {
        gr_set_color(128, 128, 128, g.h_alpha);
        gr_bitmap_ex(hb, g.h_x, g.h_y, g.h_w, g.h_h, 0, 0, hw, hh, false, false, GR_MODE_2D_BITMAP, false);
    }
    if (vb >= 0 && vw > 0 && vh > 0) {
        gr_set_color(128, 128, 128, g.v_alpha);
        gr_bitmap_ex(vb, 0, 0, sw, sh, 0, g.v_src_y, vw, g.v_src_h, false, false, GR_MODE_2D_BITMAP, false);
    }
    // The bars go last because the vertical layer fills the whole screen and has to be covered at
    // its edges.
    gr_set_color(0, 0, 0, 255);
    gr_rect(0, 0, sw, g.bar_h, GR_MODE_2D_FLAT, false);
    gr_rect(0, sh - g.bar_h, sw, g.bar_h, GR_MODE_2D_FLAT, false);
}

void menu_set_backdrop_close(float amount) { Menu_backdrop.close = amount; }

void menu_main_load_backdrops()
{
    menu_backdrop_state& s = Menu_backdrop;
    s.horizontal.count = s.vertical.count = 0;
    s.horizontal.current = s.vertical.current = -1;
    const int32_t n = front_end_image_count();
    for (int32_t i = 0; i < n; ++i) {
        const front_end_image* image = front_end_image_get(i);
        if (!image || !front_end_image_unlocked(i, 0)) continue;
        menu_backdrop_layer& layer = image->kind == 1 ? s.horizontal : s.vertical;
        // A full layer skips the picture but the loop goes on, since the other layer may still
        // have room.
        if (layer.count >= MENU_BACKDROP_MAX) continue;
        const int32_t bm = bm_load(image->file_name);
        if (bm < 0) continue;
        layer.bitmaps[layer.count++] = bm;
    }
    for (menu_backdrop_layer* layer : {&s.horizontal, &s.vertical})
        if (layer->count > 0) layer->current = zq2::rand() % layer->count;
}
