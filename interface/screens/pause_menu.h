// The pause menu, game state 48: an overlay over the single-player game or a match that dims
// the view, slides two black bars in and lists its rows; its phases run 0 bars in, 1 fade in,
// 2 active, 3 fade out, 4 act, 5 wait under an overlay (options, cheat entry), 6 bars out or
// closing over the screen, 7 leave. Only the pausing player's controller drives it.
#pragma once

#include "interface/ui/menu_controls.h"
#include "interface/menu_screens.h"
#include "interface/ui/menu_widgets.h"

#include <cstdint>


enum : int32_t {
    PAUSE_PHASE_BARS_IN,
    PAUSE_PHASE_FADE_IN,
    PAUSE_PHASE_ACTIVE,
    PAUSE_PHASE_FADE_OUT,
    PAUSE_PHASE_ACT,
    PAUSE_PHASE_WAIT,
    PAUSE_PHASE_BARS_OUT,
    PAUSE_PHASE_LEAVE,
    PAUSE_PHASE_GONE,   // after the leave, until the state is replaced
};

// Actions: single player 0 options, 1 save, 2 restart, 3 main menu, 4 cheats, 6 resume;
// multiplayer 0 options, 1 restart the match, 2 end it, 3 and 5 resume.
enum : int32_t {
    PAUSE_SP_OPTIONS = 0, PAUSE_SP_SAVE = 1, PAUSE_SP_RESTART = 2, PAUSE_SP_MAIN_MENU = 3, PAUSE_SP_CHEATS = 4,
    PAUSE_SP_RESUME = 6,
    PAUSE_MP_OPTIONS = 0, PAUSE_MP_RESTART = 1, PAUSE_MP_END = 2, PAUSE_MP_RESUME_ROW = 3, PAUSE_MP_RESUME = 5,
};
constexpr int32_t PAUSE_ROWS_MAX = 5;
constexpr int32_t PAUSE_RESUME_BUTTON = 5;   // its index among the mouse controls

struct pause_menu {
    int32_t phase = PAUSE_PHASE_GONE;
    float timers[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    int32_t selection = 0;
    int32_t action = -1;
    int32_t row_count = 0;
    uint8_t multiplayer = 0;
    int32_t controller = -1;
    float saved_scale = 1;
    uint8_t active = 0;
    menu_star_button rows[PAUSE_ROWS_MAX];
    const char* row_text[PAUSE_ROWS_MAX] = {};
    ui_text_button resume;
    int32_t star_bitmap = -1, strip_bitmap = -1;
};
extern pause_menu Pause_menu;
extern const float Pause_phase_seconds[8];   // < 0: no timer

void menu_pause_enter(int previous);
// not_on_top: set while an overlay such as the options screen is above the menu.
void menu_pause_frame(int not_on_top);
void menu_pause_input(int32_t controller);
// The index of the clicked control (rows 0.., "Resume Game" 5) or -1.
int32_t menu_pause_mouse();
void menu_pause_draw(float x);
void menu_pause_draw_bars(float t);
void menu_pause_reset_timers();

// The bar parameter of the current phase (phase 6 during a cut-scene goes straight to 7).
float menu_pause_bar_parameter();
// Whether the chosen action closes the bars over the screen (restart, quit, end).
bool menu_pause_action_closes();
// The two bars' heights in pixels for a parameter.
void menu_pause_bar_heights(float t, int32_t* top, int32_t* bottom);
