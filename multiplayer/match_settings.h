// The match settings that the set-up screens fill before a match starts, the split-screen
// player set-up, the bot slots, and the start of a match. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t MULTI_MAX_BOTS = 6;
constexpr int32_t MULTI_MAX_PARTICIPANTS = 6;  // players plus bots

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
};
extern multi_settings_record multi_settings;

struct multi_player_setup {
    int32_t controller;  // -1 none
    char name[32];
    int32_t character;
    int32_t team;
};

// A bot of the next match, filled from a bot persona.
struct multi_bot_slot {
    char name[32];
    char second_name[32];
    uint8_t attributes[112];
    int32_t values[4];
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
