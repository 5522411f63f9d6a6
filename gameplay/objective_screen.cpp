// The objectives on the HUD: the notice prompt, the framed objectives screen and its frame.
#include "gameplay/objective.h"

#include <cstdio>

#include "audio_input/bindings.h"
#include "core/localize.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/hud.h"
#include "interface/hud/hud_local.h"
#include "player_weapons/player.h"

namespace {

// Draws two things at the same HUD position: the short notice prompt and the framed objectives
// screen. Both get a factor from 0 to 1 out of running timers and turn it into alpha, so fading
// needs no state of its own here. For the screen, the update function works out the factor, the
// layout function chooses the entries and measures them, and the drawing function then paints
// frame, panel and lines from that result. Layout and drawing must use the same font and wrap
// widths, or the text would not match the frame.
constexpr int32_t SCREEN_WIDE = 288;
// Sizes the arrays of both callers of split and is also the limit passed to gr_split_string, so
// the two must change together.
constexpr int32_t WRAP_LINES = 12;
constexpr int32_t OBJECTIVES_POSITION = 53;

struct objective_bitmaps {
    int32_t star_open, dot_open, star, dot;
};

// The static is filled on the first call, so the bitmaps load at the first draw and not during
// program start.
const objective_bitmaps& bitmaps() {
    static const objective_bitmaps b = {bm_load("objectives_star_o.tga"), bm_load("objectives_dot_o.tga"),
                                        bm_load("objectives_star.tga"), bm_load("objectives_dot.tga")};
    return b;
}

const char* no_objectives() { return lang_text_or(739, "No Objectives"); }

// Takes one half of a list per call: with unfinished true, the entries that have not succeeded,
// failed ones included; with false, the succeeded ones. There is no bound check, so out->entries
// needs room for all the lists together.
void add_entries(objective_screen_layout* out, int32_t list, bool unfinished) {
    const objective_list& l = Objective_lists[list];
    for (int32_t i = 0; i < l.count; ++i) {
        level_objective* o = l.entries[i];
        const bool done = o->state == OBJECTIVE_SUCCEEDED;
        if (done != unfinished) out->entries[out->entry_count++] = o;
    }
}

// Text starts at x 36 and the right frame tile takes 16, which leaves 288 - 36 - 16 = 236 for a
// normal entry; a bonus entry gets 238.
int32_t wrap_width(const level_objective* o) { return SCREEN_WIDE - (o->list_kind == OBJECTIVE_BONUS ? 50 : 52); }

int32_t split(const level_objective* o, int32_t font, int32_t* lengths, const char** starts) {
    return gr_split_string(lengths, starts, o->text, wrap_width(o), WRAP_LINES, ' ', font, false);
}

void draw_screen(float factor, int32_t font) {
    objective_screen_layout layout;
    objective_layout_screen(&layout, font);
    const int32_t th = hud_text_height(font);
    int32_t x = 0, y = 0;
    hud_layout_position(OBJECTIVES_POSITION, &x, &y);
    int32_t cx, cy, cw, ch;
    gr_get_clip(&cx, &cy, &cw, &ch);
    // The old clip was read just before and is put back at the end. The frame, panel and text
    // below are placed from the corner of this new clip.
    gr_set_clip(x, y, layout.width, layout.height, true);
    // The layout size includes the border tiles, while the frame wants inner tiles only: a width
    // of 288 gives 288 / 16 - 2 = 16 columns.
    objective_draw_frame(layout.width / 16 - 2, layout.height / 16 - 2, static_cast<int32_t>(factor * 255.0f));
    gr_set_color(0, 0, 0, static_cast<int32_t>(Hud_tint.a * factor));
    hud_rect(16, 16, layout.width - 32, layout.height - 32);
    const objective_bitmaps& bm = bitmaps();
    if (layout.entry_count == 0) {
        gr_set_color(255, 255, 255, static_cast<int32_t>(255 * factor));
        const int32_t w = hud_text_width(no_objectives(), font);
        hud_string(layout.width / 2 - w / 2, 16, no_objectives(), font);
    }
    int32_t line_y = 16;
    for (int32_t n = 0; n < layout.entry_count; ++n) {
        const level_objective* o = layout.entries[n];
        const bool bonus = o->list_kind == OBJECTIVE_BONUS;
        // Stays -1 for a failed objective, which is shown by red text without an icon.
        int32_t icon = -1;
        if (o->state == OBJECTIVE_SUCCEEDED) {
            gr_set_color(50, 200, 0, static_cast<int32_t>(200 * factor));
            icon = bonus ? bm.dot : bm.star;
        } else if (o->state == OBJECTIVE_FAILED) {
            gr_set_color(255, 0, 0, static_cast<int32_t>(150 * factor));
        } else {
            gr_set_color(255, 255, 255, static_cast<int32_t>(255 * factor));
            icon = bonus ? bm.dot_open : bm.star_open;
        }
        if (icon >= 0) hud_bitmap(icon, 16, line_y);
        if (!layout.wrapped) {
            hud_string(36, line_y, o->text, font);
            line_y += th;
            continue;
        }
        int32_t lengths[WRAP_LINES];
        const char* starts[WRAP_LINES];
        // Splits with the same font and width as the layout did, so the number of lines agrees
        // with the height already reserved.
        const int32_t lines = split(o, font, lengths, starts);
        for (int32_t k = 0; k < lines; ++k) {
            char line[OBJECTIVE_TEXT_SIZE];
            // The starts point into the objective's text and have no terminator of their own, so
            // the length cuts out each line.
            std::snprintf(line, sizeof line, "%.*s", lengths[k], starts[k]);
            hud_string(36, line_y, line, font);
            line_y += th;
        }
    }
    gr_set_clip(cx, cy, cw, ch, false);
}

}  // namespace

// Lists 0 and 1 each put unfinished entries before succeeded ones, and a bonus objective appears
// only once it has succeeded. The widest text decides for the whole screen: one entry that is too
// long makes every entry wrap and fixes the width at SCREEN_WIDE.
void objective_layout_screen(objective_screen_layout* out, int32_t font) {
    out->entry_count = 0;
    add_entries(out, 0, true);
    add_entries(out, 0, false);
    add_entries(out, 1, true);
    add_entries(out, 1, false);
    add_entries(out, OBJECTIVE_BONUS, false);
    int32_t widest = out->entry_count == 0 ? hud_text_width(no_objectives(), font) : 0;
    for (int32_t n = 0; n < out->entry_count; ++n) {
        const int32_t w = hud_text_width(out->entries[n]->text, font);
        if (w > widest) widest = w;
    }
    out->wrapped = widest > SCREEN_WIDE - 32;
    int32_t lines = 0;
    for (int32_t n = 0; n < out->entry_count; ++n) {
        int32_t lengths[WRAP_LINES];
        const char* starts[WRAP_LINES];
        out->lines[n] = out->wrapped ? split(out->entries[n], font, lengths, starts) : 1;
        lines += out->lines[n];
    }
    if (out->entry_count == 0) lines = 1;
    // Adds 20 for the icon column, rounds up to whole 16-unit tiles and adds two border tiles. A
    // widest text of 100 gives 135 / 16 = 8, plus 2, times 16 = 160.
    out->width = out->wrapped ? SCREEN_WIDE : ((widest + 35) / 16 + 2) * 16;
    out->height = ((lines * hud_text_height(font) + 15) / 16 + 2) * 16;
}

void objective_draw_prompt(player* p) {
    // This call also moves the notice from one phase to the next, so the prompt has to be drawn
    // regularly for the notice to end.
    const float factor = objective_notice_factor(p);
    if (factor <= 0.0f) return;
    const int32_t font = hud_font(p);
    int32_t x = 0, y = 0;
    hud_layout_position(OBJECTIVES_POSITION, &x, &y);
    gr_set_color(150, 150, 150, static_cast<int32_t>(factor * 255.0f));
    const objective_bitmaps& bm = bitmaps();
    hud_bitmap(objective_notice_bonus() ? bm.dot_open : bm.star_open, x, y);
    hud_string(x + 20, y, objective_notice_text(), font);
    control_config* config = player_get_controls(p);
    const char* key = config != nullptr ? binding_key_name(config, CONTROL_OBJECTIVES, nullptr) : "";
    char line[96];
    // The localized text serves as the format, so entry 415 must hold exactly one %s. A null key
    // name becomes an empty string first.
    std::snprintf(line, sizeof line, lang_text_or(415, "Press %s to view"), key != nullptr ? key : "");
    hud_string(x + 20, y + hud_text_height(font), line, font);
}

// The held flag lasts for one call: it is cleared here and must be set again before the next. Each
// held call restarts a 200 ms timer, and once the holding stops that timer's remainder becomes the
// fade-out, after which the open flag is dropped.
void objective_update_screen(player* p) {
    if (p == nullptr) return;
    float factor;
    if (p->flags & PF_PLAYER_OBJECTIVES_HELD) {
        // With 150 ms left of the 200, the factor is 1 - 150 * 0.005 = 0.25.
        factor = timestamp_elapsed(p->objectives_time) ? 1.0f : 1.0f - timestamp_time_left(p->objectives_time) * 0.005f;
        p->flags &= ~PF_PLAYER_OBJECTIVES_HELD;
        timestamp_set(p->objectives_hold_time, 200);
    } else {
        if (timestamp_elapsed(p->objectives_hold_time)) {
            p->flags &= ~PF_PLAYER_OBJECTIVES_OPEN;
            return;
        }
        factor = timestamp_time_left(p->objectives_hold_time) * 0.005f;
    }
    draw_screen(factor, hud_font(p));
}

// Columns and rows count the tiles between the corners. One corner bitmap and two edge bitmaps
// make the whole frame, mirrored for the opposite sides.
void objective_draw_frame(int32_t columns, int32_t rows, int32_t alpha)
{
    static const int32_t corner = bm_load("objectives_corn.tga");
    static const int32_t top_bottom = bm_load("objectives_TB.tga");
    static const int32_t left_right = bm_load("objectives_LR.tga");
    // Clamps alpha first, then scales it by the HUD tint: a tint alpha of 128 with alpha 127 gives
    // 63.
    const int32_t a = Hud_tint.a * (alpha < 0 ? 0 : alpha > 255 ? 255 : alpha) / 255;
    gr_set_color(Hud_tint.r, Hud_tint.g, Hud_tint.b, a);
    const int32_t right = (columns + 1) * 16, bottom = (rows + 1) * 16;
    // Tiles are drawn at the bitmap's own size but placed 16 apart, so the frame closes without
    // gaps only with 16 by 16 bitmaps.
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
