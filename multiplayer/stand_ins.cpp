// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "multiplayer/multi.h"

void multi_enter() {}
void multi_leave() {}
void multi_frame(int) {}

// Start-up steps of the one-time initialisation.
int32_t Multi_stand_in_starts;
void multi_start_game() { ++Multi_stand_in_starts; }

bool netgame_is_networked() { return false; }
bool netgame_is_client() { return false; }
int32_t netgame_object_sync_flags(const game_object*) { return 0; }
bool netgame_object_has_network_id(const game_object*) { return false; }
void netgame_object_pre_move(game_object*) {}
int32_t netgame_object_post_move(game_object*) { return 0; }
void netgame_drive_entity(game_object*) {}

float multi_powerup_duration(int32_t) { return 30.0f; }
void multi_slowmo_start() {}
void multi_remote_player_update(player*) {}

bool arena_in_intermission() { return false; }
void netgame_request_respawn() {}
bool netgame_client_buttons(player*, int32_t) { return false; }
void netgame_send_controls(const move_controls*) {}

// The least the controls need of the match rules: the respawn request.
#include "player_weapons/player.h"

void multi_request_respawn(player* p)
{
    if (p == nullptr) return;
    p->respawn_wait = 1;  // the request byte
    p->respawn_time = 0.0f;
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

// The start of a match, until the match core lands.
#include <cstdio>

#include "multiplayer/match_settings.h"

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
