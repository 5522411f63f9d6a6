// The weapon preferences screen: the two columns, the eleven-row window and the rules that keep
// linked hand guns together and the default weapon in the match.
#include "interface/screens/weapon_prefs.h"

#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/menu_backdrop.h"
#include "interface/ui/menu_colors.h"
#include "multiplayer/match_settings.h"
#include "player_weapons/player_settings.h"
#include "player_weapons/weapon_core.h"

// Shows the weapons and the grenades by list position and edits multi_settings directly, so there
// is no separate apply step. Each frame draws first and handles input afterwards, so a change
// shows on the next frame. Input moves a cursor over positions, and the public functions turn a
// position into a weapon type before touching the settings. menu_weapon_prefs_enter has to run
// before the first frame call, because it builds the mouse areas, the Back button and the window.
// Back only starts the frame's leaving phases; the game state changes once phase 3 is reached.
weapon_prefs_state Weapon_prefs;

namespace {

weapon_prefs_state& M = Weapon_prefs;
constexpr int32_t FADE_MS = 900;

// Mouse dispatch order: the arrows, the rows, Back.
enum : int32_t { AT_UP, AT_DOWN, AT_ROWS, AT_BACK = AT_ROWS + WEAPON_PREFS_ROWS, AREAS };

// Bounds the index into weapon_disabled. It also rejects the -1 that stands for no weapon or no
// pair.
bool valid_type(int32_t type) { return type >= 0 && type < MULTI_WEAPON_TYPES; }

// An invalid type is ignored, so callers can pass a missing pair (-1) without testing for it
// first.
void set_out(int32_t type, bool out)
{
    if (valid_type(type)) multi_settings.weapon_disabled[type] = out ? 1 : 0;
}

// Higher positions are drawn higher on the screen, so moving up counts the cursor upwards and
// stops at the grenades. The window follows only when the cursor passes its top row.
void move_up()
{
    if (M.cursor >= WEAPON_PREFS_GRENADES) return;
    ++M.cursor;
    if (M.cursor > M.window_top) M.window_top = M.cursor;
    menu_play_sound(MENU_SND_S_SCROLL_UP);
}

void move_down()
{
    if (M.cursor <= WEAPON_PREFS_FIRST) return;
    --M.cursor;
    // The window shows window_top and the ten positions below it. With window_top 20 it shows 20
    // to 10; a move to 9 sets it to 9 + 11 - 1 = 19, which puts the cursor on the bottom row.
    if (M.cursor < M.window_top - (WEAPON_PREFS_ROWS - 1)) M.window_top = M.cursor + WEAPON_PREFS_ROWS - 1;
    menu_play_sound(MENU_SND_S_SCROLL_DOWN);
}

void draw_entry(int32_t position, int32_t y, bool selected)
{
    const bool in = weapon_prefs_enabled(position);
    // The column alone shows whether the entry is in the match. Both values lie 10 inside their
    // panel, whose left edges are 16 and 269.
    const int32_t x = in ? 26 : 279;
    const int32_t type = weapon_prefs_type(position);
    // The grenades position has type -1, so its icon and name come from their own sources and not
    // from the weapon tables.
    const int32_t icon = position == WEAPON_PREFS_GRENADES ? M.grenades_bitmap : weapon_get_select_icon(type);
    if (icon >= 0) {
        int32_t w = 0, h = 0;
        bm_get_size(icon, &w, &h);
        menu_set_faded_rgba(255, 255, 255, 255);
        gr_bitmap_ex(icon, x, y, 80, 21, 0, 0, w, h, false, false, GR_MODE_2D_BITMAP, true);
    }
    const char* name = position == WEAPON_PREFS_GRENADES ? menu_localised(250, "Grenades")
                       : type >= 0 && type < MENU_WEAPON_NAMES && Menu_weapon_names[type] ? Menu_weapon_names[type]
                                                                                          : *settings_text_slot(149);
    menu_set_faded_color(selected ? Text_selected_color : Text_unselected_color);
    menu_draw_text(x + 84, y, name, Gr_font_interface, GR_MODE_2D_BITMAP);
    // The test for type >= 0 keeps the grenades row, whose type is -1, from ever being marked as
    // the default.
    if (type >= 0 && type == multi_settings.start_weapon)
        settings_text_centred(x + 40, y + 4, menu_localised(251, "Default"), Gr_font_interface);
}

void draw(float slide)
{
    const int32_t left = settings_frame_left(slide), right = settings_frame_right(slide);
    menu_draw_title(18 + left, 32, menu_localised(252, "WEAPON PREFS"), Gr_font_title, -1.0f, false);
    {
        const char* glyph[1] = {"\xAC\xAB "};
        const char* label[1] = {menu_localised(436, "Move Weapon")};
        menu_button_bar(false, 18 - left, 0, 1, glyph, label);
        const char* glyph2[1] = {"\xAD "};
        const char* label2[1] = {menu_localised(550, "Make Default")};
        menu_button_bar(true, 18 - left, 0, 1, glyph2, label2);
    }
    menu_set_faded_color(Ghosting_color);
    gr_rect(16 + left, 77, 227, 294, GR_MODE_2D_FLAT, true);
    gr_rect(269 + right, 77, 227, 294, GR_MODE_2D_FLAT, true);
    // The button is placed again on each draw because left changes with the slide, and placing
    // also moves the rectangle the mouse is tested against.
    ui_text_button_place(&M.back, 6 + left, 417);
    M.back.render(false);
    // While the panels are still sliding, only the title, button bars, empty panels and Back are
    // drawn. The headings and rows below use fixed coordinates that fit the panels only at rest.
    if (slide > 0) return;
    menu_set_faded_color(Text_selected_color);
    settings_text_centred(129, 83, menu_localised(255, "ENABLED"), Gr_font_title);
    settings_text_centred(382, 83, menu_localised(256, "DISABLED"), Gr_font_title);
    menu_set_faded_color(Text_selected_lines_color);
    gr_rect(16, 105, 227, 3, GR_MODE_2D_FLAT, true);
    gr_rect(269, 105, 227, 3, GR_MODE_2D_FLAT, true);
    menu_set_shadow(1, 1);
    for (int32_t k = 0; k < WEAPON_PREFS_ROWS; ++k) {
        const int32_t position = M.window_top - k;
        if (position < WEAPON_PREFS_FIRST) break;
        const int32_t y = 113 + 23 * k;
        const bool selected = position == M.cursor;
        if (selected) settings_highlight_bar(weapon_prefs_enabled(position) ? 16 : 269, y - 3, 227, 23);
        draw_entry(position, y, selected);
    }
    menu_reset_shadow();
    menu_set_faded_color(Text_selected_color);
    // A window top other than the grenades position means that entries are hidden above. The lower
    // mark works the same way: at window_top 13 the last row is 13 - 10 = 3, the first position,
    // so the mark is left out.
    if (M.window_top != WEAPON_PREFS_GRENADES)
        menu_draw_text(247, 109, "\xA9", Gr_font_interface, GR_MODE_2D_BITMAP);
    if (M.window_top - (WEAPON_PREFS_ROWS - 1) != WEAPON_PREFS_FIRST)
        menu_draw_text(247, 355, "\xAA", Gr_font_interface, GR_MODE_2D_BITMAP);
}

void input(int32_t c)
{
    ui_hot_area* areas[AREAS];
    areas[AT_UP] = &M.up_area;
    areas[AT_DOWN] = &M.down_area;
    for (int32_t k = 0; k < WEAPON_PREFS_ROWS; ++k) {
        // Rows that would fall below the first list position are disabled before the dispatch, so
        // a click cannot select a position outside the list.
        M.rows[k].disabled = M.window_top - k < WEAPON_PREFS_FIRST ? 1 : 0;
        areas[AT_ROWS + k] = &M.rows[k];
    }
    areas[AT_BACK] = &M.back;
    int32_t under = -1;
    const int32_t clicked = ui_dispatch_mouse(areas, AREAS, &under);
    // Pressing the button on a row moves the cursor at once, before any click is reported. The
    // actions below all work on M.cursor, so it has to be on the pressed row by then.
    if (mouse_button_pressed(0) && under >= AT_ROWS && under < AT_BACK) {
        const int32_t position = M.window_top - (under - AT_ROWS);
        if (position != M.cursor) {
            M.cursor = position;
            menu_play_sound(MENU_SND_SCROLL_DOWN);
        }
    }
    const bool row_click = clicked >= AT_ROWS && clicked < AT_BACK;
    const ui_weapon_pref_row* row = row_click ? &M.rows[clicked - AT_ROWS] : nullptr;
    const bool left_half = row && row->half == 0, right_half = row && row->half == 1;
    const bool crossed = row && row->crossed;
    // Read after the cursor may have moved, so it describes the row that was just pressed.
    const bool in = weapon_prefs_enabled(M.cursor);
    const bool weapon_row = M.cursor != WEAPON_PREFS_GRENADES;
    // The chain runs at most one action per frame, and an earlier branch wins when several inputs
    // arrive together.
    if (ctrl_button_repeat(c, MENU_BUTTON_UP, false) || mouse_button_pressed(MOUSE_WHEEL_UP) || clicked == AT_UP) {
        move_up();
    } else if (ctrl_button_repeat(c, MENU_BUTTON_DOWN, false) || mouse_button_pressed(MOUSE_WHEEL_DOWN) ||
               clicked == AT_DOWN) {
        move_down();
    } else if (ctrl_button_repeat(c, MENU_BUTTON_LEFT, false) || (left_half && crossed) ||
               (left_half && weapon_row && !in)) {
        // Reached by the left button, by a drag across the middle that ends on the left half, or
        // by a click on the left half for a weapon that is out. A plain left-half click on a
        // weapon already in the match falls through to the default branch.
        weapon_prefs_enable(M.cursor);
        menu_play_sound(MENU_SND_S_SCROLL_UP);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_RIGHT, false) || right_half) {
        weapon_prefs_disable(M.cursor);
        menu_play_sound(MENU_SND_S_SCROLL_DOWN);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_SELECT, false) || left_half) {
        // Grenades cannot be the default weapon, so selecting that row does nothing.
        if (weapon_row) {
            weapon_prefs_make_default(M.cursor);
            menu_play_sound(MENU_SND_S_SELECT);
        }
    } else if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || clicked == AT_BACK) {
        settings_frame_leave(&M.frame);
        menu_start_fade_out(FADE_MS);
        menu_play_sound(MENU_SND_BACK);
    }
}

} // namespace

int32_t weapon_prefs_type(int32_t position)
{
    // Positions 3 to 19 index the order table directly. The grenades position is excluded along
    // with everything outside the list.
    if (position < WEAPON_PREFS_FIRST || position >= WEAPON_PREFS_GRENADES) return -1;
    return Player_default_weapon_order[position];
}

bool weapon_prefs_enabled(int32_t position)
{
    if (position == WEAPON_PREFS_GRENADES) return multi_settings.grenades != 0;
    const int32_t type = weapon_prefs_type(position);
    return valid_type(type) && multi_settings.weapon_disabled[type] == 0;
}

int32_t weapon_prefs_pair(int32_t type)
{
    // The pairs are 0 with 2, 4 with 5 and 15 with 16. Each is listed in both directions, so the
    // result does not depend on which of the two the player picked.
    switch (type) {
    case 0: return 2;
    case 2: return 0;
    case 4: return 5;
    case 5: return 4;
    case 15: return 16;
    case 16: return 15;
    default: return -1;
    }
}

void weapon_prefs_enable(int32_t position)
{
    if (position == WEAPON_PREFS_GRENADES) {
        multi_settings.grenades = 1;
        return;
    }
    const int32_t type = weapon_prefs_type(position);
    set_out(type, false);
    // Without this the two linked types could end up in different columns. For a type with no pair
    // the call does nothing.
    set_out(weapon_prefs_pair(type), false);
}

void weapon_prefs_disable(int32_t position)
{
    if (position == WEAPON_PREFS_GRENADES) {
        multi_settings.grenades = 0;
        return;
    }
    const int32_t type = weapon_prefs_type(position);
    const int32_t pair = weapon_prefs_pair(type);
    // The default weapon stays in the match, and so does a gun linked to it.
    if (type < 0 || type == multi_settings.start_weapon || (pair >= 0 && pair == multi_settings.start_weapon)) return;
    // Both types go out together, which is only reached when neither of them is the default.
    set_out(type, true);
    set_out(pair, true);
}

void weapon_prefs_make_default(int32_t position)
{
    const int32_t type = weapon_prefs_type(position);
    if (type < 0) return;
    multi_settings.start_weapon = type;
    // Enabling after the change keeps the rule that the default weapon is in the match, even if it
    // was picked from the disabled column.
    weapon_prefs_enable(position);
}

void menu_weapon_prefs_enter(int)
{
    menu_reset_input();
    settings_frame_enter(&M.frame);
    // Starts on the highest weapon position, one below the grenades, with the window at its top.
    M.cursor = 19;
    M.window_top = WEAPON_PREFS_GRENADES;
    M.grenades_bitmap = bm_load("grenades.tga");
    menu_load_bitmaps();
    M.up_area = ui_control{};
    M.up_area.x = 246, M.up_area.y = 110, M.up_area.w = 20, M.up_area.h = 20;
    M.down_area = ui_control{};
    M.down_area.x = 246, M.down_area.y = 355, M.down_area.w = 20, M.down_area.h = 20;
    for (int32_t k = 0; k < WEAPON_PREFS_ROWS; ++k) {
        M.rows[k] = ui_weapon_pref_row{};
        // A row spans both columns, x 15 to 494, so its middle at 255 falls in the gap between the
        // panels, which end at 243 and start again at 269.
        M.rows[k].x = 15, M.rows[k].y = 110 + 23 * k, M.rows[k].w = 480, M.rows[k].h = 23;
    }
    // The font has to be loaded before the Back button is set up, because the setup measures the
    // text with it.
    if (Gr_font_interface < 0) gr_load_font("interfacePC.kf", -1);
    ui_text_button_setup(&M.back, 6, 417, 0, menu_localised(28, "Back"), Gr_font_interface);
    ui_dispatch_reset();
}

void menu_weapon_prefs_frame()
{
    menu_draw_backdrop(-1.0f);
    menu_fade_step();
    settings_frame_step(&M.frame, Frametime);
    if (M.frame.phase <= 2) draw(settings_frame_slide(&M.frame));
    Front_end_popups.process();
    if (settings_frame_takes_input(&M.frame)) input(Ctrl_menu_controller);
    // acted makes the state change a single request, even if further frames run in phase 3.
    if (M.frame.phase == 3 && !M.frame.acted) {
        M.frame.acted = true;
        gamestate_set(GS_MULTI_SETTINGS, false);
    }
}
