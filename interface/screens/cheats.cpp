// The cheat entry screen: the code entry control, the two columns of switches and leaving with
// the save question.
#include "interface/screens/cheats.h"

#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/pause_menu.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"
#include "player_weapons/cheat.h"
#include "player_weapons/profile.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Runs as a game state on one shared object: entering rebuilds it, and each frame steps the fade
// pattern, draws, services a running save or popup, and then passes input on if neither is open.
// Input goes first to the focused box or code entry, and what that declines moves the focus,
// accepts the code or goes back. An accepted code sets new_cheats, which later decides whether
// going back asks about saving. Leaving only starts the fade-out; when the pattern step returns
// true, the profile's switches are applied and the state is popped.
cheats_screen Cheats_screen;
// save_yes calls through this pointer and relies on it to invoke one of the two callbacks, since
// nothing else on that path starts the fade-out.
cheats_save_fn Cheats_save_start = saveloc_start;

namespace {

cheats_screen& S = Cheats_screen;

const char* const LOCKED_NAME = "?????????" "???????????";
// The boxes hold the addresses of these entries, so refresh_labels can change a shown name by
// replacing the pointer here. They must therefore outlive the boxes.
const char* Box_labels[CHEATS_LISTED_MAX];
const char* On_text = "On";
const char* Off_text = "Off";

// The pad letters and the keys that type them.
struct code_key {
    int key;
    char symbol, shown;
};
// The symbol is what gets stored and compared with the cheat codes, the shown letter is what
// appears on screen: pressing W stores 't' and displays 'W'.
constexpr code_key Code_keys[4] = {
    {KEY_CODE_X, 'x', 'X'}, {KEY_CODE_W, 't', 'W'}, {KEY_CODE_Z, 'c', 'Z'}, {KEY_CODE_Y, 's', 'Y'}};

player_profile& profile() { return Profile_slots[0]; }

// Rebuilds the whole display text from the symbols, so it must run after each change of length. A
// symbol missing from the key table stays a question mark.
void update_display(ui_code_entry* e)
{
    for (int32_t i = 0; i < e->length; ++i) {
        e->display[i] = '?';
        for (const code_key& k : Code_keys)
            if (k.symbol == e->symbols[i]) e->display[i] = k.shown;
    }
    e->display[e->length] = '\0';
}

// Two cheats share a row and an odd last one still takes its own, hence the rounding up: 7 cheats
// fill rows 0 to 3 and the code entry is row 4.
int32_t code_row() { return (S.count + 1) / 2; }

// Returns null for places without a control, which the callers use to test a move. With 7 cheats,
// row 3 column 1 gives index 7 and so null; the code row exists in column 0 only.
ui_control* cell(int32_t row, int32_t column)
{
    if (row == code_row()) return column == 0 ? &S.code : nullptr;
    const int32_t i = row * 2 + column;
    return row >= 0 && row < code_row() && i < S.count ? &S.boxes[i] : nullptr;
}

int32_t controller()
{
    if (Pause_menu.active) return Pause_menu.controller;
    return Ctrl_menu_controller;
}

void leave() { S.pattern.phase = SCREEN_FADE_OUT; }

void save_yes()
{
    player_profile& p = profile();
    profile_set_working(&p);
    Cheats_save_start(Profile_current_location, controller(), leave, leave, p.name, true);
}

// The unlocks are already in the profile by now, so the question is only about writing them out.
// Answering no still leaves, and save_yes passes leave for both outcomes, so a failed save does
// not hold the player here.
void back()
{
    if (!S.new_cheats) {
        menu_play_sound(MENU_SND_BACK);
        leave();
    } else if (profile().name[0] == '\0') {
        leave();
    } else {
        Front_end_popups.show_yes_no(menu_localised(23, "CHEATS"),
                                     menu_localised(738, "New cheats entered.  Do you want to save their results?"),
                                     save_yes, leave, controller(), POPUP_BACK_ANSWERS_NO, 1);
    }
}

// Has to run after a change to the unlock flags. Disabling a locked box also keeps
// menu_cheats_input from passing it input, so it cannot be toggled.
void refresh_labels()
{
    for (int32_t i = 0; i < S.count; ++i) {
        const bool unlocked = profile().cheats_unlocked[i] != 0;
        Box_labels[i] = unlocked ? Cheats[i]->name : LOCKED_NAME;
        S.boxes[i].disabled = unlocked ? 0 : 1;
    }
}

void move_row(int32_t step)
{
    for (int32_t n = 0; n < S.rows; ++n) {
        // Adding S.rows keeps the remainder from going negative: with 5 rows, up from row 0 gives
        // (0 - 1 + 5) % 5 = 4. Rows with no cell in the current column are passed over, so with 7
        // cheats, down from row 2 in column 1 skips rows 3 and 4 and lands on row 0.
        S.focus_row = (S.focus_row + step + S.rows) % S.rows;
        if (cell(S.focus_row, S.focus_column)) return;
    }
}

void draw()
{
    const int32_t o = screen_pattern_slide_x(&S.pattern);
    menu_draw_title(18 + o, 32, menu_localised(23, "CHEATS"), Gr_font_title, -1.0f, false);
    for (int32_t i = 0; i < S.count; ++i) {
        S.boxes[i].scroll_x = o;
        S.boxes[i].render(cell(S.focus_row, S.focus_column) == &S.boxes[i]);
    }
    // The entry's render ignores its argument and reads this member, so it has to be set before
    // the call.
    S.code.focused = S.focus_row == code_row() ? 1 : 0;
    S.code.render(S.code.focused != 0);
    if (S.code.focused) {
        const char* glyph[2] = {"WXYZ ", "\xAE "};
        const char* label[2] = {menu_localised(31, "Enter Code"), menu_localised(32, "Backspace")};
        menu_button_bar(true, 18, 0, 2, glyph, label);
        const char* g1[1] = {"\xAD "};
        const char* l1[1] = {menu_localised(33, "Accept Code")};
        menu_button_bar(false, 18 + 160, 0, 1, g1, l1);
    } else {
        const char* glyph[1] = {"\xAD "};
        const char* label[1] = {menu_localised(35, "Modify")};
        menu_button_bar(true, 18, 0, 1, glyph, label);
    }
    ui_text_button_place(&S.done, 6 + o, 417);
    S.done.render(false);
}

} // namespace

bool ui_code_entry::press(int32_t, int32_t) { return false; }
bool ui_code_entry::drag(int32_t, int32_t) { return false; }
bool ui_code_entry::release(int32_t, int32_t) { return false; }

bool ui_code_entry::input(int32_t c)
{
    for (const code_key& k : Code_keys)
        if (key_went_down(k.key)) {
            // max_length may be set lower for one entry, while CODE_ENTRY_MAX guards the arrays,
            // whose extra element holds the terminator. A letter typed into a full entry is still
            // consumed, but silently.
            if (length < max_length && length < CODE_ENTRY_MAX) {
                symbols[length++] = k.symbol;
                symbols[length] = '\0';
                update_display(this);
                menu_play_sound(MENU_SND_SELECT);
            }
            return true;
        }
    // Left is consumed even when nothing is left to delete, so it does not reach the screen's
    // column handling while the code entry has the focus.
    if (ctrl_button_pressed(c, MENU_BUTTON_LEFT, false) || key_went_down(KEY_CODE_BACKSPACE)) {
        if (length > 0) {
            symbols[--length] = '\0';
            update_display(this);
        }
        return true;
    }
    return false;
}

void ui_code_entry::render(bool)
{
    menu_set_faded_color(Ghosting_heavy_color);
    gr_rect(x, y, w, h, GR_MODE_2D_FLAT, true);
    if (focused) {
        menu_set_faded_color(Text_selected_color);
        menu_draw_focus_frame(x, y, w, h, 1);
    }
    const char* prompt = menu_localised(29, "Enter Code:");
    menu_set_faded_color(Text_selected_color);
    menu_draw_text(x - 10 - menu_text_width(prompt, -1), y + 3, prompt, -1, GR_MODE_2D_BITMAP);
    menu_draw_text(gr_virtual_width() / 2 - menu_text_width(display, -1) / 2, y + 3, display, -1, GR_MODE_2D_BITMAP);
}

void ui_code_entry_clear(ui_code_entry* e)
{
    e->length = 0;
    e->symbols[0] = e->display[0] = '\0';
}

bool menu_cheats_accept_code()
{
    ui_code_entry& e = S.code;
    // Cheats with an empty code are skipped, otherwise accepting an empty entry would match them.
    // Case is ignored.
    auto matches = [&](int32_t i) { return Cheats[i]->code[0] && strcasecmp(Cheats[i]->code, e.symbols) == 0; };
    int32_t hit = -1;
    for (int32_t i = 0; i < S.count && hit < 0; ++i)
        if (matches(i)) {
            profile().cheats_unlocked[i] = 1;
            menu_play_sound(MENU_SND_SELECT);
            hit = i;
        }
    for (int32_t i = CHEAT_SWITCHES; i < CHEAT_COUNT && hit < 0; ++i)
        if (matches(i)) hit = i;
    // A refused code stays in the entry, so the player can correct it with Backspace.
    if (hit < 0) {
        menu_play_sound(MENU_SND_NEGATIVE);
        return false;
    }
    S.new_cheats = true;
    ui_code_entry_clear(&e);
    // The action runs before the labels are refreshed, so a change it makes to the unlock flags
    // shows at once.
    if (Cheats[hit]->action) Cheats[hit]->action();
    refresh_labels();
    return true;
}

void menu_cheats_enter(int)
{
    menu_reset_input();
    screen_pattern_enter(&S.pattern, 0.25f);
    S.count = cheat_offered_count();
    // Boxes and labels have CHEATS_LISTED_MAX elements, so the count is clamped before code_row()
    // and the loops use it.
    if (S.count > CHEATS_LISTED_MAX) S.count = CHEATS_LISTED_MAX;
    S.rows = code_row() + 1;
    S.new_cheats = false;
    for (int32_t i = 0; i < S.count; ++i) {
        ui_check_box& b = S.boxes[i];
        b = ui_check_box{};
        b.label = &Box_labels[i];
        // Even indices go left and odd ones right: box 5 lands at x 300 and y 90 + 24 * 2 = 138.
        b.label_x = i % 2 == 0 ? 78 : 300;
        b.label_y = 90 + 24 * (i / 2);
        b.value_offset = 170;
        b.right_edge = b.label_x + 190;
        b.on_text = &On_text;
        b.off_text = &Off_text;
        // The box points straight at the profile's switch, so there is no separate copy to commit;
        // the game receives the switches when the screen is popped.
        b.value = &profile().cheats_on[i];
        b.flags = UI_COMPACT;
        ui_toggle_place(&b);
    }
    refresh_labels();
    S.code = ui_code_entry{};
    S.code.x = gr_virtual_width() / 2 - 100;
    S.code.y = gr_virtual_height() - 110;
    S.code.w = 200;
    S.code.h = 24;
    S.focus_row = code_row();
    S.focus_column = 0;
    if (Gr_font_interface < 0) gr_load_font("interfacePC.kf", -1);
    ui_text_button_setup(&S.done, 6, 417, 0, menu_localised(34, "Done"), Gr_font_interface);
    ui_dispatch_reset();
}

void menu_cheats_input(int32_t c)
{
    ui_hot_area* controls[CHEATS_LISTED_MAX + 1];
    controls[0] = &S.done;
    for (int32_t i = 0; i < S.count; ++i) controls[i + 1] = &S.boxes[i];
    const int32_t clicked = ui_dispatch_mouse(controls, S.count + 1, nullptr);
    if (clicked >= 1) {
        // Entry 0 is Done and box i sits at i + 1, so a result of 4 means box 3, at row 1, column
        // 1.
        S.focus_row = (clicked - 1) / 2;
        S.focus_column = (clicked - 1) % 2;
    }
    ui_control* focused = cell(S.focus_row, S.focus_column);
    if (focused && !focused->disabled) {
        if (focused->input(c)) return;
    } else if (focused && ctrl_button_pressed(c, MENU_BUTTON_SELECT, false)) {
        menu_play_sound(MENU_SND_NEGATIVE);
        return;
    }
    if (ctrl_button_repeat(c, MENU_BUTTON_DOWN, false)) {
        move_row(1);
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_UP, false)) {
        move_row(-1);
        menu_play_sound(MENU_SND_SCROLL_UP);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_RIGHT, false)) {
        if (cell(S.focus_row, 1)) {
            S.focus_column = 1;
            menu_play_sound(MENU_SND_SCROLL_UP);
        }
    } else if (ctrl_button_pressed(c, MENU_BUTTON_LEFT, false)) {
        S.focus_column = 0;
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || clicked == 0) {
        back();
    } else if (S.focus_row == code_row() && ctrl_button_pressed(c, MENU_BUTTON_SELECT, false)) {
        menu_cheats_accept_code();
    }
}

void menu_cheats_frame()
{
    menu_fade_step();
    const bool act = screen_pattern_step(&S.pattern, Frametime);
    if (S.pattern.phase <= SCREEN_FADE_OUT) draw();
    saveloc_process();
    Front_end_popups.process();
    if (S.pattern.phase == SCREEN_ACTIVE && !Front_end_popups.query(99) && !saveloc_busy()) menu_cheats_input(controller());
    if (act) {
        cheat_set_from_profile(profile().cheats_on);
        gamestate_pop();
    }
}
