// The match settings that the set-up screens fill before a match starts, the split-screen
// player set-up, the bot slots, the running match flags, the bag carrier and the small queries
// the whole game asks of a match. Nothing here runs by itself: until a match starts the flags
// stay clear and every query answers as outside a match. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "entities/bot.h"
#include "multiplayer/match_stats.h"
#include "player_weapons/statistics.h"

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

// Field order and widths are those the set-up and statistics screens address by offset.
struct multi_settings_record {
    int32_t game_type;
    int32_t num_players;
    char level_name[64];
    int32_t num_bots;
    int32_t kill_limit;   // 0: no limit
    int32_t score_limit;  // 0: no limit
    int32_t time_limit;   // minutes; 0: 60
    uint8_t flag_88;      // read only by the set-up screens
    uint8_t instagib;
    uint8_t reloads;
    uint8_t no_powerups;
    uint8_t unlimited_ammo;
    int32_t difficulty;  // bots, 0..2
    uint8_t weapon_disabled[MULTI_WEAPON_TYPES];
    int32_t start_weapon;
    uint8_t grenades;  // grenade items are placed
    int32_t capture_limit;
    uint8_t team_damage;
    uint8_t disarm_bagman;
    int32_t num_rounds;
    int32_t arena_weapon;  // position in the default weapon order
    uint8_t tournament;
};
static_assert(offsetof(multi_settings_record, num_players) == 4);
static_assert(offsetof(multi_settings_record, level_name) == 8);
static_assert(offsetof(multi_settings_record, num_bots) == 72);
static_assert(offsetof(multi_settings_record, time_limit) == 84);
static_assert(offsetof(multi_settings_record, flag_88) == 88);
static_assert(offsetof(multi_settings_record, unlimited_ammo) == 92);
static_assert(offsetof(multi_settings_record, difficulty) == 96);
static_assert(offsetof(multi_settings_record, weapon_disabled) == 100);
static_assert(offsetof(multi_settings_record, start_weapon) == 128);
static_assert(offsetof(multi_settings_record, grenades) == 132);
static_assert(offsetof(multi_settings_record, capture_limit) == 136);
static_assert(offsetof(multi_settings_record, team_damage) == 140);
static_assert(offsetof(multi_settings_record, disarm_bagman) == 141);
static_assert(offsetof(multi_settings_record, num_rounds) == 144);
static_assert(offsetof(multi_settings_record, arena_weapon) == 148);
static_assert(offsetof(multi_settings_record, tournament) == 152);
extern multi_settings_record multi_settings;

struct multi_player_setup {
    int32_t controller;  // -1 none
    char name[32];
    int32_t character;
    int32_t team;
};
// The four split-screen players of the next match.
extern multi_player_setup multi_player_setups[MULTI_LOCAL_PLAYERS];

// Every setting to its default, the local players' teams to 0, and the four split-screen
// players named by text 549 ("PLR %d") with character 0.
void multi_settings_defaults();

// A bot the bot manager saved: what it overrides of its slot.
struct multi_custom_bot {
    char name[32];
    char skin[16];
    int32_t entity_class;
    int32_t profile = -1;  // where it is saved: the local profile slot and its bot slot
    int32_t saved_slot = -1;
};
enum : uint32_t { MULTI_BOT_DISARMED = 0x1, MULTI_BOT_ARENA_OBSERVER = 0x2, MULTI_BOT_DISABLED = 0x4 };
// A bot of the match: its statistics first, then the persona it plays (copied in by the set-up,
// or pointed at in the table) and what the bot keeps while it plays.
struct multi_bot_slot {
    multi_stats stats;
    bot_persona persona;
    const bot_persona* persona_ptr;  // null: the copy above
    int32_t tuning[5];
    int32_t team;
    int32_t entity_handle;  // -1 none
    uint32_t flags;                  // MULTI_BOT_*
    const multi_custom_bot* custom;  // null: the slot's own values
    weapon_stats level_stats;  // bound to the bot at a fresh spawn
    bot_brain brain;
};
extern multi_bot_slot multi_bot_slots[MULTI_MAX_BOTS];
// The saved bot of a profile that bot slot `slot` plays, when it plays one: its record and its
// points to distribute; the store writes both back into that profile's bot slot.
bool multi_bot_saved_record(int32_t slot, bot_persona* record, int32_t* points);
void multi_bot_store_saved_record(int32_t slot, const bot_persona* record, int32_t points);

// Bots in play: the first this many slots (the bots service sets it when it spawns them).
extern int32_t Multi_bots_in_play;

// The running match: the type given to the match start (the tournament passes 0 whatever the
// settings hold), start pending, active (Multiplayer_active, multi.h) and match over.
extern int32_t Multi_game_type;
extern uint8_t Multi_start_pending;
extern uint8_t Multi_match_over;
// The bag or hat carrier and the level's bag or hat item, -1 none (the bag rules write them).
extern int32_t Bagman_carrier;
extern int32_t Bagman_bag_item;

bool multi_is_bag_game();
bool multi_is_ctf();
bool multi_is_deathmatch();
bool multi_setup_is_team_game();
bool multi_match_over();
int32_t bagman_get_carrier();
int32_t bagman_get_bag_item();
bool bagman_bag_is_free();
struct entity;
bool bagman_is_carrier(const entity* e);

// What the level reader asks while it places a match's items.
bool multi_item_allowed_in_match(int32_t item_type, int32_t game_type);
bool multi_weapon_is_disabled(int32_t weapon);
// Sets the level reader's multiplayer hooks (respawn points, item rules, match state).
void multi_level_calls_install();

// Starts a match of the game type on the level for the local players set up in players: local
// player i (created when missing; the count stops at a player that cannot be created) takes
// profile slot i and set-up record i, and the level is loaded.
void multi_start_game(int32_t game_type, const char* level_name, int32_t local_players,
                      const multi_player_setup* players);

// The table lists the set-up screens read.
#include "multiplayer/multi_table.h"
