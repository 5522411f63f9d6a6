// The drawing and input routines every front-end screen shares: the menu bitmaps and sounds,
// the one screen fade, colours scaled by it, shadowed text and bitmaps, titles, the star-button
// column, the focus frame with its glow, the button bar, mouse dispatch over a screen's array of
// controls, and small drawing routines. Coordinates are in the 512 x 448 virtual screen.
// Main thread only.
#pragma once

#include "graphics/gr_mode.h"
#include "graphics/gr_screen.h"
#include "interface/ui/ui_control.h"

#include <cstdint>

// The menu bitmaps (-1 until loaded).
enum : int32_t {
    MENU_BM_SLIDER_BG,
    MENU_BM_SLIDER_CONTROL,
    MENU_BM_TITLEBAR1,
    MENU_BM_TITLEBAR2,
    MENU_BM_BLACKCORNER,
    MENU_BM_BLACKTOP,
    MENU_BM_STRIPSCORNER,
    MENU_BM_STRIPSTOP,
    MENU_BM_STAR_32_W,
    MENU_BM_STAR_32_O,
    MENU_BM_STAR_32_CHECK,
    MENU_BM_STAR_32_O2,
    MENU_BM_STAR_16,
    MENU_BM_MAIN_TEXT_BG,
    MENU_BM_STARROW_16,
    MENU_BM_STARROW_32,
    MENU_BM_COUNT
};
extern const char* const Menu_bitmap_names[MENU_BM_COUNT];
extern int32_t Menu_bitmaps[MENU_BM_COUNT];

// The menu sound rows (-1 when the sound table lacks one).
enum : int32_t {
    MENU_SND_SELECT,
    MENU_SND_BACK,
    MENU_SND_SCROLL_UP,
    MENU_SND_SCROLL_DOWN,
    MENU_SND_NEGATIVE,
    MENU_SND_S_SELECT,
    MENU_SND_S_SCROLL_UP,
    MENU_SND_S_SCROLL_DOWN,
    MENU_SND_COUNT
};
extern const char* const Menu_sound_names[MENU_SND_COUNT];
extern int32_t Menu_sounds[MENU_SND_COUNT];
void menu_play_sound(int32_t which);
// How often each menu sound was asked for since start-up.
extern int32_t Menu_sound_requests[MENU_SND_COUNT];

// Display names of weapon types 0..19, from items.tbl.
constexpr int32_t MENU_WEAPON_NAMES = 20;
extern const char* Menu_weapon_names[MENU_WEAPON_NAMES];
void menu_build_weapon_names();

void menu_load_bitmaps();
void menu_play_music();
void menu_stop_music();
void menu_fade_out_music(int32_t ms);

// Fade and colour.
void menu_reset_input();
void menu_start_fade_in(int32_t ms);
void menu_start_fade_out(int32_t ms);
bool menu_fade_step();
float menu_fade_alpha();
int32_t menu_fade_alpha_byte();
void menu_set_fade_alpha(float alpha);
void menu_set_faded_color(const color& c);
void menu_set_faded_rgba(int32_t r, int32_t g, int32_t b, int32_t a);
void color_blend(color* out, const color& a, const color& b, float t);

// Text n of strings.tbl when the table reaches n, else the built-in text (which may be null).
const char* menu_text(int32_t id, const char* fallback);

// Wider than width: cut one character at a time until the rest and "..." fit, then append "...".
void menu_fit_text(char* text, int32_t size, int32_t width, int32_t font);

// Size of a line of text in a font (-1 the current one); null measures as empty.
int32_t menu_text_width(const char* text, int32_t font);
int32_t menu_text_height(const char* text, int32_t font);

// Text and bitmaps with a black drop shadow.
void menu_draw_text(int32_t x, int32_t y, const char* text, int32_t font, gr_mode mode);
void menu_draw_bitmap_shadowed(int32_t bm, int32_t x, int32_t y);
void menu_draw_bitmap_ex_shadowed(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                                  int32_t sw, int32_t sh, bool flip_x, bool flip_y, gr_mode mode);
// The whole bitmap drawn into a w x h box in (r, g, b, a), shadowed; the colour is kept.
void menu_draw_bitmap_fitted(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, const color& tint);
void menu_set_shadow(int32_t dx, int32_t dy);
void menu_reset_shadow();
// The offsets the next shadowed text in that font gets.
void menu_shadow_for_font(int32_t font, int32_t* dx, int32_t* dy);
void menu_draw_title(int32_t x, int32_t y, const char* text, int32_t font, float alpha, bool with_star);
void menu_button_bar(bool right_side, int32_t x, int32_t gap, int32_t count, const char* const* labels,
                     const char* const* values);
void menu_draw_box(int32_t x, int32_t y, int32_t w, int32_t h, const color& fill, const color& border);
void menu_draw_progress_bar(int32_t x, int32_t y, int32_t w, int32_t h, float value, float max);
struct menu_rect {
    int32_t x, y, w, h;
};
void menu_draw_anim_rect(const menu_rect& rect, const menu_rect& target, const color& c, float t);
void menu_draw_red_bar(int32_t x, int32_t y, int32_t w, float alpha);
void menu_draw_focus_frame(int32_t x, int32_t y, int32_t w, int32_t h, int32_t t);
extern uint8_t Menu_suppress_glow;   // set by a caller for one focus frame without glow
int32_t menu_focus_glow();
void menu_unlock_text(int32_t level, int32_t difficulty, int32_t objective, int32_t x);

// Star buttons: one column of at most six rows.
struct menu_star_button : ui_control {
    const char* const* text = nullptr;
    int32_t row = 0;
    int32_t widest_row = 0;
    int32_t x_offset = 0;
    float selection_fade = 0, pulse = 1, zoom = 0;
    uint8_t highlighted = 0;
    uint8_t compact = 0;
    int32_t y_offset = 0;   // moves the row off its place in the column (a list under a picture)
};
constexpr int32_t MENU_STAR_ROWS = 6;
void menu_star_button_init(menu_star_button* button, const char* const* text, int32_t row, bool disabled,
                           bool compact);
void menu_star_buttons_layout(menu_star_button* buttons, int32_t count);
void menu_star_button_render(menu_star_button* button, int32_t slide, bool selected, bool mirrored);
int32_t menu_star_buttons_next(const menu_star_button* buttons, int32_t count, int32_t current, bool backwards);
void menu_star_buttons_selection_changed();
// The pulse colour at a phase (2 down to 0).
color menu_star_pulse_color(float phase);

// Mouse.
int32_t ui_control_under_cursor(int32_t px, int32_t py, ui_hot_area* const* controls, int32_t count);
int32_t ui_dispatch_mouse(ui_hot_area* const* controls, int32_t count, int32_t* selection);
void ui_dispatch_reset();

void menu_idle_time_update(bool running);
float menu_idle_time();
bool menu_coin_flip();
