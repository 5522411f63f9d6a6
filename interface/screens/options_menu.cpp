// The options menu: entry by the previous state, the sliding frame over the backdrop, the
// four mirrored star buttons and Back, and the write-back and save question on leaving.
#include "interface/screens/options_menu.h"

#include "audio_input/joystick.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "core/timer.h"
#include "graphics/font.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/pause_menu.h"
#include "interface/ui/menu_colors.h"
#include "multiplayer/multi.h"
#include "player_weapons/profile.h"

#include <cstdio>

// The controller starts at -1 and the timers at a full 1.0, since each slide counts its timer down
// to zero.
options_menu_state Options_menu = [] {
    options_menu_state s{};
    s.working.controls.controller = -1;
    s.timers[0] = s.timers[1] = s.timers[2] = s.timers[3] = 1.0f;
    return s;
}();
menu_star_button Options_buttons[OPTIONS_BUTTONS];
ui_text_button Options_back;
// Saving goes through these two replaceable calls, so save_yes never names the real functions;
// options_save_calls_reset puts the defaults back.
options_save_calls Options_save = {saveloc_start, joy_config_save};

void options_save_calls_reset() { Options_save = {saveloc_start, joy_config_save}; }

namespace {

options_menu_state& M = Options_menu;

// A slide takes a quarter of a second: a Frametime of 0.05 takes 0.2 off the timer, so it runs
// from 1 to 0 in about five frames.
constexpr float PHASE_SECONDS = 0.25f;

// The pushed settings screen of each choice.
constexpr int32_t Choice_state[OPTIONS_BUTTONS] = {GS_GAME_SETTINGS, GS_AV_SETTINGS, GS_CONTROLS, GS_ADV_CONTROLS};

struct label_def {
    int32_t id;
    const char* text;  // the built-in text; "" where the string table must supply one
};
constexpr label_def Labels[OPTIONS_BUTTONS] = {{257, "GAME SETTINGS"}, {258, ""}, {782, "CONTROLS"}, {261, ""}};
// Static storage for the fallback texts, because label_slot returns the address of a pointer and
// that address must outlive the call.
const char* Builtin_labels[OPTIONS_BUTTONS];

// Prefers the string table's entry and falls back to the built-in text when the table is too short
// or the entry is null or empty. Id 257, for example, needs a table of at least 258 strings.
const char* const* label_slot(int32_t i)
{
    if (lang_string_count() > Labels[i].id) {
        const char* const* slot = lang_xstr(Labels[i].text, Labels[i].id);
        if (slot && *slot && (*slot)[0]) return slot;
    }
    Builtin_labels[i] = Labels[i].text;
    return &Builtin_labels[i];
}

// An out-of-range player index falls back to slot 0, which keeps every access through
// current_profile inside the array.
int32_t current_slot()
{
    return Profile_current_player >= 0 && Profile_current_player < PROFILE_SLOTS ? Profile_current_player : 0;
}
player_profile& current_profile() { return Profile_slots[current_slot()]; }

void take_working_copy()
{
    M.changed = false;
    M.working = current_profile().settings;
}

// Starts the slide out once the save question is settled. The choice is still Back from back(), so
// act pops the state when the slide ends.
void leave_after_answer()
{
    M.phase = 2;
    M.changed = false;
}

// Passes leave_after_answer for both callbacks, so the menu closes whichever one the save calls.
// The phase stays at 1 until then.
void save_yes()
{
    player_profile& p = current_profile();
    profile_set_working(&p);
    Options_save.start(Profile_current_location, Ctrl_menu_controller, leave_after_answer, leave_after_answer, p.name,
                       true);
    for (int i = 0; i < joy_count(); ++i) Options_save.controller_config(i, nullptr);
}

// Declining does not undo the edits: back() has already written them into the profile slot, and
// only the save is skipped.
void save_no()
{
    Profile_current_location = Profile_slot_location[0];
    leave_after_answer();
}

// With nothing changed the menu slides out at once. Otherwise the working copy goes into the
// profile before the question is asked, and the phase stays at 1 so the menu remains drawn beneath
// it.
void back()
{
    M.choice = OPTIONS_CHOICE_BACK;
    menu_play_sound(MENU_SND_BACK);
    if (!M.changed) {
        M.phase = 2;
        return;
    }
    player_profile& p = current_profile();
    p.settings = M.working;
    // The settings are applied to the player except when the menu was opened from player setup for
    // a slot other than 0.
    if (!(M.from_player_setup && current_slot() != 0)) profile_apply_to_player(current_slot());
    // A profile without a name gets no save question; its settings stay in the slot and the menu
    // leaves directly.
    if (p.name[0] == '\0') {
        M.changed = false;
        M.phase = 2;
        return;
    }
    Front_end_popups.show_yes_no(menu_localised(263, "CHANGES"),
                                 menu_localised(264, "Options have changed.  Do you want to save them?"), save_yes,
                                 save_no, Ctrl_menu_controller, 1, 1);
}

void choose(int32_t index)
{
    M.choice = index;
    M.phase = 2;
    menu_star_buttons_selection_changed();
    menu_play_sound(MENU_SND_SELECT);
}

void draw(float amount)
{
    const int32_t o = static_cast<int32_t>(512 * amount * -0.5f);
    const bool from_game = Pause_menu.active != 0;
    menu_draw_title(18 + o, 32, menu_localised(44, "OPTIONS"), Gr_font_title, -1.0f, false);
    if (!from_game) {
        char line[96];
        const char* name = current_profile().name;
        if (name[0])
            std::snprintf(line, sizeof line, "%s%.*s", menu_localised(27, "Selected Profile: "),
                          static_cast<int>(PROFILE_NAME_SIZE), name);
        else
            std::snprintf(line, sizeof line, "%s", menu_localised(26, "No Profile Selected"));
        menu_set_faded_color(Text_message_color_w);
        menu_draw_text(18 + o, 448 - 65, line, Gr_font_interface, GR_MODE_2D_BITMAP);
    }
    ui_text_button_place(&Options_back, 6 + o, 417);
    Options_back.render(false);
    for (int32_t i = 0; i < OPTIONS_BUTTONS; ++i)
        menu_star_button_render(&Options_buttons[i], o, i == M.selection, true);
}

// Phase 3 persists until the menu is entered again, so the acted flag keeps a later frame from
// pushing or popping a second time.
void act()
{
    if (M.acted) return;
    M.acted = true;
    if (M.choice >= 0 && M.choice < OPTIONS_BUTTONS)
        gamestate_push(Choice_state[M.choice], 1, 0);
    else if (M.choice == OPTIONS_CHOICE_BACK)
        gamestate_pop();
}

} // namespace

// Returning from a settings screen only restores the selection; the working copy, its changed flag
// and the player setup flag survive. Any other entry takes a fresh copy, which discards edits not
// yet written back.
void menu_options_enter(int previous)
{
    switch (previous) {
    case GS_GAME_SETTINGS: M.selection = OPTIONS_GAME_SETTINGS; break;
    case GS_AV_SETTINGS: M.selection = OPTIONS_AUDIO_VIDEO; break;
    case GS_CONTROLS: M.selection = OPTIONS_CONTROLS; break;
    case GS_ADV_CONTROLS: M.selection = OPTIONS_ADV_CONTROLS; break;
    case GS_PLAYER_SETUP:
        M.from_player_setup = true;
        take_working_copy();
        M.selection = 0;
        break;
    default:
        M.from_player_setup = false;
        take_working_copy();
        M.selection = 0;
        break;
    }
    menu_reset_input();
    M.phase = 0;
    M.acted = false;
    M.choice = -1;
    for (float& t : M.timers) t = 1.0f;
    for (int32_t i = 0; i < OPTIONS_BUTTONS; ++i) menu_star_button_init(&Options_buttons[i], label_slot(i), i, false, false);
    menu_star_buttons_layout(Options_buttons, OPTIONS_BUTTONS);
    if (Gr_font_interface < 0) gr_load_font("interfacePC.kf", -1);
    ui_text_button_setup(&Options_back, 6, 417, 0, menu_localised(28, "Back"), Gr_font_interface);
    ui_dispatch_reset();
}

int32_t menu_options_controller()
{
    if (M.from_player_setup || Multiplayer_active || Pause_menu.active) return current_profile().settings.controls.controller;
    return Ctrl_menu_controller;
}

// Handles at most one action per frame, in the order up, down, select, back. Input is ignored
// while a popup is open or a save is busy.
void menu_options_input(int32_t c)
{
    if (Front_end_popups.query(99) || saveloc_busy()) return;
    // The array order fixes the indices that clicked is compared with: the star buttons first,
    // Back last.
    ui_hot_area* controls[OPTIONS_BUTTONS + 1] = {&Options_buttons[0], &Options_buttons[1], &Options_buttons[2],
                                                  &Options_buttons[3], &Options_back};
    int32_t hovered = M.selection;
    const int32_t clicked = ui_dispatch_mouse(controls, OPTIONS_BUTTONS + 1, &hovered);
    if (hovered != M.selection && hovered >= 0 && hovered < OPTIONS_BUTTONS) {
        M.selection = hovered;
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    }
    if (ctrl_button_repeat(c, MENU_BUTTON_UP, false) || mouse_button_pressed(MOUSE_WHEEL_UP)) {
        M.selection = menu_star_buttons_next(Options_buttons, OPTIONS_BUTTONS, M.selection, true);
        menu_play_sound(MENU_SND_SCROLL_UP);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_DOWN, false) || mouse_button_pressed(MOUSE_WHEEL_DOWN)) {
        M.selection = menu_star_buttons_next(Options_buttons, OPTIONS_BUTTONS, M.selection, false);
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_SELECT, false) || (clicked >= 0 && clicked < OPTIONS_BUTTONS)) {
        // A click selects its own button first, so choose acts on the clicked entry and not on the
        // one the keys had reached.
        if (clicked >= 0 && clicked < OPTIONS_BUTTONS) M.selection = clicked;
        choose(M.selection);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || clicked == OPTIONS_BACK_INDEX) {
        back();
    }
}

void menu_options_frame()
{
    if (!Pause_menu.active) menu_draw_backdrop(-1.0f);
    if (gamestate_current() != GS_OPTIONS) return;
    menu_fade_step();
    // Only the slides in (0) and out (2) are timed; phase 1 waits for input and phase 3 for act.
    if (M.phase == 0 || M.phase == 2) {
        float& t = M.timers[M.phase];
        t -= Frametime / PHASE_SECONDS;
        if (t <= 0) {
            t = 0;
            ++M.phase;
        }
    }
    // The slide out uses one minus its timer, so it starts at 0, where phase 1 left the menu, and
    // ends at 1.
    if (M.phase == 0) draw(M.timers[0]);
    else if (M.phase == 1) draw(0);
    else if (M.phase == 2) draw(1 - M.timers[2]);
    if (M.phase == 1) menu_options_input(menu_options_controller());
    // These run in every phase while this menu is the current state, since an answer or a finished
    // save is what moves phase 1 on after a change.
    saveloc_process();
    Front_end_popups.process();
    if (M.phase == 3) act();
}
