// The game settings screen (state 24): seven option check boxes on the left, the weapon
// priority list (entries 3-19 of the working copy's weapon order) with its scroll bar on the
// right. Reordering writes straight into the working copy.
#pragma once

#include "interface/screens/settings_frame.h"

constexpr int32_t GAME_SETTINGS_CHECKS = 7;
constexpr int32_t GAME_SETTINGS_LIST = 17;      // weapon order entries 3 to 19
constexpr int32_t GAME_SETTINGS_LIST_FIRST = 3;
constexpr int32_t GAME_SETTINGS_ROWS = 12;

struct game_settings_state {
    settings_frame frame;
    int32_t column;      // 0 the check boxes, 1 the priority list
    int32_t left_focus;
    ui_check_box checks[GAME_SETTINGS_CHECKS];
    ui_order_list list;
    int32_t cursor;
    int32_t base[GAME_SETTINGS_LIST];   // the weapon types the list's order indexes
    ui_scroll_bar bar;
    ui_text_button reset, done;
};
extern game_settings_state Game_settings;
