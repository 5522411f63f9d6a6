// What the objectives control does to the objectives screen: open it, keep it while held.
#include "gameplay/objective.h"

#include "player_weapons/player.h"

void objective_show_screen(player* p)
{
    if (p == nullptr || (p->flags & PF_PLAYER_OBJECTIVES_OPEN)) return;
    p->flags |= PF_PLAYER_OBJECTIVES_OPEN;
    timestamp_set(p->objectives_time, 200);
}

void objective_hold_screen(player* p)
{
    if (p != nullptr) p->flags |= PF_PLAYER_OBJECTIVES_HELD;
}

#include "graphics/bitmap.h"
#include "graphics/gr_screen.h"
#include "interface/hud.h"

void objective_draw_frame(int32_t columns, int32_t rows, int32_t alpha)
{
    static const int32_t corner = bm_load("objectives_corn.tga");
    static const int32_t top_bottom = bm_load("objectives_TB.tga");
    static const int32_t left_right = bm_load("objectives_LR.tga");
    const int32_t a = Hud_tint.a * (alpha < 0 ? 0 : alpha > 255 ? 255 : alpha) / 255;
    gr_set_color(Hud_tint.r, Hud_tint.g, Hud_tint.b, a);
    const int32_t right = (columns + 1) * 16, bottom = (rows + 1) * 16;
    auto tile = [](int32_t bm, int32_t x, int32_t y, bool fx, bool fy) {
        int32_t w = 16, h = 16;
        bm_get_size(bm, &w, &h);
        gr_bitmap_ex(bm, x, y, w, h, 0, 0, w, h, fx, fy, GR_MODE_2D_BITMAP, true);
    };
    tile(corner, 0, 0, false, false);
    tile(corner, right, 0, true, false);
    tile(corner, 0, bottom, false, true);
    tile(corner, right, bottom, true, true);
    for (int32_t x = 16; x < right; x += 16) {
        tile(top_bottom, x, 0, false, false);
        tile(top_bottom, x, bottom, false, true);
    }
    for (int32_t y = 16; y < bottom; y += 16) {
        tile(left_right, 0, y, false, false);
        tile(left_right, right, y, true, false);
    }
}
