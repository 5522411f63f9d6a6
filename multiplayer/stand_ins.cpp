// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "multiplayer/multi.h"

bool netgame_is_networked() { return false; }
bool netgame_is_client() { return false; }
int32_t netgame_object_sync_flags(const game_object*) { return 0; }
bool netgame_object_has_network_id(const game_object*) { return false; }
void netgame_object_pre_move(game_object*) {}
int32_t netgame_object_post_move(game_object*) { return 0; }
void netgame_drive_entity(game_object*) {}

void multi_remote_player_update(player*) {}

bool arena_in_intermission() { return false; }
void netgame_request_respawn() {}
bool netgame_client_buttons(player*, int32_t) { return false; }
void netgame_send_controls(const move_controls*) {}

// The game-type rules until their issues land: the match clock runs down on the game frame
// time and the match ends when it has run out; no kill, pickup or level-start rule yet.
#include "multiplayer/game_rules.h"
#include "multiplayer/match_stats.h"

void ctf_init() {}
void ctf_level_start() {}
void ctf_frame(bool frozen) { multi_clock_step(frozen); }
bool ctf_game_over() { return multi_clock_out(); }
void ctf_on_kill(entity*, entity*) {}
void ctf_on_pickup(entity*, int32_t) {}
// What the bag rules ask of capture the flag: which items the viewer carries.
int32_t ctf_get_own_flag(int32_t) { return -1; }
entity* ctf_get_flag_carrier(int32_t) { return nullptr; }

// Arena has no time limit: its rounds end it.
void arena_level_start() {}
void arena_frame(bool) {}
bool arena_game_over() { return false; }
void arena_on_kill(entity*, entity*) {}
void arena_draw_hud() {}
