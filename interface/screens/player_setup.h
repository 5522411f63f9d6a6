// The player set-up (state 32) of a split-screen bot match: each local player chooses a profile,
// a name, a character model and his options in a panel of his own with his own controller, and
// declares himself ready. When all are ready the match goes on to the team selection, or starts
// at once. Main thread only.
#pragma once

#include "interface/screens/settings_frame.h"
#include "interface/ui/menu_controls.h"
#include "interface/ui/ui_control.h"
#include "multiplayer/match_settings.h"

#include <cstdint>

// What a panel shows and reads.
enum : int32_t {
    SETUP_PROFILE_ROW = 0,
    SETUP_NAME_ROW = 1,
    SETUP_MODEL_ROW = 2,
    SETUP_OPTIONS_ROW = 3,
    SETUP_CONTINUE_ROW = 4,
    SETUP_TYPING = 6,
    SETUP_READY = 7,
    SETUP_DEVICES = 10,
    SETUP_PROFILES = 11,
};
enum : int32_t { SETUP_ACTION_BACK = 1, SETUP_ACTION_OPTIONS = 2, SETUP_ACTION_CONTINUE = 3 };

constexpr int32_t SETUP_NAME_MAX = 8;       // characters typed
constexpr int32_t SETUP_PLAYER_NAME = 10;   // characters a player name keeps
constexpr int32_t SETUP_LIST_ROWS = 7;
constexpr int32_t SETUP_DEVICES_MAX = 4;

struct player_setup_panel {
    int32_t state = SETUP_PROFILE_ROW;
    int32_t model = 0;
    char typing[SETUP_NAME_MAX + 1] = {};
    char* typing_end = typing;
    int32_t key_row = 3, key_column = 6;   // the accept cell, so Enter accepts
    int32_t device = 0;                     // position in the device list
    int32_t list_selection = 0, list_first = 0;
};

struct player_setup_state {
    settings_frame frame;
    bool store_started = false;
    bool wheel_mode = false;
    bool profile_row_enabled = true;
    int32_t action = 0, action_player = 0;
    bool options_opened = false;   // the options screen was pushed from here
    player_setup_panel panels[MULTI_LOCAL_PLAYERS];
    ui_text_button go, back;
    ui_control areas[5];   // profile, name, model, options and continue rows
    ui_control list_rows[SETUP_LIST_ROWS];
    int32_t star_128 = -1, star_32 = -1, padlock = -1;
    // The save devices: the profile store's location indexes.
    int32_t devices[SETUP_DEVICES_MAX] = {};
    int32_t device_count = 0;
};
extern player_setup_state Player_setup;

void menu_player_setup_enter(int previous);
void menu_player_setup_frame();

int32_t player_setup_players();
// Whether player i may play the character: its lock passes his profile's unlock test (for
// players 1-3 with empty profiles, player 0's).
bool player_setup_model_unlocked(int32_t player, int32_t model);
// One frame of player i's input by his panel's state.
void player_setup_player_input(int32_t player);
// The entries of a device's profile list: "[Default]" and the device's profiles.
int32_t player_setup_list_count(int32_t device);
// Whether entry k (0 "[Default]") of the device's list can be taken by player i now.
bool player_setup_entry_usable(int32_t player, int32_t device, int32_t entry);
// Takes entry k of the device's list for player i; false when it cannot be taken.
bool player_setup_take_entry(int32_t player, int32_t device, int32_t entry);
