// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "multiplayer/multi.h"

uint8_t Multiplayer_active;
uint8_t multi_game_flag;
void multi_enter() {}
void multi_leave() {}
void multi_frame(int) {}

// Start-up steps of the one-time initialisation.
int32_t Multi_stand_in_starts;
void multi_start_game() { ++Multi_stand_in_starts; }
void multi_init() {}
void multi_load_announcer() {}

bool multi_is_arena() { return false; }
bool multi_game_active() { return Multiplayer_active != 0; }
int32_t Multi_stand_in_game_type;
int32_t multi_game_type() { return Multi_stand_in_game_type; }
int32_t Multi_stand_in_local_players = 1;
int multi_local_player_count() { return Multi_stand_in_local_players; }
bool multi_over_two_local_players() { return Multiplayer_active != 0 && multi_local_player_count() > 2; }
int32_t Multi_stand_in_bot_count;
int32_t multi_configured_bot_count() { return Multi_stand_in_bot_count; }

bool netgame_is_networked() { return false; }
bool netgame_is_client() { return false; }
int32_t netgame_object_sync_flags(const game_object*) { return 0; }
bool netgame_object_has_network_id(const game_object*) { return false; }
void netgame_object_pre_move(game_object*) {}
int32_t netgame_object_post_move(game_object*) { return 0; }
void netgame_drive_entity(game_object*) {}

float multi_powerup_duration(int32_t) { return 30.0f; }
void multi_slowmo_start() {}
const char* multi_character_skin(int32_t, bool) { return nullptr; }
bool multi_instagib_on() { return false; }
void multi_remote_player_update(player*) {}

bool multi_is_team_game() { return false; }
bool multi_friendly_fire() { return false; }

void multi_fit_text(char*, int32_t) {}
bool multi_full_stacks() { return false; }

bool arena_in_intermission() { return false; }
void netgame_request_respawn() {}
bool netgame_client_buttons(player*, int32_t) { return false; }
void netgame_send_controls(const move_controls*) {}

// The least the controls need of the match rules: the respawn request and the scoreboard flags.
#include "player_weapons/player.h"

void multi_request_respawn(player* p)
{
    if (p == nullptr) return;
    p->respawn_wait = 1;  // the request byte
    p->respawn_time = 0.0f;
}
void multi_press_scoreboard(player* p)
{
    if (p == nullptr || !Multiplayer_active || (p->flags & PF_PLAYER_SCOREBOARD)) return;
    p->flags |= PF_PLAYER_SCOREBOARD;
    timestamp_set(p->objectives_time, 200);
}
void multi_hold_scoreboard(player* p)
{
    if (p != nullptr) p->flags |= PF_PLAYER_SCOREBOARD_HELD;
}
// What the items ask of a match.
bool multi_item_carried_by_viewer(int32_t) { return false; }
bool multi_bag_carrier_blocks_pickup(int32_t) { return false; }
int32_t multi_powerup_sound(int32_t) { return -1; }
void multi_pickup_carried_item(int32_t, int32_t, int32_t) {}

// Kill credit and the bot respawn hook of a death.
#include "entities/entity_death.h"
void multi_credit_kill(entity*, entity*) {}
void multi_bot_respawn_hook(entity*) {}

// The match settings' defaults and the start of a match, until the match core lands.
#include <cstdio>

#include "multiplayer/match_settings.h"

namespace {
multi_settings_record default_settings()
{
    multi_settings_record s{};
    s.num_players = 1;
    s.num_bots = 4;
    s.kill_limit = 30;
    s.score_limit = 100;
    s.time_limit = 15;
    s.reloads = 1;
    s.difficulty = 1;
    s.capture_limit = 5;
    s.num_rounds = 7;
    s.arena_weapon = 19;
    return s;
}
}  // namespace
multi_settings_record multi_settings = default_settings();
multi_bot_slot multi_bot_slots[MULTI_MAX_BOTS];
multi_player_setup multi_player_setups[MULTI_LOCAL_PLAYERS];
// The players' own team fields are left to the match core.
void multi_settings_defaults()
{
    multi_settings = default_settings();
    for (int32_t i = 0; i < MULTI_LOCAL_PLAYERS; ++i) {
        std::snprintf(multi_player_setups[i].name, sizeof multi_player_setups[i].name, "PLR %d", i + 1);
        multi_player_setups[i].character = 0;
    }
}

// The levels and characters of the demo's ps2_multi.tbl, by game type.
multi_tables_stand_in_record Multi_tables_stand_in = {
    {{"Test Grounds", "Vehicle Yard"},
     {"Test Grounds", "Vehicle Yard"},
     {"Test Grounds"},
     {"Test Grounds"},
     {"Test Grounds"},
     {},
     {"Test Grounds", "Vehicle Yard"},
     {}},
    {2, 2, 1, 1, 1, 0, 2, 0},
    {"Field Agent", "Guard"},
    2,
};
int32_t multi_type_level_count(int32_t game_type)
{
    return game_type >= 0 && game_type < MP_GAME_TYPES ? Multi_tables_stand_in.level_counts[game_type] : 0;
}
const char* multi_type_level_name(int32_t game_type, int32_t index)
{
    if (index < 0 || index >= multi_type_level_count(game_type) || index >= MULTI_STAND_IN_LEVELS) return nullptr;
    return Multi_tables_stand_in.levels[game_type][index];
}
int32_t multi_character_count() { return Multi_tables_stand_in.character_count; }
const char* multi_character_name(int32_t index)
{
    if (index < 0 || index >= multi_character_count() || index >= MULTI_STAND_IN_CHARACTERS) return nullptr;
    return Multi_tables_stand_in.characters[index];
}
multi_start_stand_in_record Multi_start_stand_in;
void multi_start_game(int32_t game_type, const char* level_name, int32_t local_players,
                      const multi_player_setup* players)
{
    ++Multi_start_stand_in.calls;
    Multi_start_stand_in.game_type = game_type;
    std::snprintf(Multi_start_stand_in.level_name, sizeof Multi_start_stand_in.level_name, "%s",
                  level_name ? level_name : "");
    Multi_start_stand_in.local_players = local_players;
    Multi_start_stand_in.players = players;
}
