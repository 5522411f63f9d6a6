// The team selection (state 33): the last step before a bot match. It lists the human players,
// then the bots; each human puts himself and the first player puts the bots into the red or
// the blue team (team game types); the first player swaps any bot for a bot saved in a player's
// profile, sees a bot's qualities, and starts the match or goes back to the match settings.
// Every human drives his own row with his own controller. Main thread only.
#pragma once

#include "interface/screens/settings_frame.h"
#include "interface/ui/menu_controls.h"
#include "interface/ui/ui_control.h"
#include "multiplayer/match_settings.h"
#include "player_weapons/profile.h"

#include <cstdint>

constexpr int32_t TEAM_SELECT_BOTS = 5;        // bot slots the screen fills
constexpr int32_t TEAM_SELECT_ROWS = 6;        // participant rows
constexpr int32_t TEAM_SELECT_CONTINUE = 6;    // the continue line's position
constexpr int32_t TEAM_SELECT_LIST_MAX = MULTI_LOCAL_PLAYERS * PROFILE_BOTS;
constexpr int32_t TEAM_SELECT_LIST_VISIBLE = 6;
constexpr int32_t TEAM_SELECT_LIST_ROWS = 5;   // click rows of the load list
constexpr int32_t TEAM_NONE = 2;
enum : int32_t { TEAM_SELECT_START = 6, TEAM_SELECT_BACK = 8 };

// Where the qualities a bot slot plays with are kept in its tuning values; camping stays the
// persona's.
enum : int32_t {
    BOT_TUNING_HEALTH = 0,
    BOT_TUNING_ACCURACY = 1,
    BOT_TUNING_AGILITY = 2,
    BOT_TUNING_AGGRESSION = 3,
    BOT_TUNING_DAMAGE = 4,
};

// The six qualities in the order the screen shows them.
enum : int32_t { QUALITY_HEALTH, QUALITY_ACCURACY, QUALITY_AGILITY, QUALITY_AGGRESSION, QUALITY_DAMAGE,
                 QUALITY_CAMPING, QUALITY_COUNT };

struct team_select_state {
    settings_frame frame;
    bool set_up = false;
    int32_t selected = 0, previous = 0;
    bool continue_enabled = false;
    int32_t action = 0;
    float panel_slide = 0;   // the bot panel of games without teams: 0 shown, 1 away
    bool panel_away = false;
    // The load list: saved bots in use of every named human profile, as player x 5 + slot.
    int32_t list[TEAM_SELECT_LIST_MAX] = {};
    bot_persona saved[TEAM_SELECT_LIST_MAX] = {};
    multi_custom_bot custom[TEAM_SELECT_LIST_MAX] = {};
    int32_t list_count = 0;
    bool list_open = false;
    int32_t list_selection = 0, list_first = 0;
    int32_t loaded[TEAM_SELECT_BOTS] = {};   // list entry loaded into each bot slot, -1 none
    int32_t own_tuning[TEAM_SELECT_BOTS][5] = {};   // each slot's rolled qualities, back on unload
    int32_t bot_icons[TEAM_SELECT_BOTS] = {};
    int32_t star = -1;
    ui_team_slot slots[TEAM_SELECT_ROWS];
    ui_control rows[TEAM_SELECT_ROWS];
    ui_control continue_area;
    ui_control list_rows[TEAM_SELECT_LIST_ROWS];
    ui_text_button unload, back, load, go;
};
extern team_select_state Team_select;

void menu_team_select_enter(int previous);
void menu_team_select_frame();

// Game types 1, 2, 4 and 7 are played in teams.
bool team_select_is_team_game(int32_t game_type);
// Fills the bot slots with different personas where there are enough, then reuses them; with
// no persona loaded the program stops.
void team_select_fill_slots();
// The qualities of a bot at the match difficulty, with their jitter, into the slot's tuning.
void team_select_roll_qualities(multi_bot_slot* slot, int32_t difficulty);
// What the screen shows of bot j: its loaded saved bot's qualities, else its slot's.
void team_select_bot_qualities(int32_t bot, int32_t out[QUALITY_COUNT]);
const char* team_select_bot_name(int32_t bot);
// The icon of the multiplayer character with that skin (any case) and entity class; model 0's
// when none matches, -1 for an empty table.
int32_t team_select_icon_for(const char* skin, int32_t entity_class);
int32_t team_select_participants();
int32_t* team_select_team_of(int32_t participant);
// The red/blue rule; moves the selection off a continue line that became disabled.
void team_select_check_continue();
// Loads list entry k into the selected bot's slot; false (and a beep) when it is already in.
bool team_select_load(int32_t entry);
void team_select_unload(int32_t bot);
// One frame of player i's menu input; true when it consumed the frame.
bool team_select_player_input(int32_t player);
