// The widget layer of the front end: resources, the fade, shadowed drawing, frames and bars,
// mouse dispatch over a screen's controls.
#include "interface/ui/menu_widgets.h"

#include "audio_input/joystick.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "audio_input/music.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "core/toc.h"
#include "core/random.h"
#include "core/timer.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "models/animation.h"
#include "interface/front_end.h"
#include "interface/levels_table.h"
#include "interface/menu_screens.h"
#include "interface/popup.h"
#include "interface/ui/menu_colors.h"
#include "interface/value_field.h"
#include "objects/item.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Drawing, sound, fade and mouse helpers that menu screens build on. One shared fade value scales
// colours set through menu_set_faded_color and menu_set_faded_rgba; menu_fade_step moves it, so it
// is meant to run once a frame while a fade is active. Text and bitmaps go through shadowed
// routines that draw a black copy first and then put back the colour the caller had set.
// ui_dispatch_mouse turns pointer state into press, drag and release calls, keeping the captured
// control's index between frames. menu_load_frontend and menu_unload_frontend pair up around the
// resources.
const char* const Menu_bitmap_names[MENU_BM_COUNT] = {
    "slider_bg.tga",        "slider_control.tga", "opt_titlebar1.tga", "opt_titlebar2.tga",
    "opt_blackcorner.tga",  "opt_blacktop.tga",   "opt_stripscorner.tga", "opt_stripstop.tga",
    "star_32_w.tga",        "star_32_o.tga",      "Star_32_Check.tga", "star_32_o2.tga",
    "star_16.tga",          "main_text_bg.tga",   "starrow_16.tga",    "starrow_32.tga",
};
int32_t Menu_bitmaps[MENU_BM_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

const char* const Menu_sound_names[MENU_SND_COUNT] = {
    "Menu Select",  "Menu Back",    "Menu Scroll Up",  "Menu Scroll Down",
    "Negative Beep", "SMenu Select", "SMenu Scroll Up", "SMenu Scroll Down",
};
// Parallel to Menu_sound_names; a negative handle makes menu_play_sound stay silent.
int32_t Menu_sounds[MENU_SND_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1};
// Counts requests per sound, including those for which no sound was loaded.
int32_t Menu_sound_requests[MENU_SND_COUNT];

const char* Menu_weapon_names[MENU_WEAPON_NAMES];
// One-shot: menu_draw_focus_frame clears it after leaving out a single glow, so it must be set
// again before each frame that should have none.
uint8_t Menu_suppress_glow;

namespace {

struct fade_state {
    float alpha = 1;
    bool fading_in = false, fading_out = false;
    float length = 0;
};
// The initial state is fully visible with no fade running, so colours pass through unscaled until
// a fade starts.
fade_state Fade;
int32_t Shadow_dx = 1, Shadow_dy = 1;
// Strength of the focus glow, rewritten by menu_draw_focus_frame after each glow it draws, for use
// by the next one.
int32_t Glow = 255;
float Idle_seconds;

// Mouse capture of ui_dispatch_mouse.
int32_t Captured = -1;
// Far outside any screen, so the first dispatch counts as a mouse move.
int32_t Last_mouse_x = -100000, Last_mouse_y = -100000;

int32_t text_width(const char* text, int32_t font) { return menu_text_width(text, font); }
int32_t text_height(const char* text, int32_t font) { return menu_text_height(text, font); }

void fill(int32_t x, int32_t y, int32_t w, int32_t h) { gr_rect(x, y, w, h, GR_MODE_2D_FLAT, true); }

const char* localized(int32_t id, const char* fallback) { return menu_text(id, fallback); }

} // namespace

// Falls back when the id is negative, beyond the loaded string count, or has an empty slot. The
// result is null only if the fallback is null too, so callers that pass null must check it.
const char* menu_text(int32_t id, const char* fallback)
{
    if (id >= 0 && lang_string_count() > id) {
        const char* const* slot = lang_xstr(fallback ? fallback : "", id);
        if (slot && *slot) return *slot;
    }
    return fallback;
}

void menu_fit_text(char* text, int32_t size, int32_t width, int32_t font)
{
    if (!text || size < 4 || menu_text_width(text, font) <= width) return;
    int32_t len = static_cast<int32_t>(std::strlen(text));
    // The dots and their terminator take four bytes, so the cut has to start early enough to leave
    // room. With size 16 and 15 characters, len starts at 12, the first pass cuts at 11 and writes
    // bytes 11 to 14.
    if (len > size - 4) len = size - 4;
    // Each pass drops one more character and measures again with the dots included, overwriting
    // the previous dots. It ends when the text fits or only the dots are left, which may still be
    // wider than the limit.
    do {
        --len;
        std::memcpy(text + len, "...", 4);
    } while (len > 0 && menu_text_width(text, font) > width);
}

int32_t menu_text_width(const char* text, int32_t font)
{
    int32_t w = 0, h = 0;
    gr_get_string_size(&w, &h, text ? text : "", -1, font);
    return w;
}

int32_t menu_text_height(const char* text, int32_t font)
{
    int32_t w = 0, h = 0;
    gr_get_string_size(&w, &h, text ? text : "", -1, font);
    return h;
}

void menu_play_sound(int32_t which)
{
    if (which < 0 || which >= MENU_SND_COUNT) return;
    ++Menu_sound_requests[which];
    if (Menu_sounds[which] >= 0) foley_play(Menu_sounds[which]);
}

// Entries start as string 149 on the first call only. Later calls overwrite just the weapons that
// have a name to give, so the others keep what they had.
void menu_build_weapon_names()
{
    static bool first = true;
    if (first) {
        for (const char*& name : Menu_weapon_names) name = localized(149, "");
        first = false;
    }
    for (int32_t j = 0; j < MENU_WEAPON_NAMES; ++j)
        for (int32_t t = 0; t < Item_type_count && t < ITEM_MAX_TYPES; ++t)
            if (Item_types[t].weapon_type == j) {
                if (Item_types[t].hud_name && *Item_types[t].hud_name)
                    Menu_weapon_names[j] = *Item_types[t].hud_name;
                // The first item type of a weapon decides, even if it has no HUD name; later types
                // with the same weapon are not tried.
                break;
            }
}

void menu_load_bitmaps()
{
    for (int32_t i = 0; i < MENU_BM_COUNT; ++i) Menu_bitmaps[i] = bm_load(Menu_bitmap_names[i]);
    for (int32_t i = 0; i < MENU_SND_COUNT; ++i) Menu_sounds[i] = foley_find(Menu_sound_names[i]);
    menu_build_weapon_names();
}

void menu_play_music() { music_play(Game_table.main_menu_music, false); }
void menu_stop_music() { snd_stream_stop(); }
void menu_fade_out_music(int32_t ms) { music_fade_out(ms); }

// Drops any fade in progress and returns to full visibility, then sets the repeat times for each
// controller index from CTRL_KEYBOARD up to the joystick count.
void menu_reset_input()
{
    Fade = fade_state{};
    for (int32_t c = CTRL_KEYBOARD; c < joy_count(); ++c) {
        ctrl_set_axis_repeat(c, 175);
        for (int32_t button = 8; button <= 11; ++button) ctrl_set_button_repeat(c, button, 300);
    }
}

void menu_start_fade_in(int32_t ms)
{
    Fade.fading_in = true;
    Fade.fading_out = false;
    Fade.alpha = 0;
    Fade.length = ms * 0.001f;
}

void menu_start_fade_out(int32_t ms)
{
    // A fade-in that is cut short fades out from its present alpha, avoiding a jump to full
    // brightness: from 0.4, a 500 ms fade-out ends after 200 ms. In any other state alpha restarts
    // at 1, so calling this every frame would keep the fade from ending.
    if (!Fade.fading_in) Fade.alpha = 1;
    Fade.fading_in = false;
    Fade.fading_out = true;
    Fade.length = ms * 0.001f;
}

// Advances by the share of the length that this frame took: 0.05 s of a 500 ms fade moves alpha by
// 0.1. Returns true when no fade is running, which includes the case where none was started.
bool menu_fade_step()
{
    // A zero length ends the fade at once rather than dividing by it.
    const float step = Fade.length > 0 ? Frametime / Fade.length : 2.0f;
    if (Fade.fading_out) {
        Fade.alpha -= step;
        if (Fade.alpha <= 0) {
            Fade.alpha = 0;
            Fade.fading_out = false;
        }
    }
    if (Fade.fading_in) {
        Fade.alpha += step;
        if (Fade.alpha >= 1) {
            Fade.alpha = 1;
            Fade.fading_in = false;
        }
    }
    return !Fade.fading_in && !Fade.fading_out;
}

float menu_fade_alpha() { return Fade.alpha; }
int32_t menu_fade_alpha_byte() { return static_cast<int32_t>(Fade.alpha * 255); }
void menu_set_fade_alpha(float alpha) { Fade.alpha = alpha; }

void menu_set_faded_color(const color& c) { menu_set_faded_rgba(c.r, c.g, c.b, c.a); }
void menu_set_faded_rgba(int32_t r, int32_t g, int32_t b, int32_t a)
{
    gr_set_color(r, g, b, static_cast<int32_t>(a * Fade.alpha));
}

// t must lie in 0 to 1: 0 gives a, 1 gives b. All channels are computed before the write, so out
// may be one of the inputs.
void color_blend(color* out, const color& a, const color& b, float t)
{
    auto mix = [t](uint8_t x, uint8_t y) {
        // Each product is truncated on its own, so the sum can fall one short: 255 with 255 at t
        // 0.5 gives 127 + 127 = 254.
        return static_cast<uint8_t>(static_cast<uint8_t>(x * (1 - t)) + static_cast<uint8_t>(y * t));
    };
    *out = {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

void menu_shadow_for_font(int32_t font, int32_t* dx, int32_t* dy)
{
    *dx = Shadow_dx;
    *dy = Shadow_dy;
    // Title fonts get deeper shadows only while the offset is the default 1, 1; an offset set
    // through menu_set_shadow applies to every font. The font >= 0 tests keep the default font,
    // passed as -1, from matching a title font id that is negative.
    if (Shadow_dx == 1 && Shadow_dy == 1) {
        if (font >= 0 && font == Gr_font_title) *dx = *dy = 2;
        else if (font >= 0 && font == Gr_font_bigtitle) *dx = *dy = 3;
    }
}

void menu_draw_text(int32_t x, int32_t y, const char* text, int32_t font, gr_mode mode)
{
    const color saved = gr_screen.current_color;
    int32_t dx, dy;
    menu_shadow_for_font(font, &dx, &dy);
    // The shadow takes the text's alpha so that both fade together.
    gr_set_color(0, 0, 0, saved.a);
    gr_string(x + dx, y + dy, text, font, mode, true);
    gr_set_color_rec(&saved);
    gr_string(x, y, text, font, mode, true);
}

void menu_draw_bitmap_ex_shadowed(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                                  int32_t sw, int32_t sh, bool flip_x, bool flip_y, gr_mode mode)
{
    const color saved = gr_screen.current_color;
    gr_set_color(0, 0, 0, saved.a);
    gr_bitmap_ex(bm, x + Shadow_dx, y + Shadow_dy, w, h, sx, sy, sw, sh, flip_x, flip_y, mode, true);
    gr_set_color_rec(&saved);
    gr_bitmap_ex(bm, x, y, w, h, sx, sy, sw, sh, flip_x, flip_y, mode, true);
}

void menu_draw_bitmap_fitted(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, const color& tint)
{
    if (bm < 0) return;
    int32_t bw = 0, bh = 0;
    bm_get_size(bm, &bw, &bh);
    if (bw <= 0 || bh <= 0) return;
    // The shadowed draw restores only the tint set here, so the caller's own colour has to be
    // saved separately.
    const color saved = gr_screen.current_color;
    menu_set_faded_color(tint);
    menu_draw_bitmap_ex_shadowed(bm, x, y, w, h, 0, 0, bw, bh, false, false, GR_MODE_2D_BITMAP);
    gr_set_color_rec(&saved);
}

void menu_draw_bitmap_shadowed(int32_t bm, int32_t x, int32_t y)
{
    int32_t w = 0, h = 0;
    bm_get_size(bm, &w, &h);
    menu_draw_bitmap_ex_shadowed(bm, x, y, w, h, 0, 0, w, h, false, false, GR_MODE_2D_BITMAP);
}

// The offset stays in force for all later shadowed drawing until menu_reset_shadow is called.
void menu_set_shadow(int32_t dx, int32_t dy)
{
    Shadow_dx = dx;
    Shadow_dy = dy;
}
void menu_reset_shadow() { menu_set_shadow(1, 1); }

void menu_draw_title(int32_t x, int32_t y, const char* text, int32_t font, float alpha, bool with_star)
{
    auto set = [alpha](const color& c) {
        // An alpha of exactly -1 means follow the current fade; other values scale the colour's
        // own alpha directly.
        if (alpha == -1.0f) menu_set_faded_color(c);
        else gr_set_color(c.r, c.g, c.b, static_cast<int32_t>(c.a * alpha));
    };
    const int32_t w = text_width(text, font), h = text_height(text, font);
    set(Text_selected_lines_color);
    fill(x, y - 6, w, 3);
    fill(x, y + h - 3, w, 3);
    if (with_star) {
        int32_t sw = 0, sh = 0;
        bm_get_size(Menu_bitmaps[MENU_BM_STAR_32_W], &sw, &sh);
        set(Star_bitmap_color);
        menu_draw_bitmap_shadowed(Menu_bitmaps[MENU_BM_STAR_32_W], x - sw - 6, y - 6);
    }
    set(Text_title_color);
    menu_draw_text(x, y, text, font, GR_MODE_2D_BITMAP);
}

void menu_button_bar(bool right_side, int32_t x, int32_t gap, int32_t count, const char* const* labels,
                     const char* const* values)
{
    // Only two rows have a place on screen, 65 and 45 units above the bottom edge.
    count = count < 0 ? 0 : count > 2 ? 2 : count;
    int32_t widest_label = 0, widest_value = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t lw = labels && labels[i] ? text_width(labels[i], -1) : 0;
        const int32_t vw = values && values[i] ? text_width(values[i], -1) : 0;
        widest_label = lw > widest_label ? lw : widest_label;
        widest_value = vw > widest_value ? vw : widest_value;
    }
    // Labels end at this column and values start at it, so rows line up whatever their widths. On
    // the left, x 20, widest label 80 and gap 10 put it at 110, and that label spans 30 to 110. On
    // the right it is placed so that the widest value ends at the screen width + gap - x.
    const int32_t column = right_side ? gr_virtual_width() + gap - widest_value - x : x + widest_label + gap;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t y = gr_virtual_height() - (i == 0 ? 65 : 45);
        gr_set_color_rec(&Text_selected_color);
        if (labels && labels[i])
            menu_draw_text(column - text_width(labels[i], -1), y, labels[i], -1, GR_MODE_2D_BITMAP);
        gr_set_color_rec(&Text_selected_color);
        if (values && values[i]) menu_draw_text(column, y, values[i], -1, GR_MODE_2D_BITMAP);
    }
}

void menu_draw_box(int32_t x, int32_t y, int32_t w, int32_t h, const color& fill_color, const color& border)
{
    gr_set_color_rec(&fill_color);
    fill(x, y, w, h);
    gr_set_color_rec(&border);
    fill(x, y, w, 1);
    fill(x, y + h - 1, w, 1);
    fill(x, y, 1, h);
    fill(x + w - 1, y, 1, h);
}

void menu_draw_progress_bar(int32_t x, int32_t y, int32_t w, int32_t h, float value, float max)
{
    gr_set_color_rec(&Text_message_color_b);
    fill(x, y, w, h);
    if (max <= 0) return;
    // The bar fills the inside of a one-unit margin: value 50 of 100 in a width of 102 gives 50.
    // The result is not capped, so value must not exceed max.
    const int32_t fw = static_cast<int32_t>(value / max * (w - 2));
    if (fw <= 0) return;
    gr_set_color_rec(&Text_selected_lines_color);
    fill(x + 1, y + 1, fw, h - 2);
}

// t is the share of the way still to go: 1 draws rect, and 0.25 with x going from 100 to 200 draws
// at 175. Exactly 0 skips the blend and draws rect itself, so a caller at rest passes the final
// position as rect.
void menu_draw_anim_rect(const menu_rect& rect, const menu_rect& target, const color& c, float t)
{
    menu_rect r = rect;
    if (t != 0) {
        const float k = 1 - t;
        r.x = static_cast<int32_t>(rect.x + (target.x - rect.x) * k);
        r.y = static_cast<int32_t>(rect.y + (target.y - rect.y) * k);
        r.w = static_cast<int32_t>(rect.w + (target.w - rect.w) * k);
        r.h = static_cast<int32_t>(rect.h + (target.h - rect.h) * k);
    }
    gr_set_color_rec(&c);
    fill(r.x, r.y, r.w, r.h);
    gr_set_color_rec(&Text_selected_lines_color);
    fill(r.x, r.y, r.w, 3);
    fill(r.x, r.y + r.h - 3, r.w, 3);
}

// A negative alpha means use the current fade.
void menu_draw_red_bar(int32_t x, int32_t y, int32_t w, float alpha)
{
    static const uint8_t bands[5][3] = {{134, 88, 88}, {95, 34, 34}, {70, 0, 0}, {60, 0, 0}, {39, 0, 0}};
    const float a = alpha < 0 ? Fade.alpha : alpha;
    // 18 pixels in five bands: four of 4 and a last of 2.
    for (int32_t i = 0; i < 5; ++i) {
        gr_set_color(bands[i][0], bands[i][1], bands[i][2], static_cast<int32_t>(255 * a));
        fill(x, y + i * 4, w, i < 4 ? 4 : 2);
    }
}

int32_t menu_focus_glow() { return Glow; }

// The frame lies outside the given rectangle, t thick, in the caller's current colour. The orange
// glow over the whole area is left out while suppressed, under a popup, on the controller-lost
// screen or when the frame starts left of the screen; the frame itself is still drawn.
void menu_draw_focus_frame(int32_t x, int32_t y, int32_t w, int32_t h, int32_t t)
{
    const int32_t ox = x - t, oy = y - t, ow = w + 2 * t, oh = h + 2 * t;
    fill(ox, oy, ow, t);
    fill(ox, y + h, ow, t);
    fill(ox, y, t, h);
    fill(x + w, y, t, h);
    if (Menu_suppress_glow) {
        Menu_suppress_glow = 0;
        return;
    }
    if (popup_query(99) || gamestate_current() == GS_CONTROLLER_LOST || ox < 0) return;
    const color saved = gr_screen.current_color;
    gr_set_color(250, 150, 50, Glow / 5);
    fill(ox, oy, ow, oh);
    gr_set_color_rec(&saved);
    // A triangle wave with a two-second period: 250 at 0 ms, 0 at 1000 ms, 250 again at 2000 ms.
    // Divided by 5 above, it gives a glow alpha from 0 to 50.
    Glow = std::abs(timer_get(1000) % 2000 - 1000) / 4;
}

void menu_unlock_text(int32_t level, int32_t difficulty, int32_t objective, int32_t x)
{
    gr_set_color_rec(&Text_message_color_w);
    const int32_t right = gr_virtual_width() + x - 18;
    auto right_aligned = [right](int32_t y, const char* text) {
        menu_draw_text(right - text_width(text, -1), y, text, -1, GR_MODE_2D_BITMAP);
    };
    // Level 99999 and levels without a section name show question marks in place of the unlock
    // condition.
    const char* name = level != 99999 ? levels_section_name(level) : nullptr;
    if (!name) {
        right_aligned(gr_virtual_height() - 65, "????????????????????");
        return;
    }
    char line[160];
    std::snprintf(line, sizeof line, "%s%s",
                  objective >= 0 ? localized(705, "Bonus objective in ") : localized(706, "Complete "), name);
    right_aligned(gr_virtual_height() - 65, line);
    static const char* const difficulties[3] = {"Difficulty level: EASY", "Difficulty level: MEDIUM",
                                                "Difficulty level: HARD"};
    // Clamped because it indexes the three fallbacks and selects strings 707 to 709.
    const int32_t d = difficulty < 0 ? 0 : difficulty > 2 ? 2 : difficulty;
    right_aligned(gr_virtual_height() - 45, localized(707 + d, difficulties[d]));
}

// Tests in scaled screen coordinates, on copies, so the controls keep their virtual positions.
// Both edges are inclusive; where controls touch or overlap, the lowest index wins. Disabled and
// null entries are passed over.
int32_t ui_control_under_cursor(int32_t px, int32_t py, ui_hot_area* const* controls, int32_t count)
{
    for (int32_t i = 0; controls && i < count; ++i) {
        const ui_hot_area* c = controls[i];
        if (!c || c->disabled) continue;
        int32_t x = c->x, y = c->y, w = c->w, h = c->h;
        gr_scale_coords(&x, &y, &w, &h, true);
        if (px >= x && px <= x + w && py >= y && py <= y + h) return i;
    }
    return -1;
}

// Use when the control array changes, since the capture is an index into it. Forgetting the
// position also lets the next dispatch select the control under a pointer that has not moved.
void ui_dispatch_reset()
{
    Captured = -1;
    Last_mouse_x = Last_mouse_y = -100000;
}

// Returns an index only on the frame a captured control's release reports true, and -1 otherwise.
// That index is the control under the pointer at release, which can differ from the captured one
// or be -1.
int32_t ui_dispatch_mouse(ui_hot_area* const* controls, int32_t count, int32_t* selection)
{
    if (!controls || count <= 0) {
        Captured = -1;
        return -1;
    }
    // The list may have become shorter since the press, which would leave the index out of range.
    if (Captured >= count) Captured = -1;
    int mx = 0, my = 0, wheel = 0;
    mouse_get_pos(&mx, &my, &wheel);
    const bool moved = mx != Last_mouse_x || my != Last_mouse_y;
    Last_mouse_x = mx;
    Last_mouse_y = my;
    const int32_t under = ui_control_under_cursor(mx, my, controls, count);
    const bool pressed = mouse_button_pressed(0);

    // Pressing outside the field being edited commits its text before the press reaches a control.
    if (Valuefield_editing && pressed && !ui_point_in_rect(Valuefield_editing, mx, my))
        valuefield_commit(Valuefield_editing);

    // While one control holds the mouse, the others get neither presses nor selection changes,
    // even if the pointer crosses them.
    if (under >= 0 && Captured < 0) {
        ui_hot_area* c = controls[under];
        if (pressed) {
            if (selection) *selection = under;
            if (c->press(mx, my)) Captured = under;
            return -1;
        }
        // Selection follows the pointer only when it moves, so a resting mouse does not override a
        // selection made by keyboard or controller.
        if (moved && selection) *selection = under;
        return -1;
    }
    if (Captured >= 0) {
        ui_hot_area* c = controls[Captured];
        if (mouse_button_down(0)) {
            c->drag(mx, my);
            return -1;
        }
        // The capture ends before release is called, and also when the button is up without a
        // release being reported, so a missed release cannot leave a control captured.
        Captured = -1;
        if (mouse_button_released(0) && c->release(mx, my)) return under;
    }
    return -1;
}

// Adds one frame's time per call, so it should run once a frame; passing false starts the count
// again from 0.
void menu_idle_time_update(bool running) { Idle_seconds = running ? Idle_seconds + Frametime : 0; }
float menu_idle_time() { return Idle_seconds; }
bool menu_coin_flip() { return (zq2::rand() & 1) != 0; }

namespace {
const char* const Frontend_packs[4] = {"interface-frontend.peg", "interface-multi.peg", "interface-backend.peg",
                                       "interface-movies.peg"};
} // namespace

// The load groups and packs come first and the optional continuation last, so it can rely on the
// load calls above it having been made.
void menu_load_frontend(void (*continuation)())
{
    loadgroup_mount("Menu");
    loadgroup_mount("Menu_extras");
    for (const char* pack : Frontend_packs) peg_load(pack, nullptr, 0, PEG_OWNER_CALLER, 0, 0);
    anim_unload_all(false);
    menu_main_next_character();
    menu_profiles_load_resources();
    if (continuation) continuation();
}

void menu_unload_frontend()
{
    // Walks the same table with the same owner as the load, so a pack added to Frontend_packs is
    // covered on both sides.
    for (const char* pack : Frontend_packs) peg_unload(pack, PEG_OWNER_CALLER);
    menu_main_unload_characters();
    menu_profiles_unload_resources();
    loadgroup_unmount("Menu");
    loadgroup_unmount("Menu_extras");
}
