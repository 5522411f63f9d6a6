// The pause menu: entry by the previous state, the phase table, the letterbox bars, the rows
// and their prompts, and the way out of each action.
#include "interface/screens/pause_menu.h"

#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "audio_input/music.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "gameplay/cutscene.h"
#include "gameplay/gameplay.h"
#include "gameplay/pause.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/front_end.h"
#include "interface/save_location.h"
#include "interface/menu_screens.h"
#include "interface/popup.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "player_weapons/player.h"
#include "player_weapons/profile.h"

// Runs the pause overlay as a timed sequence over one shared state that the rows, prompts and
// drawing read. Entry fills that state and picks the starting phase; the per-frame call then
// advances the timer, draws, and passes control to input, the act step or the leave step. A chosen
// row becomes an action number that the later phases look up, so it is set before the fade-out
// begins. Prompts and saves run while the menu stays active and hold its input back.
int32_t Menu_pause_player;
pause_menu Pause_menu;
// Indexed by phase. A negative entry has no timer, so that phase lasts until input or a new entry
// changes it. With 0.25 and a Frametime of 1/60 a timer loses about 0.067 a frame and runs out
// after about 15 frames.
const float Pause_phase_seconds[8] = {0.25f, 0.25f, -1.0f, 0.25f, 0.0f, -1.0f, 0.5f, 0.0f};

namespace {

pause_menu& M = Pause_menu;

struct row_def {
    int32_t id;
    const char* text;
};
// A row's index is the action number that choose() receives, so the order must match the PAUSE_SP_
// values.
const row_def Single_rows[PAUSE_ROWS_MAX] = {
    {44, "OPTIONS"}, {45, ""}, {46, "RESTART LEVEL"}, {47, "MAIN MENU"}, {23, "CHEATS"}};
// The order must match the PAUSE_MP_ values. Row 3 is neither restart nor end, so leave() just
// pops the state and the match goes on.
const row_def Multi_rows[4] = {{44, "OPTIONS"}, {46, "RESTART LEVEL"}, {49, "END GAME"}, {50, ""}};

int32_t resume_action() { return M.multiplayer ? PAUSE_MP_RESUME : PAUSE_SP_RESUME; }

// choose() has already stored the action, so Yes has only to start the fade-out that leads to
// perform().
void confirmed() { M.phase = PAUSE_PHASE_FADE_OUT; }

// Leaves the phase at ACTIVE. menu_pause_frame drives the save with saveloc_process and withholds
// input until saveloc_busy is false.
void save_confirmed()
{
    profile_set_working(&Profile_slots[0]);
    // The menu stays active while the save runs; its outcome needs nothing of the menu.
    saveloc_start(Profile_current_location, M.controller, nullptr, nullptr, Profile_slots[0].name, true);
}

// No has no callback: the phase stays ACTIVE and the player is back at the rows.
void ask(int32_t title_id, const char* title, int32_t text_id, const char* text, popup_callback yes)
{
    popup_show_yes_no(menu_text(title_id, title), menu_text(text_id, text), yes, nullptr, M.controller,
                      POPUP_BACK_ANSWERS_NO, 1);
}

void choose(int32_t action)
{
    // Stored before the question is asked, because confirmed() changes the phase and nothing else.
    M.action = action;
    menu_star_buttons_selection_changed();
    menu_play_sound(MENU_SND_SELECT);
    // The mode is tested along with the number because the numbers overlap: 1 is save in single
    // player but restart in a match.
    if (!M.multiplayer && action == PAUSE_SP_SAVE)
        return ask(664, "SAVE GAME", 665,
                   "Are you sure you want to save your progress up to the last level transition?", save_confirmed);
    if (!M.multiplayer && action == PAUSE_SP_RESTART)
        return ask(46, "RESTART LEVEL", 51, "Are you sure you want to restart this level?", confirmed);
    if (M.multiplayer && action == PAUSE_MP_RESTART)
        return ask(46, "RESTART LEVEL", 52,
                   "Are you sure you want to restart this level?  All data from this game will be lost!", confirmed);
    if (M.multiplayer && action == PAUSE_MP_END)
        return ask(49, "END GAME", 53, "Ending the game will stop the current match.  Are you sure you want to do this?",
                   confirmed);
    if (!M.multiplayer && action == PAUSE_SP_MAIN_MENU)
        return ask(47, "MAIN MENU", 54,
                   "Returning to the main menu will quit your current game.  Are you sure you want to quit?", confirmed);
    // Options, cheats and the match's resume row need no confirmation.
    M.phase = PAUSE_PHASE_FADE_OUT;
}

void perform()
{
    const int32_t a = M.action;
    // Action 0 is options in both modes, while 4 means cheats in single player only.
    if (a == 0 || (!M.multiplayer && a == PAUSE_SP_CHEATS)) {
        gamestate_push(a == 0 ? GS_OPTIONS : GS_CHEATS, 1, 1);
        // WAIT has neither timer nor input; menu_pause_enter has to run again to bring the rows
        // back.
        M.phase = PAUSE_PHASE_WAIT;
        return;
    }
    if (menu_pause_action_closes()) snd_stream_stop();
    M.phase = PAUSE_PHASE_BARS_OUT;
}

void leave()
{
    const int32_t a = M.action;
    // Restarting, or ending a match, keeps the scale of 1 that entry set. Resuming and the
    // single-player main menu get the game's own scale back. A single-player save, also 1, does
    // not come through here because it leaves the menu active.
    if (a != 1 && a != 2) frametime_set_scale(M.saved_scale);
    M.active = 0;
    // Set before the state changes below, so further frames of this menu return at once.
    M.phase = PAUSE_PHASE_GONE;
    if (!M.multiplayer) {
        if (a == PAUSE_SP_RESTART) {
            gameplay_begin_level_load();
            Level_restart_mark = 1;
        } else if (a == PAUSE_SP_MAIN_MENU) {
            cutscene_end();
            gamestate_set(GS_LEAVE_GAME, false);
        } else {
            gamestate_pop();
        }
        return;
    }
    if (a == PAUSE_MP_RESTART) {
        menu_release_split_players();
        multi_start_game(Multi_game_type, Level_file_name, multi_settings.num_players, multi_player_setups);
    } else if (a == PAUSE_MP_END) {
        gamestate_set(GS_LEAVE_GAME, false);
    } else {
        gamestate_pop();
    }
}

// Falls back to the keyboard when the index is out of range or that player does not exist, so the
// menu still has a controller to read.
int32_t pausing_controller()
{
    const int32_t i = Menu_pause_player;
    const player* p = i >= 0 && i < MAX_LOCAL_PLAYERS ? Local_players[i] : nullptr;
    return p ? p->settings.controls.controller : CTRL_KEYBOARD;
}

} // namespace

void menu_pause_reset_timers()
{
    // A timer holds the fraction of its phase still to run, from 1 down to 0.
    for (float& t : M.timers) t = 1.0f;
}

void menu_pause_enter(int previous)
{
    M.controller = pausing_controller();
    Ctrl_menu_controller = M.controller;
    // Coming back from options or cheats, the scale is already the menu's 1. A game running at 0.5
    // therefore stays recorded as 0.5 until leave() clears active.
    if (!M.active) M.saved_scale = frametime_get_scale();
    M.active = 1;
    frametime_set_scale(1.0f);
    // Leaving state 12 has just paused the game for the overlay; only the pause key's own pause
    // means the game was already paused.
    const bool skip_bars = cutscene_is_playing() || (gameplay_is_paused() && gameplay_pause_kind() == PAUSE_KIND_KEY);
    // After an overlay the bars are already in, so only the rows fade in again.
    M.phase = previous == GS_OPTIONS || previous == GS_CHEATS || skip_bars ? PAUSE_PHASE_FADE_IN : PAUSE_PHASE_BARS_IN;
    M.selection = 0;
    M.action = -1;
    // Without this, timers used up on an earlier pass would end their phases in a single frame.
    menu_pause_reset_timers();

    M.multiplayer = Multiplayer_active ? 1 : 0;
    M.row_count = M.multiplayer ? 4 : PAUSE_ROWS_MAX;
    const row_def* defs = M.multiplayer ? Multi_rows : Single_rows;
    for (int32_t i = 0; i < PAUSE_ROWS_MAX; ++i) {
        M.row_text[i] = i < M.row_count ? menu_text(defs[i].id, defs[i].text) : "";
        menu_star_button_init(&M.rows[i], &M.row_text[i], i, false, false);
    }
    menu_star_buttons_layout(M.rows, M.row_count);
    // Limited to single player, since the same index is the restart row in a match.
    if (!M.multiplayer) M.rows[PAUSE_SP_SAVE].disabled = profile_is_unnamed() ? 1 : 0;
    M.star_bitmap = bm_load("star_32_w.tga");
    M.strip_bitmap = bm_load("main_text_bg.tga");
    ui_text_button_setup(&M.resume, 6, 417, 0, menu_text(423, "Resume Game"), -1);
    M.resume.disabled = M.multiplayer;
    ui_dispatch_reset();
}

bool menu_pause_action_closes()
{
    return M.multiplayer ? (M.action == PAUSE_MP_RESTART || M.action == PAUSE_MP_END)
                         : (M.action == PAUSE_SP_RESTART || M.action == PAUSE_SP_MAIN_MENU);
}

// 1 means no bars, 0 bars at rest and -1 a covered screen. Resuming runs from 0 to 1. Closing runs
// from -2 to -1, where -2 gives the same height as 0, so the bars start from where they rest.
float menu_pause_bar_parameter()
{
    switch (M.phase) {
    case PAUSE_PHASE_BARS_IN: return M.timers[PAUSE_PHASE_BARS_IN];
    case PAUSE_PHASE_BARS_OUT:
        if (cutscene_is_playing()) {
            // This call can change the phase. The frame asks for the parameter before it tests for
            // LEAVE, so leave() runs in the same frame.
            M.phase = PAUSE_PHASE_LEAVE;
            return 0;
        }
        return menu_pause_action_closes() ? -1 - M.timers[PAUSE_PHASE_BARS_OUT] : 1 - M.timers[PAUSE_PHASE_BARS_OUT];
    case PAUSE_PHASE_LEAVE:
    case PAUSE_PHASE_GONE: return menu_pause_action_closes() ? -1.0f : 1.0f;
    default: return 0;
    }
}

void menu_pause_bar_heights(float t, int32_t* top, int32_t* bottom)
{
    int32_t X = 70, Y = 70;
    gr_scale_coords(nullptr, nullptr, &X, &Y, true);
    // With a scaled height of 70 and t at 0.25, 70 - 17.5 gives 52 pixels after truncation.
    if (t >= 0) {
        *top = static_cast<int32_t>(X - t * X);
        *bottom = static_cast<int32_t>(Y - t * Y);
        return;
    }
    // Closing: both grow towards the middle until they cover the screen.
    const float s = t + 2, half = gr_screen.width / 2.0f;
    *top = static_cast<int32_t>((half - X) * s + X);
    *bottom = static_cast<int32_t>((half - Y) * s + Y);
}

void menu_pause_draw_bars(float t)
{
    int32_t top = 0, bottom = 0;
    menu_pause_bar_heights(t, &top, &bottom);
    gr_set_color(0, 0, 0, 255);
    if (top > 0) gr_rect(0, 0, gr_screen.width, top, GR_MODE_2D_FLAT, false);
    if (bottom > 0) gr_rect(0, gr_screen.height - bottom, gr_screen.width, bottom, GR_MODE_2D_FLAT, false);
}

// x is 0 with the rows in place and opaque, and 1 when they are transparent and displaced by 256
// units; 0.5 gives 128.
void menu_pause_draw(float x)
{
    const int32_t offset = static_cast<int32_t>(512 * x * 0.5f);
    const float saved_alpha = menu_fade_alpha();
    menu_set_fade_alpha(1 - x);
    for (int32_t i = 0; i < M.row_count; ++i) menu_star_button_render(&M.rows[i], offset, i == M.selection, false);
    const char* glyph[1] = {"\xAD "};
    const char* label[1] = {menu_text(30, "Accept")};
    menu_button_bar(true, 18 - offset, 0, 1, glyph, label);
    if (!M.resume.disabled) {
        ui_text_button_place(&M.resume, 6 + static_cast<int32_t>(512 * x * -0.5f), 417);
        M.resume.render(false);
    }
    menu_set_fade_alpha(saved_alpha);
}

int32_t menu_pause_mouse()
{
    ui_hot_area* controls[PAUSE_ROWS_MAX + 1] = {};
    ui_hot_area none;
    none.disabled = 1;
    for (int32_t i = 0; i < PAUSE_ROWS_MAX; ++i) controls[i] = i < M.row_count ? &M.rows[i] : &none;
    controls[PAUSE_RESUME_BUTTON] = &M.resume;
    int32_t hovered = M.selection;
    const int32_t clicked = ui_dispatch_mouse(controls, PAUSE_ROWS_MAX + 1, &hovered);
    // Resume can be hovered but does not become the selection, which must stay a valid row index.
    if (hovered != M.selection && hovered >= 0 && hovered < M.row_count) {
        M.selection = hovered;
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    }
    return clicked;
}

void menu_pause_input(int32_t c)
{
    // Runs first because hovering may move the selection that the select button then uses. The
    // chain below handles one action a frame, with movement ahead of back and select.
    const int32_t clicked = menu_pause_mouse();
    if (ctrl_button_repeat(c, MENU_BUTTON_UP, false) || ctrl_stick_pushed(c, 0, 0) ||
        mouse_button_pressed(MOUSE_WHEEL_UP)) {
        M.selection = menu_star_buttons_next(M.rows, M.row_count, M.selection, true);
        menu_play_sound(MENU_SND_SCROLL_UP);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_DOWN, false) || ctrl_stick_pushed(c, 0, 1) ||
               mouse_button_pressed(MOUSE_WHEEL_DOWN)) {
        M.selection = menu_star_buttons_next(M.rows, M.row_count, M.selection, false);
        // The same sound as up, as the menu always had.
        menu_play_sound(MENU_SND_SCROLL_UP);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || key_went_down(KEY_ESCAPE) ||
               (clicked == PAUSE_RESUME_BUTTON && !M.resume.disabled)) {
        M.action = resume_action();
        M.phase = PAUSE_PHASE_FADE_OUT;
        menu_play_sound(MENU_SND_BACK);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_SELECT, false) || (clicked >= 0 && clicked < M.row_count)) {
        // The clicked row wins over a selection moved by other input.
        if (clicked >= 0 && clicked < M.row_count) M.selection = clicked;
        choose(M.selection);
    }
}

void menu_pause_frame(int not_on_top)
{
    const bool on_top = not_on_top == 0;
    // GONE is 8, one past the end of both the seconds table and the timers.
    if (M.phase == PAUSE_PHASE_GONE) return;
    const float seconds = Pause_phase_seconds[M.phase];
    // The act and leave phases end in the frame that begins them, by what they do below.
    if (on_top && seconds >= 0 && M.phase != PAUSE_PHASE_ACT && M.phase != PAUSE_PHASE_LEAVE) {
        float& timer = M.timers[M.phase];
        timer -= seconds > 0 ? Frametime / seconds : 1.0f;
        if (timer <= 0) {
            timer = 0;
            // Relies on the enum order: bars in, fade in, active; fade out, act; bars out, leave.
            // The code below already sees the new phase in this frame.
            ++M.phase;
        }
    }
    gameplay_dim_screen(true, 1.25f);
    menu_pause_draw_bars(menu_pause_bar_parameter());
    if (M.phase == PAUSE_PHASE_FADE_IN) menu_pause_draw(M.timers[PAUSE_PHASE_FADE_IN]);
    else if (M.phase == PAUSE_PHASE_ACTIVE) menu_pause_draw(0);
    else if (M.phase == PAUSE_PHASE_FADE_OUT) menu_pause_draw(1 - M.timers[PAUSE_PHASE_FADE_OUT]);
    // Under an overlay the menu still dims and draws, but its timers, popups and input stand
    // still.
    if (!on_top) return;
    if (M.phase != PAUSE_PHASE_WAIT) {
        if (saveloc_busy()) saveloc_process();
        popup_process();
    }
    if (M.phase == PAUSE_PHASE_ACTIVE) {
        if (!popup_query(99) && !saveloc_busy()) menu_pause_input(M.controller);
    } else if (M.phase == PAUSE_PHASE_ACT) {
        perform();
    } else if (M.phase == PAUSE_PHASE_LEAVE) {
        leave();
    }
}
