// The frame every settings screen shares: phase 0 slides in, 1 is active, 2 slides out, 3 pops
// back (or goes where the screen says). Each slide has its own timer from 1 to 0 over a quarter
// second; the slide factor moves left-half elements by -f x 256 and right-half ones by +f x 256
// (bottom-centre ones on y), so a screen parts when it leaves and closes when it arrives.
// Input is read only while active with no popup up. Main thread only.
#pragma once

#include <cstdint>

constexpr float SETTINGS_SLIDE_SECONDS = 0.25f;

struct settings_frame {
    int32_t phase = 0;
    float timers[2] = {1, 1};   // in, out
    bool acted = false;         // phase 3 has made its request
};

void settings_frame_enter(settings_frame* f);
// Counts the sliding phase's timer down; at 0 the phase advances.
void settings_frame_step(settings_frame* f, float frame_time);
// 0..1: the in-timer while sliding in, 1 - the out-timer while sliding out, else 0.
float settings_frame_slide(const settings_frame* f);
int32_t settings_frame_left(float slide);
int32_t settings_frame_right(float slide);
// Active and no popup open.
bool settings_frame_takes_input(const settings_frame* f);
// Starts the slide-out (only while active).
void settings_frame_leave(settings_frame* f);

// One frame of a settings screen: step, draw (phases 0-2), popup, input (active, no popup)
// with the settings screens' controller, and the pop once phase 3 is reached.
void settings_frame_run(settings_frame* f, void (*draw)(float slide), void (*input)(int32_t controller));
// The controller the settings screens read: the profile's own where the options screen came
// from the player set-up, the pause menu or a match; else the menu controller.
int32_t settings_frame_controller();

// ---- pieces the settings screens share

#include "interface/popup.h"
#include "interface/ui/menu_controls.h"

// The slot of string id (an empty text until the string table holds it).
const char* const* settings_text_slot(int32_t id);

// A column of labelled controls (sliders, check boxes) followed by "Reset to Defaults" and
// "Done": the mouse-dispatch order of the slider screens.
constexpr int32_t SETTINGS_PAGE_MAX = 8;
struct settings_page {
    ui_labelled* controls[SETTINGS_PAGE_MAX] = {};
    int32_t count = 0;
    ui_text_button reset, done;
    int32_t focus = 0;
};
// Value parts at label x + the widest label + gap; check boxes laid out again from there; the
// two buttons made at their places.
void settings_page_layout(settings_page* page, int32_t gap, int32_t reset_y);
// The press under the mouse takes the focus; returns the activated index (count is "Reset to
// Defaults", count + 1 "Done") or -1.
int32_t settings_page_mouse(settings_page* page);
// The controls shifted by left, the focused one selected; "Done" shifted by done_shift.
void settings_page_render(settings_page* page, int32_t left, int32_t done_shift);
// "Reset to Defaults" (left-aligned at 6, reset_y) and "Done" (right-aligned at 506, 417), and
// their drawing with each half's shift.
void settings_buttons_make(ui_text_button* reset, ui_text_button* done, int32_t reset_y);
void settings_buttons_render(ui_text_button* reset, ui_text_button* done, int32_t left, int32_t right);
// The button bar's one entry: "Modify" after the accept glyph, or after left/right for a slider.
void settings_modify_bar(int32_t left, bool accept_glyph);
// The Yes/No question before a reset; yes runs on Yes.
void settings_ask_defaults(popup_callback yes, int32_t controller);
// A split-screen player's menu button on his own controller: a pad does not hear the keyboard,
// so one key press acts for one player only.
bool settings_player_pressed(int32_t controller, int32_t button);
bool settings_player_repeat(int32_t controller, int32_t button);
// A float from a profile within [minimum, maximum]; a non-finite one takes fallback.
float settings_clamp(float value, float minimum, float maximum, float fallback);
// A line of text centred on cx in the current colour (font -1: the current one).
void settings_text_centred(int32_t cx, int32_t y, const char* text, int32_t font);
// The focused row's highlight bar: a heavy ghosting box framed in the selected text colour.
void settings_highlight_bar(int32_t x, int32_t y, int32_t w, int32_t h);
// A table text with one place for a value ("%s" or "%d", the first one taken; a later one is
// left empty): a text from the string table never decides what is read.
void settings_format(char* out, int32_t size, const char* format, const char* value);
