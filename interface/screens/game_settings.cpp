// The game settings screen: HUD, subtitles, hints, vibration and auto-switch check boxes, and
// the weapon priority list.
#include "interface/screens/game_settings.h"

#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "graphics/font.h"
#include "interface/screens/options_menu.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"
#include "player_weapons/weapon_core.h"

#include <initializer_list>

game_settings_state Game_settings;

namespace {

game_settings_state& M = Game_settings;
// Edits go into the options menu's working copy; Options_menu.changed records that something was
// altered.
player_settings& working() { return Options_menu.working; }

constexpr int32_t LIST_X = 250, LIST_Y = 116, ROW_H = 20;

struct check_def {
    int32_t y, label, option;   // option: byte 1262 + option
};
// A row's position is its focus number and its index in the mouse areas as well, so the order here
// is also the order in which up and down walk the boxes.
constexpr check_def Checks[GAME_SETTINGS_CHECKS] = {
    {107, 321, 9}, {139, 322, 8}, {171, 724, 10}, {234, 323, 3}, {266, 324, 4}, {323, 325, 11}, {352, 326, 12},
};

// Mouse dispatch order after the check boxes.
enum : int32_t { AT_LIST = 7, AT_RESET = 8, AT_DONE = 9, AT_BAR = 10, AREAS = 11 };

const char* Unknown_weapon;
// Holds addresses of name pointers rather than the names themselves, which is the form
// M.list.entries takes.
const char* const* Entries[GAME_SETTINGS_LIST];

// Row k of the list is entry k + 3 of the weapon order; the first three entries aren't shown or
// changed by the list.
int32_t* order_entries() { return working().weapon_order + GAME_SETTINGS_LIST_FIRST; }

// The list shows the working copy's entries as they are now, in their own order.
void seed_list()
{
    Unknown_weapon = *settings_text_slot(149);
    for (int32_t k = 0; k < GAME_SETTINGS_LIST; ++k) {
        const int32_t type = order_entries()[k];
        M.base[k] = type;
        // The order starts as the identity, so row k shows base[k] until something is moved.
        M.list.order[k] = k;
        // A type outside the name table shows the text of slot 149 instead of indexing past the
        // names.
        Entries[k] = type >= 0 && type < MENU_WEAPON_NAMES ? &Menu_weapon_names[type] : &Unknown_weapon;
    }
}

// Applies the list's order to the snapshot in base, not to the current entries, so it can run on
// every input frame without shuffling twice. With base 5, 7, 9 and order 2, 0, 1 the entries
// become 9, 5, 7.
void write_back()
{
    for (int32_t k = 0; k < GAME_SETTINGS_LIST; ++k) {
        const int32_t e = M.list.order[k];
        // An order index out of range falls back to the row's own snapshot entry.
        order_entries()[k] = e >= 0 && e < GAME_SETTINGS_LIST ? M.base[e] : M.base[k];
    }
}

// Resets the working settings as a whole, not just the options shown here. The list must be seeded
// again afterwards: base still holds the old order, and the next write_back would put it back.
void reset_yes()
{
    player_settings_init(&working(), nullptr, false);
    player_settings_default_weapon_order(&working());
    seed_list();
    Options_menu.changed = true;
}

void draw(float slide)
{
    // The check boxes' side and the list's side have separate offsets, so each thing drawn must
    // use the one for its side.
    const int32_t left = settings_frame_left(slide), right = settings_frame_right(slide);
    menu_set_faded_color(Ghosting_color);
    gr_rect(278 + right, LIST_Y, 212, 240, GR_MODE_2D_FLAT, true);
    menu_set_faded_color(Text_selected_lines_color);
    for (int32_t x : {250, 275, 490}) gr_rect(x + right, LIST_Y, 3, 240, GR_MODE_2D_FLAT, true);
    menu_draw_title(18 + left, 32, menu_localised(257, "GAME SETTINGS"), Gr_font_title, -1.0f, false);
    menu_set_faded_color(Text_selected_color);
    menu_draw_text(18 + left, 75, menu_localised(328, "GAME PREFS"), -1, GR_MODE_2D_BITMAP);
    menu_draw_text(18 + left, 202, menu_localised(329, "VIBRATION"), -1, GR_MODE_2D_BITMAP);
    menu_draw_text(18 + left, 289, menu_localised(330, "WEAPONS"), -1, GR_MODE_2D_BITMAP);
    menu_draw_text(250 + right, 75, menu_localised(331, "WEAPON PRIORITY"), -1, GR_MODE_2D_BITMAP);
    // The cursor counts over all 17 entries, r within the window. Cursor 14 with first_visible 5
    // gives r = 9 and y = 116 + 180 = 296; outside 0 to 11 no frame is drawn.
    const int32_t r = M.cursor - M.list.first_visible;
    if (M.column == 1 && r >= 0 && r < GAME_SETTINGS_ROWS) {
        if (M.list.moving) {
            menu_set_faded_color(Ghosting_controls_color);
            gr_rect(278 + right, LIST_Y + ROW_H * r, 212, 20, GR_MODE_2D_FLAT, true);
        }
        menu_set_faded_color(Text_selected_color);
        menu_draw_focus_frame(280 + right, LIST_Y + ROW_H * r, 208, 20, 1);
    }
    // A copy is shifted for drawing, so M.bar, which the mouse is tested against, keeps its
    // resting place.
    ui_scroll_bar shifted = M.bar;
    shifted.x += right;
    ui_scroll_bar_render(&shifted);
    for (int32_t i = 0; i < GAME_SETTINGS_CHECKS; ++i) {
        M.checks[i].scroll_x = left;
        M.checks[i].render(M.column == 0 && M.left_focus == i);
    }
    M.list.scroll_x = right;
    M.list.render(M.column == 1);
    menu_set_shadow(1, 1);
    for (int32_t k = 0; k < GAME_SETTINGS_ROWS; ++k) {
        const int32_t row = M.list.first_visible + k;
        if (row < 0 || row >= GAME_SETTINGS_LIST) break;
        // Icons come from the working copy while the names go through the list's order; they agree
        // because write_back follows the list's input.
        const int32_t bm = weapon_get_select_icon(order_entries()[row]);
        if (bm < 0) continue;
        int32_t w = 0, h = 0;
        bm_get_size(bm, &w, &h);
        menu_set_faded_rgba(255, 255, 255, 255);
        menu_draw_bitmap_ex_shadowed(bm, 282 + right, 118 + ROW_H * k, w / 2, 16, 0, 0, w, h, false, false,
                                     GR_MODE_2D_BITMAP);
    }
    menu_reset_shadow();
    const char* glyph[1] = {"\xAD "};
    const char* label[1] = {M.list.moving ? menu_localised(30, "Accept") : menu_localised(35, "Modify")};
    menu_button_bar(true, 18 - left, 0, 1, glyph, label);
    settings_buttons_render(&M.reset, &M.done, left, right);
}

void input(int32_t c)
{
    ui_hot_area* areas[AREAS];
    for (int32_t i = 0; i < GAME_SETTINGS_CHECKS; ++i) areas[i] = &M.checks[i];
    areas[AT_LIST] = &M.list;
    areas[AT_RESET] = &M.reset;
    areas[AT_DONE] = &M.done;
    areas[AT_BAR] = &M.bar;
    int32_t under = -1;
    // Taken before the dispatch, which may itself alter the moving state, so a click that belongs
    // to a move doesn't also switch the column.
    const bool was_moving = M.list.moving != 0;
    const int32_t clicked = ui_dispatch_mouse(areas, AREAS, &under);
    if (!was_moving && mouse_button_pressed(0)) {
        if (under >= 0 && under < GAME_SETTINGS_CHECKS) {
            M.column = 0;
            M.left_focus = under;
        } else if (under == AT_LIST) {
            M.column = 1;
        }
    }
    // While an entry is being moved the list gets all the input; the column can't change and the
    // screen can't be left until the move ends. Writing back on each frame keeps the icons in step
    // with the names.
    if (M.list.moving) {
        if (M.list.input(c)) Options_menu.changed = true;
        write_back();
        return;
    }
    // The cast gives both branches one common type, which the conditional operator needs.
    ui_control* focused = M.column == 0 ? static_cast<ui_control*>(&M.checks[M.left_focus]) : &M.list;
    if (focused->input(c)) Options_menu.changed = true;
    write_back();
    // The input above may just have started a move, and the same press must not act on the screen
    // too.
    if (M.list.moving) return;
    const bool left_column = M.column == 0;
    if (ctrl_button_repeat(c, MENU_BUTTON_UP, false) || (left_column && mouse_button_pressed(MOUSE_WHEEL_UP))) {
        // For the list these buttons do nothing here, since its own input has already been run
        // this frame.
        if (left_column) {
            // Adding 6 modulo 7 steps back one box with wrap-around: 3 becomes 2, and 0 becomes 6.
            M.left_focus = (M.left_focus + 6) % GAME_SETTINGS_CHECKS;
            menu_play_sound(MENU_SND_SCROLL_UP);
        }
    } else if (ctrl_button_repeat(c, MENU_BUTTON_DOWN, false) ||
               (left_column && mouse_button_pressed(MOUSE_WHEEL_DOWN))) {
        if (left_column) {
            M.left_focus = (M.left_focus + 1) % GAME_SETTINGS_CHECKS;
            menu_play_sound(MENU_SND_SCROLL_DOWN);
        }
    } else if (ctrl_button_repeat(c, MENU_BUTTON_LEFT, false)) {
        if (!left_column) {
            M.column = 0;
            menu_play_sound(MENU_SND_SCROLL_UP);
        }
    } else if (ctrl_button_repeat(c, MENU_BUTTON_RIGHT, false)) {
        if (left_column) {
            M.column = 1;
            menu_play_sound(MENU_SND_SCROLL_DOWN);
        }
    } else if (ctrl_button_repeat(c, MENU_BUTTON_TAB, false) || clicked == AT_RESET) {
        settings_ask_defaults(reset_yes, c);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || clicked == AT_DONE) {
        menu_play_sound(MENU_SND_BACK);
        settings_frame_leave(&M.frame);
    }
}

} // namespace

void menu_game_settings_enter(int)
{
    menu_reset_input();
    M.column = 0;
    M.left_focus = 0;
    int32_t widest = 0;
    for (int32_t i = 0; i < GAME_SETTINGS_CHECKS; ++i) {
        ui_check_box& b = M.checks[i];
        b = ui_check_box{};
        b.label = settings_text_slot(Checks[i].label);
        b.label_x = 78;
        b.label_y = Checks[i].y;
        // The box points straight at the option byte, so a toggle changes the working copy at
        // once.
        b.value = &working().options[Checks[i].option];
        const int32_t w = menu_text_width(*b.label, -1);
        widest = w > widest ? w : widest;
    }
    for (ui_check_box& b : M.checks) {
        // Needs the widest label of all the boxes, hence a second loop. With a widest label of 180
        // the values start at offset 200 and the right edge is 298, one column for all seven
        // boxes.
        b.value_offset = widest + 20;
        b.right_edge = 78 + widest + 40;
        ui_toggle_place(&b);
    }
    M.list = ui_order_list{};
    M.list.x = LIST_X;
    M.list.y = LIST_Y;
    M.list.w = 239;
    M.list.h = 240;
    M.list.label_x = LIST_X;
    M.list.label_y = LIST_Y;
    M.list.value_offset = 235;
    M.list.flags = UI_LABEL_RIGHT | UI_NO_MARKER;
    M.list.entries = Entries;
    M.list.fixed_count = GAME_SETTINGS_LIST;
    M.list.visible_rows = GAME_SETTINGS_ROWS;
    M.list.row_height = ROW_H;
    M.list.number_x = 23;
    M.cursor = 0;
    M.list.selected_row = &M.cursor;
    // Has to follow the reset of M.list above, which would wipe the order that is filled in here.
    seed_list();
    settings_frame_enter(&M.frame);
    settings_buttons_make(&M.reset, &M.done, 417);
    // The bar is given the list's own first_visible, so both work on one scroll position.
    ui_list_init(&M.bar, 494, 116, 16, 240, GAME_SETTINGS_ROWS, GAME_SETTINGS_LIST, &M.list.first_visible);
    ui_dispatch_reset();
}

void menu_game_settings_frame()
{
    // Outside phase 1 the dispatcher runs without areas, so none of this screen's controls is
    // offered to the mouse during the slides.
    if (M.frame.phase != 1) ui_dispatch_mouse(nullptr, 0, nullptr);
    settings_frame_run(&M.frame, draw, input);
}
