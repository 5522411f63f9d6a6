// The credits screen (state 36): credits.tbl's section of the current language, read once at
// start-up and wrapped to 7/8 of the screen, scrolled upwards over the backdrop, faster or held
// with the mouse; after the ending movies leaving it offers to save the profile and returns to
// the main menu. Main thread only; its start-up runs once, from the one-time initialisation.
#pragma once

#include "interface/save_location.h"
#include "interface/ui/menu_controls.h"

#include <cstdint>

constexpr int32_t CREDITS_TEXT_MAX = 8600;
constexpr int32_t CREDITS_LINE_MAX = 255;
constexpr float CREDITS_START_Y = 404.0f;
constexpr float CREDITS_SPEED = 40.0f;
constexpr float CREDITS_FAST_SPEED = 80.0f;
// Menu buttons no keyboard key gives: faster and stop.
constexpr int32_t CREDITS_BUTTON_FASTER = 6;
constexpr int32_t CREDITS_BUTTON_STOP = 7;

enum : int32_t { CREDITS_HELD_NONE = -1, CREDITS_HELD_BACK = 0, CREDITS_HELD_FASTER = 1, CREDITS_HELD_STOP = 2 };

struct credits_state {
    char text[CREDITS_TEXT_MAX + 1];
    int32_t counted;
    int32_t text_w, text_h;
    float scroll;
    int32_t phase;      // 0 fade in, 1 active, 2 fade out, 3 leave
    float timers[3];
    float alpha;
    bool fading_in, fading_out, stop_requested;
    int32_t held;
};
extern credits_state Credits;
extern ui_text_button Credits_back, Credits_faster, Credits_stop;

// What Yes to the save question starts; tests put a recorder in.
using credits_save_fn = void (*)(int32_t location, int32_t controller, saveloc_callback on_success,
                                 saveloc_callback on_failure, const char* profile_name, bool check);
extern credits_save_fn Credits_save_start;

void menu_credits_load_table();
// The same reader over an open parser: skips to the language's heading and reads to "#End".
void menu_credits_read(struct parse_state* p, int32_t language, int32_t width, int32_t font);

void menu_credits_input();
void menu_credits_mouse();
void menu_credits_draw_text();
void menu_credits_draw_buttons(float c);
void menu_credits_save();
void menu_credits_saved();
void menu_credits_no_save();

// Appends a line wrapped to width in the font (at most 32 pieces, each followed by a newline; a
// line without pieces gives a lone newline) and counts its length plus its pieces (at least 1);
// false, appending nothing, when the count would pass limit.
bool menu_append_wrapped_line(char* text, int32_t capacity, int32_t* counted, int32_t limit, const char* line,
                              int32_t width, int32_t font);
