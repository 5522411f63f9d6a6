// The bot manager (state 34): creates, names, dresses, trains, orders, saves, deletes and loads
// the five saved bots of local player 0's profile, and opens a bot's statistics. The traits and
// weapon-order panels (bot_traits.cpp) work on the same state. Main thread only.
#pragma once

#include "interface/ui/menu_controls.h"
#include "interface/ui/menu_widgets.h"
#include "interface/value_field.h"
#include "player_weapons/profile.h"

#include <cstdint>

enum : int32_t {
    BOT_ROW_NEW,
    BOT_ROW_LOAD,
    BOT_ROW_DELETE,
    BOT_ROW_SAVE,
    BOT_ROW_NAME,
    BOT_ROW_MODEL,
    BOT_ROW_TRAITS,
    BOT_ROW_WEAPONS,
    BOT_ROW_STATS,
    BOT_ROWS
};
enum : int32_t {
    BOT_TRAIT_HEALTH,
    BOT_TRAIT_ACCURACY,
    BOT_TRAIT_AGILITY,
    BOT_TRAIT_DAMAGE,
    BOT_TRAIT_AGGRESSION,
    BOT_TRAIT_CAMPING,
    BOT_TRAITS
};
// The mouse controls, in dispatch order.
enum : int32_t {
    BOT_CTRL_ROWS = 0,
    BOT_CTRL_SLOTS = 9,
    BOT_CTRL_BACK = 14,
    BOT_CTRL_MODEL_LEFT = 15,
    BOT_CTRL_MODEL_RIGHT = 16,
    BOT_CTRL_WEAPONS = 17,
    BOT_CTRL_AGGRESSION = 18,
    BOT_CTRL_CAMPING = 19,
    BOT_CTRL_SCROLL = 20,
    BOT_CTRL_NUMBERS = 21,
    BOT_CTRL_TRAITS = 25,
    BOT_CONTROLS = 31
};
constexpr int32_t BOT_LEAVE_STATS = 8;
constexpr int32_t BOT_LEAVE_BACK = 10;
constexpr int32_t BOT_NAME_MAX = 8;
constexpr int32_t BOT_NEW_WEAPONS = 17;
constexpr int32_t BOT_LIST_VISIBLE = 8;
constexpr int32_t BOT_LIST_ROW = 27;
constexpr float BOT_PANEL_SECONDS = 0.25f;
constexpr int32_t BOT_FADE_MS = 900;
constexpr int32_t BOT_SCROLL_MS = 200;

// The weapon list: picks an entry, drags it to a row boundary, drops it there.
struct bot_weapon_list : ui_hot_area {
    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
};
// Aggressiveness and camping tendency, set by pointer only.
struct bot_trait_slider : ui_hot_area {
    int32_t trait = BOT_TRAIT_AGGRESSION;
    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
};

struct bot_manager_state {
    profile_bot bot;  // the one being edited
    bool clean;
    bool active;
    int32_t selection, previous_selection;
    bool editing;
    int32_t slot;   // the slot the slot list points at
    int32_t trait;  // 0..5
    int32_t model, model_before;
    int32_t weapons[BOT_WEAPON_PREFS];  // the order shown, committed to the bot on a finished move
    int32_t cursor;
    int32_t first_visible, last_visible;
    bool move_mode;
    char name[BOT_NAME_MAX + 1];
    char* name_end;
    int32_t key_row, key_column;
    int32_t phase;  // 0 slide in, 1 active, 2 slide out, 3 act
    float phase_timer;
    float panel_timers[BOT_ROWS];
    menu_rect panel_from;
    int32_t leave_action;
    bool available[BOT_ROWS];
    int32_t arrow_flash[2];  // frames left of the model arrows' flash
    // The pointer's drag of a weapon: the entry picked, the boundary it would drop at.
    int32_t drag_entry, drag_insert;
    bool drag_moved;
    uint32_t drag_scroll_ms;
    bool drag_scrolled;
    int32_t number_values[4];
    int32_t alias_bitmap, star_bitmap, arrow_bitmap;
    ui_menu_item_area rows[BOT_ROWS], slots[PROFILE_BOTS], trait_rows[BOT_TRAITS];
    ui_text_button back;
    ui_menu_item_area arrows[2];
    bot_weapon_list list;
    bot_trait_slider sliders[2];
    ui_scroll_bar scroll;
    ui_value_field numbers[4];
    ui_hot_area* controls[BOT_CONTROLS];
};
extern bot_manager_state Bot_manager;

void menu_bot_manager_enter(int previous);
void menu_bot_manager_frame();
void menu_bot_manager_input(int32_t controller);
// The mouse's part of the input; true when it acted for this frame.
bool menu_bot_manager_mouse();
void menu_bot_manager_activate();
void menu_bot_manager_end_edit();
// False when there is no character to make the bot of.
bool menu_bot_manager_new_bot();
void menu_bot_manager_load_slot(int32_t slot);
void menu_bot_manager_write_slot(int32_t slot);
void menu_bot_manager_delete_slot();
void menu_bot_manager_after_delete();
// The first slot from `from` (stepping by +1 or -1, wrapping) that is in use or free, -1 none.
int32_t menu_bot_manager_pick_slot(int32_t from, int32_t step, bool in_use);
// Moves the selection to a row, with the panel's move.
void menu_bot_manager_select_row(int32_t row);
// The rows' availability from the slots and the bot in hand.
void menu_bot_manager_update_rows(bool bot_loaded);
// The first character of this entity class and skin, 0 when none matches.
int32_t menu_bot_manager_find_model(int32_t entity_class, const char* skin);
// The panel box of a row; the box the selected row's panel stands in this frame.
menu_rect menu_bot_manager_panel_rect(int32_t row);
menu_rect menu_bot_manager_panel_now();

// Traits and weapons (bot_traits.cpp).
bool trait_raise(int32_t trait);
bool trait_lower(int32_t trait);
int32_t trait_value(int32_t trait);
void menu_bot_manager_repeat(int32_t controller, int32_t button);
void menu_bot_manager_restore_repeat(int32_t controller);
void menu_bot_manager_traits_input(int32_t controller);
void menu_bot_manager_weapons_input(int32_t controller);
void menu_bot_manager_commit_weapons();
// The pointer held on the weapon list: the insertion point and the scrolling past its ends.
void menu_bot_manager_weapons_drag(int32_t px, int32_t py);
void menu_bot_manager_place_trait_controls();
void menu_bot_manager_open_number(int32_t trait);
void menu_bot_manager_draw_traits();
void menu_bot_manager_draw_weapons();
// The shown name of a weapon type: string 149 for a type the name table lacks.
const char* menu_bot_manager_weapon_name(int32_t type);
// Keeps the window of eight around the cursor.
void menu_bot_manager_follow_cursor();
// Gives every saved bot of local player 0's profile top traits and no points left.
void bot_max_out_profile(player_profile* profile);
