// The multiplayer game settings screen (state 29): the rules of the coming match by game type,
// the bot count and difficulty, and the level, each written into the match settings record the
// moment it changes; on to the weapon preferences (30) or to team selection (33). An empty
// level list leaves the record's level alone and refuses to continue. Main thread only.
#pragma once

#include "interface/screens/settings_frame.h"
#include "interface/value_field.h"
#include "interface/ui/menu_controls.h"
#include "multiplayer/match_settings.h"

#include <cstdint>

constexpr int32_t MULTI_SETTINGS_ROWS = 13;
constexpr int32_t MULTI_SETTINGS_FIELDS = 10;
constexpr int32_t MULTI_SETTINGS_ROW_LEVEL = 11;
constexpr int32_t MULTI_SETTINGS_ROW_CONTINUE = 12;

enum : int32_t { MULTI_SETTINGS_WEAPON_PREFS = 0, MULTI_SETTINGS_CONTINUE = 1, MULTI_SETTINGS_BACK = 2 };

struct multi_settings_screen_state {
    settings_frame frame;
    multi_settings_record edit;   // the edit copy, always one human player
    int32_t row = 0;              // multi_settings_row
    int32_t level = 0;            // index into the game type's level list
    int32_t action = -1;
    bool set_up = false;
    ui_value_field fields[MULTI_SETTINGS_FIELDS];   // bots, one shot, time, powerups, reloads, ammo,
                                                    // difficulty, then the rows 1, 2 and 3
    ui_control weapon_area, picture_area, continue_area, name_area;
    ui_control row_areas[10];
    ui_arrow_button level_left, level_right;
    ui_text_button back, next;
    int32_t frame_bitmaps[4] = {-1, -1, -1, -1};
};
extern multi_settings_screen_state Multi_settings_screen;

// The controllers the player set-up hands out, cut by Continue to the current one.
extern int32_t Multi_settings_controllers[MULTI_LOCAL_PLAYERS];
extern int32_t Multi_settings_controller_count;

// The list of levels a game type offers (bagman and regime share one, arena and team arena one).
int32_t multi_settings_level_list(int32_t game_type);
// The next row shown for the game type from row, one step down (or up when backwards), wrapping.
int32_t multi_settings_next_row(int32_t game_type, int32_t row, bool backwards);
// Steps the focused row's value one way (direction -1 or 1), as left and right do.
void multi_settings_step(int32_t direction);
// The value text row shows for the current game type (empty where the row has none).
void multi_settings_value_text(int32_t row, char* out, int32_t size);
// The continue checks in their order; on success the fade to team selection starts.
void multi_settings_continue();
