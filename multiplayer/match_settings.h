// The match settings that the set-up screens fill before a match starts, the split-screen
// player set-up, the bot slots, and the start of a match. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t MULTI_MAX_BOTS = 6;
constexpr int32_t MULTI_MAX_PARTICIPANTS = 6;  // players plus bots
constexpr int32_t MULTI_LOCAL_PLAYERS = 4;
constexpr int32_t MULTI_WEAPON_TYPES = 28;

enum : int32_t {
    MP_GAME_DM = 0,
    MP_GAME_TDM = 1,
    MP_GAME_CTF = 2,
    MP_GAME_BAGMAN = 3,
    MP_GAME_TEAM_BAGMAN = 4,
    MP_GAME_REGIME = 5,
    MP_GAME_ARENA = 6,
    MP_GAME_TEAM_ARENA = 7,
    MP_GAME_TYPES = 8,
};
enum : int32_t { TEAM_RED = 0, TEAM_BLUE = 1 };

struct multi_settings_record {
    int32_t game_type;
    int32_t num_players;
    char level_name[64];
    int32_t num_bots;
    int32_t kill_limit;
    int32_t score_limit;
    int32_t time_limit;
    uint8_t instagib;
    uint8_t reloads;
    uint8_t no_powerups;
    uint8_t unlimited_ammo;
    uint8_t tournament;
    int32_t difficulty;  // bots, 0..2
    uint8_t weapon_disabled[MULTI_WEAPON_TYPES];
    int32_t start_weapon;
    int32_t capture_limit;
    uint8_t team_damage;
    uint8_t disarm_bagman;
    int32_t num_rounds;
    int32_t arena_weapon;
};
extern multi_settings_record multi_settings;

struct multi_player_setup {
    int32_t controller;  // -1 none
    char name[32];
    int32_t character;
    int32_t team;
};
// The four split-screen players of the next match.
extern multi_player_setup multi_player_setups[MULTI_LOCAL_PLAYERS];

// Every setting to its default, and the four split-screen players named "PLR 1".."PLR 4" with
// character 0.
void multi_settings_defaults();

// The multiplayer table's level lists by game type and its characters, as the set-up screens
// read them: counts, and the screen name of an entry (null outside the list).
int32_t multi_type_level_count(int32_t game_type);
const char* multi_type_level_name(int32_t game_type, int32_t index);
int32_t multi_character_count();
const char* multi_character_name(int32_t index);
// Until the table's reader lands, the lists those four answer from: the demo's ps2_multi.tbl
// (tests set their own).
constexpr int32_t MULTI_STAND_IN_LEVELS = 8, MULTI_STAND_IN_CHARACTERS = 8;
struct multi_tables_stand_in_record {
    const char* levels[MP_GAME_TYPES][MULTI_STAND_IN_LEVELS];
    int32_t level_counts[MP_GAME_TYPES];
    const char* characters[MULTI_STAND_IN_CHARACTERS];
    int32_t character_count;
};
extern multi_tables_stand_in_record Multi_tables_stand_in;

// A bot of the next match, filled from a bot persona.
struct multi_bot_slot {
    char name[32];
    char second_name[32];
    uint8_t attributes[112];
    int32_t values[4];
    int32_t team;
};
extern multi_bot_slot multi_bot_slots[MULTI_MAX_BOTS];

// Starts a match of the game type on the level for the local players set up in players.
void multi_start_game(int32_t game_type, const char* level_name, int32_t local_players,
                      const multi_player_setup* players);
// Until the match core lands, what the last start asked (tests read it).
struct multi_start_stand_in_record {
    int32_t calls;
    int32_t game_type;
    char level_name[64];
    int32_t local_players;
    const multi_player_setup* players;
};
extern multi_start_stand_in_record Multi_start_stand_in;
